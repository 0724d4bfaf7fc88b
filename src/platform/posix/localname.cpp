#include "../localname.h"
#include "utf.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace kelvra::platform {
namespace {

/// Whether folder is a folder (not a link to one) that this user owns and that no one else may enter.
bool isPrivateFolder(const std::filesystem::path &folder) {
    struct stat status {};
    return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
           (status.st_mode & 07777) == 0700;
}

/// $XDG_RUNTIME_DIR, the folder the session gives each user for sockets, when it is what it promises to
/// be; otherwise a folder of the launcher's own in the user's cache folder, made when it is claimed.
std::filesystem::path socketFolder() {
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && isPrivateFolder(runtime))
        return runtime;
    return std::filesystem::path(posix::baseFolder("XDG_CACHE_HOME", "/.cache")) / "kelvra-launcher";
}

class SocketName : public LocalName {
public:
    explicit SocketName(const std::u16string &key) : m_path(socketFolder() / posix::toUtf8(key)) {}

    std::u16string fullName() const override { return m_path.u16string(); }

    std::string claim() override {
        const std::filesystem::path folder = m_path.parent_path();
        std::error_code ignored;
        std::filesystem::create_directories(folder.parent_path(), ignored);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return "Cannot create " + folder.string() + ": " + std::strerror(errno);
        if (!isPrivateFolder(folder))
            return folder.string() + " is not a folder that this user alone may enter";
        // The folder is this user's alone: what lies at the name was left by a launcher of this user's that
        // ended without closing its socket (killed, crashed), or put there by the administrator.
        if (::unlink(m_path.c_str()) != 0 && errno != ENOENT)
            return "Cannot remove " + m_path.string() + ": " + std::strerror(errno);
        return {};
    }

    bool servedByThisUser(std::intptr_t descriptor) const override {
        ucred peer{};
        socklen_t size = sizeof peer;
        return ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
               size == sizeof peer && peer.uid == ::geteuid();
    }

private:
    std::filesystem::path m_path;
};

} // namespace

std::unique_ptr<LocalName> createLocalName(const std::u16string &key) {
    return std::make_unique<SocketName>(key);
}

} // namespace kelvra::platform
