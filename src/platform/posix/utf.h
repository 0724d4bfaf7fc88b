#pragma once

#include <string>

namespace kelvra::platform::posix {

/// UTF-16 to UTF-8, for folder names on POSIX file systems.
std::string toUtf8(const std::u16string &text);

/// $name when set and absolute, else $HOME followed by fallback.
std::string baseFolder(const char *name, const char *fallback);

} // namespace kelvra::platform::posix
