#include "../diskwrite.h"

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

} // namespace kelvra::platform
