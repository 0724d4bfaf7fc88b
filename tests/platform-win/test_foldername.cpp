/*
 * Compares the cleaning of folder names and the choice of folder levels with tables of expected
 * results. The first test takes single names through sanitizeFolderName(); the second passes
 * company, product and a fallback name to folderNamesFor() and expects the levels from outer to
 * inner, already cleaned.
 */
#include "check.h"

#include "foldername.h"

#include <vector>

using kelvra::platform::folderNamesFor;
using kelvra::platform::sanitizeFolderName;

namespace {

std::u16string repeated(std::u16string_view text, int times) {
    std::u16string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

} // namespace

KELVRA_TEST(sanitizedNamesAreValidWindowsFolderNames) {
    struct Case {
        const char *name;
        std::u16string input;
        std::u16string expected;
    };
    // Trailing blanks and dots go in any mix: "Kelvra Inc. . " loses four units. A forbidden
    // character turns into an underscore, which then stays at the end. The 200 emoji take 2 units
    // each, 400 in all; the cut at 255 leaves 127 whole pairs and one lone high surrogate.
    const std::vector<Case> cases{
        {"plain", u"Kelvra Launcher", u"Kelvra Launcher"},
        {"every forbidden character", u"a<b>c:d\"e/f\\g|h?i*j", u"a_b_c_d_e_f_g_h_i_j"},
        {"trailing blanks and dots", u"Kelvra Inc. . ", u"Kelvra Inc"},
        {"inner and leading dots and blanks stay", u" .Kel.vra", u" .Kel.vra"},
        {"only dots", u"...", u""},
        {"forbidden character at the end stays as underscore", u"Launcher?", u"Launcher_"},
        {"non-ASCII kept", u"Kélvra 游戏", u"Kélvra 游戏"},
        {"cut to 255 units", std::u16string(300, u'x'), std::u16string(255, u'x')},
        {"exactly 255 units", std::u16string(255, u'y'), std::u16string(255, u'y')},
        {"cut counts UTF-16 units, not characters", repeated(u"\U0001F3AE", 200),
         repeated(u"\U0001F3AE", 200).substr(0, 255)},
        {"blanks removed before the cut", std::u16string(255, u'z') + u"  ..", std::u16string(255, u'z')},
    };
    for (const auto &c : cases) {
        kelvra::test::Row row(c.name);
        CHECK_EQ(sanitizeFolderName(c.input), c.expected);
    }
}

KELVRA_TEST(folderNamesFollowCompanyAndProduct) {
    struct Case {
        const char *name;
        std::u16string company;
        std::u16string product;
        std::vector<std::u16string> expected;
    };
    // "Kelvra: Inc." shows two rules at once: the colon becomes an underscore and the last dot
    // goes, giving "Kelvra_ Inc".
    const std::vector<Case> cases{
        {"company and product", u"Kelvra", u"Kelvra Launcher", {u"Kelvra", u"Kelvra Launcher"}},
        {"no company: product folder directly below", u"", u"Kelvra Launcher", {u"Kelvra Launcher"}},
        {"no product: executable name", u"Kelvra", u"", {u"Kelvra", u"kelvra-launcher"}},
        {"neither", u"", u"", {u"kelvra-launcher"}},
        {"both sanitised", u"Kelvra: Inc.", u"Launcher/2 ", {u"Kelvra_ Inc", u"Launcher_2"}},
    };
    for (const auto &c : cases) {
        kelvra::test::Row row(c.name);
        const auto names = folderNamesFor(c.company, c.product, u"kelvra-launcher");
        // A failed check does not stop the case, so the loop is bounded by both sizes and a wrong
        // count cannot index past either list.
        CHECK_EQ(names.size(), c.expected.size());
        for (std::size_t i = 0; i < names.size() && i < c.expected.size(); ++i)
            CHECK_EQ(names[i], c.expected[i]);
    }
}
