/*
 * Wraps three POSIX file calls that return an empty string on success and otherwise the system's
 * text for errno, read straight after the failing call.
 */
#include "../diskwrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kelvra::platform {

std::string flushToDisk(int fileDescriptor) {
    if (::fsync(fileDescriptor) == 0)
        return {};
    return std::strerror(errno);
}

std::string replaceFile(const std::filesystem::path &from, const std::filesystem::path &to) {
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return {};
    return std::strerror(errno);
}

std::string renewModificationTime(const std::filesystem::path &path) {
    // A null times argument sets both access and modification time to now.
    if (::utimensat(AT_FDCWD, path.c_str(), nullptr, 0) == 0)
        return {};
    return std::strerror(errno);
}

} // namespace kelvra::platform
