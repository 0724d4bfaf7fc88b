/*
 * Checks the conversion between UTF-8 and Windows wide strings, in both directions over the same
 * pairs, and that malformed UTF-8 throws.
 */
#include "check.h"

#include "win/wintext.h"

#include <stdexcept>
#include <vector>

using namespace kelvra::platform::win;

KELVRA_TEST(utf8ConvertsBothWays) {
    struct Case {
        const char *name;
        std::string utf8;
        std::wstring wide;
    };
    // The emoji's four UTF-8 bytes become a surrogate pair, two wide units. The NUL case states
    // its length, 3, as the string would otherwise end after "a".
    const std::vector<Case> cases{
        {"empty", "", L""},
        {"ASCII", "Kelvra Update Publisher", L"Kelvra Update Publisher"},
        {"two-byte",
         "\xC3\x9C"
         "ber",
         L"\u00DCber"},
        {"three-byte", "\xE6\xB8\xB8", L"\u6E38"},
        {"outside the BMP", "\xF0\x9F\x8E\xAE", L"\U0001F3AE"},
        {"NUL inside", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const auto &c : cases) {
        kelvra::test::Row row(c.name);
        CHECK_EQ(wideFromUtf8(c.utf8), c.wide);
        CHECK_EQ(utf8FromWide(c.wide), c.utf8);
    }
}

KELVRA_TEST(malformedUtf8IsRefused) {
    // Decoded loosely, C0 AF would give "/" (0x2F) and ED A0 80 the surrogate U+D800.
    const std::vector<std::pair<const char *, std::string>> cases{
        {"lone continuation byte", "a\x80"},
        {"truncated sequence", "\xE6\xB8"},
        {"overlong encoding", "\xC0\xAF"},
        {"encoded surrogate", "\xED\xA0\x80"},
    };
    for (const auto &[name, text] : cases) {
        kelvra::test::Row row(name);
        CHECK(kelvra::test::thrown<std::runtime_error>([&] { wideFromUtf8(text); }).has_value());
    }
}
