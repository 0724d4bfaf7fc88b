/*
 * Reads a program's four-part product version from the fixed block of its version resource. A file
 * that cannot be read throws, while a readable one without a usable version gives nullopt, so
 * callers can tell the two apart.
 */
#include "../programversion.h"
#include "wintext.h"

#include <windows.h>

#include <stdexcept>
#include <vector>

namespace kelvra::platform {
namespace {

/// Errors of GetFileVersionInfoSizeW() that say the file itself could not be read, as opposed to a
/// program without a version resource.
bool fileUnreadable(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_ACCESS_DENIED ||
           error == ERROR_SHARING_VIOLATION;
}

std::uint16_t high(DWORD value) {
    return static_cast<std::uint16_t>(value >> 16);
}

std::uint16_t low(DWORD value) {
    return static_cast<std::uint16_t>(value & 0xffff);
}

/// The version resource through the system's own reader, as Explorer shows it.
class WinProgramVersionReader : public ProgramVersionReader {
public:
    std::optional<ProgramVersion> productVersion(const std::filesystem::path &program) const override {
        const std::wstring &path = program.native();
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        if (size == 0) {
            // Fetched at once, before another call can replace it. Errors outside fileUnreadable
            // count as a program without a version.
            const DWORD error = GetLastError();
            if (fileUnreadable(error))
                throw std::runtime_error("Cannot read " + win::utf8FromWide(path) + " (error " +
                                         win::hexCode(error) + ")");
            return std::nullopt;
        }
        std::vector<BYTE> resource(size);
        if (!GetFileVersionInfoW(path.c_str(), 0, size, resource.data()))
            throw std::runtime_error("Cannot read the version information of " + win::utf8FromWide(path) +
                                     " (error " + win::hexCode(GetLastError()) + ")");
        void *value = nullptr;
        UINT length = 0;
        // The root block "\\" is the language-neutral VS_FIXEDFILEINFO. value points into
        // resource, so it is not freed and must not outlive that vector.
        if (!VerQueryValueW(resource.data(), L"\\", &value, &length) || value == nullptr ||
            length < sizeof(VS_FIXEDFILEINFO))
            return std::nullopt;
        const auto *fixed = static_cast<const VS_FIXEDFILEINFO *>(value);
        if (fixed->dwSignature != 0xFEEF04BD)
            return std::nullopt;
        // Each DWORD packs two parts, the more significant in the upper half: MS 0x00020005 and LS
        // 0x0001000A give 2.5.1.10.
        return ProgramVersion{{high(fixed->dwProductVersionMS), low(fixed->dwProductVersionMS),
                               high(fixed->dwProductVersionLS), low(fixed->dwProductVersionLS)}};
    }
};

} // namespace

std::unique_ptr<ProgramVersionReader> createProgramVersionReader() {
    return std::make_unique<WinProgramVersionReader>();
}

} // namespace kelvra::platform
