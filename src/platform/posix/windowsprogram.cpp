/*
 * Recognises Windows executables by their header bytes and rewrites absolute POSIX paths for Wine;
 * neither function depends on the other.
 */
#include "windowsprogram.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>

namespace kelvra::platform {

bool isWindowsProgram(const std::filesystem::path &path) {
    std::ifstream file(path, std::ios::binary);
    std::array<unsigned char, 0x40> dosHeader{};
    // A file shorter than 64 bytes fails this read and counts as no Windows program.
    if (!file.read(reinterpret_cast<char *>(dosHeader.data()), dosHeader.size()) || dosHeader[0] != 'M' ||
        dosHeader[1] != 'Z')
        return false;
    // The offset of the PE header, little-endian.
    const std::uint32_t offset = dosHeader[0x3C] | dosHeader[0x3D] << 8 | dosHeader[0x3E] << 16 |
                                 static_cast<std::uint32_t>(dosHeader[0x3F]) << 24;
    std::array<char, 4> signature{};
    // The offset comes from the file and may lie past its end; the read after the seek then fails
    // and the answer is false.
    file.seekg(offset);
    if (!file.read(signature.data(), signature.size()))
        return false;
    return signature == std::array<char, 4>{'P', 'E', '\0', '\0'};
}

std::string windowsPathOf(const std::string &path) {
    if (path.empty() || path.front() != '/')
        return path;
    std::string windows = "Z:" + path;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
}

} // namespace kelvra::platform
