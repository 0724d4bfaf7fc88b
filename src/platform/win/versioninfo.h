#pragma once

#include <optional>
#include <string>

namespace kelvra::platform::win {

/// The names in a module's version resource, from its first translation; an empty text where the
/// resource has no such string.
struct VersionNames {
    std::u16string company;
    std::u16string product;
};

/// The names of the version resource of the executable or library at path, or nothing when it has
/// no version resource.
std::optional<VersionNames> versionNamesOf(const std::wstring &path);

/// The full path of the running executable.
std::wstring executablePath();

} // namespace kelvra::platform::win
