// A FUSE file system over a folder that fails one step of every file opened for writing: the flush to
// disk (fsync) or the close, with a given errno. Network folders and quotas report a full disk only
// there, after every write has succeeded.
//
//     faultfs BACKING MOUNTPOINT fsync|close ERRNO
//
// It runs in the foreground until the mount point is unmounted.

#define FUSE_USE_VERSION 31

#include <fuse3/fuse.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

std::string g_backing;
bool g_failFsync = false;
int g_errno = EIO;

std::string real(const char *path) {
    return g_backing + path;
}

int result(int returned) {
    return returned < 0 ? -errno : 0;
}

// Descriptors opened for writing: a flush or fsync request carries no open flags.
std::set<uint64_t> g_writers;

bool writing(const fuse_file_info *fi) {
    return g_writers.contains(fi->fh);
}

int opened(int fd, fuse_file_info *fi) {
    if (fd < 0)
        return -errno;
    fi->fh = static_cast<uint64_t>(fd);
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
        g_writers.insert(fi->fh);
    return 0;
}

int doGetattr(const char *path, struct stat *st, fuse_file_info *) {
    return result(::lstat(real(path).c_str(), st));
}

int doReaddir(const char *path, void *buffer, fuse_fill_dir_t fill, off_t, fuse_file_info *,
              fuse_readdir_flags) {
    DIR *dir = ::opendir(real(path).c_str());
    if (!dir)
        return -errno;
    while (const dirent *entry = ::readdir(dir))
        fill(buffer, entry->d_name, nullptr, 0, fuse_fill_dir_flags{});
    ::closedir(dir);
    return 0;
}

int doOpen(const char *path, fuse_file_info *fi) {
    return opened(::open(real(path).c_str(), fi->flags), fi);
}

int doCreate(const char *path, mode_t mode, fuse_file_info *fi) {
    return opened(::open(real(path).c_str(), fi->flags | O_CREAT, mode), fi);
}

int doRead(const char *, char *buffer, size_t size, off_t offset, fuse_file_info *fi) {
    const ssize_t n = ::pread(static_cast<int>(fi->fh), buffer, size, offset);
    return n < 0 ? -errno : static_cast<int>(n);
}

int doWrite(const char *, const char *buffer, size_t size, off_t offset, fuse_file_info *fi) {
    const ssize_t n = ::pwrite(static_cast<int>(fi->fh), buffer, size, offset);
    return n < 0 ? -errno : static_cast<int>(n);
}

int doFsync(const char *, int, fuse_file_info *fi) {
    if (g_failFsync && writing(fi))
        return -g_errno;
    return result(::fsync(static_cast<int>(fi->fh)));
}

// Called at every close() of a descriptor: its answer is close()'s.
int doFlush(const char *, fuse_file_info *fi) {
    return !g_failFsync && writing(fi) ? -g_errno : 0;
}

int doRelease(const char *, fuse_file_info *fi) {
    g_writers.erase(fi->fh);
    ::close(static_cast<int>(fi->fh));
    return 0;
}

int doUnlink(const char *path) {
    return result(::unlink(real(path).c_str()));
}

int doRename(const char *from, const char *to, unsigned int flags) {
    if (flags != 0)
        return -EINVAL;
    return result(::rename(real(from).c_str(), real(to).c_str()));
}

int doChmod(const char *path, mode_t mode, fuse_file_info *) {
    return result(::chmod(real(path).c_str(), mode));
}

int doTruncate(const char *path, off_t size, fuse_file_info *fi) {
    return fi ? result(::ftruncate(static_cast<int>(fi->fh), size))
              : result(::truncate(real(path).c_str(), size));
}

int doUtimens(const char *path, const timespec times[2], fuse_file_info *) {
    return result(::utimensat(AT_FDCWD, real(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

void *doInit(fuse_conn_info *, fuse_config *config) {
    // Every write reaches this process when it is made, not later from the kernel's page cache.
    config->direct_io = 1;
    return nullptr;
}

int doStatfs(const char *path, struct statvfs *st) {
    return result(::statvfs(real(path).c_str(), st));
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 5 || (std::strcmp(argv[3], "fsync") != 0 && std::strcmp(argv[3], "close") != 0)) {
        std::fprintf(stderr, "usage: %s BACKING MOUNTPOINT fsync|close ERRNO\n", argv[0]);
        return 2;
    }
    g_backing = argv[1];
    g_failFsync = std::strcmp(argv[3], "fsync") == 0;
    g_errno = std::atoi(argv[4]);

    fuse_operations operations{};
    operations.getattr = doGetattr;
    operations.readdir = doReaddir;
    operations.open = doOpen;
    operations.create = doCreate;
    operations.read = doRead;
    operations.write = doWrite;
    operations.fsync = doFsync;
    operations.flush = doFlush;
    operations.release = doRelease;
    operations.unlink = doUnlink;
    operations.rename = doRename;
    operations.chmod = doChmod;
    operations.truncate = doTruncate;
    operations.utimens = doUtimens;
    operations.statfs = doStatfs;
    operations.init = doInit;

    char *fuseArguments[] = {argv[0],
                             const_cast<char *>("-f"),
                             const_cast<char *>("-s"),
                             const_cast<char *>("-o"),
                             const_cast<char *>("fsname=faultfs"),
                             argv[2]};
    return fuse_main(6, fuseArguments, &operations, nullptr);
}
