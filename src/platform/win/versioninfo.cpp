/*
 * Reads the company and product names out of a module's version resource, and finds the path of
 * the running executable. versionNamesOf loads the whole resource into a buffer, takes the first
 * language and code page pair listed there and has stringValue look up each name under it. A
 * resource without such a pair gives empty names, while one whose size is known but whose data
 * cannot be loaded throws.
 */
#include "versioninfo.h"
#include "wintext.h"

#include <windows.h>

#include <cwchar>
#include <stdexcept>
#include <vector>

namespace kelvra::platform::win {
namespace {

struct Translation {
    WORD language;
    WORD codePage;
};

std::u16string stringValue(const std::vector<BYTE> &resource, const Translation &translation,
                           const wchar_t *name) {
    wchar_t query[64];
    // Language 0x0409 with code page 0x04b0 asks for \StringFileInfo\040904b0\CompanyName; the
    // zero padding is part of the block's name.
    std::swprintf(query, sizeof query / sizeof *query, L"\\StringFileInfo\\%04x%04x\\%ls",
                  translation.language, translation.codePage, name);
    void *value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(resource.data(), query, &value, &length) || value == nullptr)
        return {};
    // The length counts characters and, depending on who wrote the resource, the terminator.
    const auto *text = static_cast<const wchar_t *>(value);
    // VerQueryValueW points into resource, so the text is copied out here.
    return fromWide({text, wcsnlen(text, length)});
}

} // namespace

std::optional<VersionNames> versionNamesOf(const std::wstring &path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
        return std::nullopt;
    std::vector<BYTE> resource(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, resource.data()))
        throw std::runtime_error("Cannot read the version information of " + utf8FromWide(path) + " (error " +
                                 hexCode(GetLastError()) + ")");
    void *translations = nullptr;
    UINT length = 0;
    // This length counts bytes, unlike that of a string value: at least one whole pair must be
    // there before it is read.
    if (!VerQueryValueW(resource.data(), L"\\VarFileInfo\\Translation", &translations, &length) ||
        length < sizeof(Translation))
        return VersionNames{};
    const Translation first = *static_cast<const Translation *>(translations);
    return VersionNames{stringValue(resource, first, L"CompanyName"),
                        stringValue(resource, first, L"ProductName")};
}

std::wstring executablePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            throw std::runtime_error("Cannot obtain the executable's path (error " + hexCode(GetLastError()) +
                                     ")");
        // A path that does not fit is cut and reported with the full buffer size, so only a
        // smaller length proves it whole; otherwise the buffer doubles, from 260 to 520 and on.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

} // namespace kelvra::platform::win
