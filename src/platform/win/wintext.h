#pragma once

#include <string>
#include <string_view>

namespace kelvra::platform::win {

/// The interfaces speak UTF-16 as char16_t, the Windows API as wchar_t: both are UTF-16 code units
/// here, so these only change the type.
std::wstring toWide(std::u16string_view text);
std::u16string fromWide(std::wstring_view text);

/// UTF-8 to UTF-16 for the Windows API; throws std::runtime_error on a malformed sequence.
std::wstring wideFromUtf8(std::string_view text);
/// UTF-16 to UTF-8 for messages; a lone surrogate becomes U+FFFD.
std::string utf8FromWide(std::wstring_view text);

/// The system's message for a Windows error code, in UTF-8 and without the line break Windows ends it
/// with ("There is not enough space on the disk."); the code itself where Windows has no message.
std::string systemMessage(unsigned long code);

/// An error code as Windows tools print it: "0x" and eight upper-case hexadecimal digits.
std::string hexCode(unsigned long code);

} // namespace kelvra::platform::win
