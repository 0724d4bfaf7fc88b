/*
 * Converts text between the UTF-16 and UTF-8 forms used around the Windows API, and turns error
 * codes into text. The UTF-8 conversions call the API twice, first to measure and then to fill a
 * string of exactly that length. They pass explicit sizes, so no terminator is needed or counted.
 * systemMessage builds on them and falls back to hexCode.
 */
#include "wintext.h"

#include <windows.h>

#include <cstdio>
#include <limits>
#include <stdexcept>

namespace kelvra::platform::win {

// The pointer casts in toWide and fromWide rely on equal unit sizes.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows keeps UTF-16 in wchar_t");

std::wstring toWide(std::u16string_view text) {
    return {reinterpret_cast<const wchar_t *>(text.data()), text.size()};
}

std::u16string fromWide(std::wstring_view text) {
    return {reinterpret_cast<const char16_t *>(text.data()), text.size()};
}

std::wstring wideFromUtf8(std::string_view text) {
    // The API treats a zero length as an error, so empty text has to return before the call.
    if (text.empty())
        return {};
    // The API takes lengths as int; a larger size would not survive the cast below.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw std::runtime_error("Text too long to convert to UTF-16");
    const int size = static_cast<int>(text.size());
    // MB_ERR_INVALID_CHARS makes a malformed sequence fail with 0 instead of being replaced.
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length == 0)
        throw std::runtime_error("Malformed UTF-8 text (error " + hexCode(GetLastError()) + ")");
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
    return wide;
}

std::string utf8FromWide(std::wstring_view text) {
    if (text.empty())
        return {};
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw std::runtime_error("Text too long to convert to UTF-8");
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::string systemMessage(unsigned long code) {
    wchar_t *text = nullptr;
    // With ALLOCATE_BUFFER the function stores a pointer to its own buffer in text, hence the cast
    // of &text. IGNORE_INSERTS leaves placeholders such as %1 alone, as no arguments are passed
    // for them.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::wstring message = length > 0 ? std::wstring(text, length) : std::wstring();
    // On failure text is still null, which LocalFree accepts.
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r'))
        message.pop_back();
    if (message.empty())
        return "Error " + hexCode(code);
    return utf8FromWide(message);
}

std::string hexCode(unsigned long code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", code);
    return text;
}

} // namespace kelvra::platform::win
