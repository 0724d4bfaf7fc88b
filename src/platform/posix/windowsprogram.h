#pragma once

#include <filesystem>
#include <string>

namespace kelvra::platform {

/// Whether the file at path is a Windows program: "MZ" at its start and "PE\0\0" at the offset that
/// the four bytes at 0x3C give. A file that cannot be read is not one.
bool isWindowsProgram(const std::filesystem::path &path);

/// A path of this machine in the form Wine's programs see it, by the rules of "winepath -w" for the
/// drive that Wine maps to the root: "/home/me/a b" becomes "Z:\home\me\a b". Anything that is not an
/// absolute path is given back unchanged. The text is UTF-8 and stays so; only the separators change.
std::string windowsPathOf(const std::string &path);

} // namespace kelvra::platform
