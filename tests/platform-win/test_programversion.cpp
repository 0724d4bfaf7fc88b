/*
 * Checks the product version that the platform's reader takes from Windows programs on disk. A
 * table pairs each fixture with the version expected, or with none, and both sides are turned into
 * text by the same helper before they are compared. A file that does not exist is a case of its
 * own: it must throw instead of giving an empty result.
 */
#include "check.h"

#include "programversion.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

using kelvra::platform::createProgramVersionReader;
using kelvra::platform::ProgramVersion;

namespace {

std::filesystem::path fixture(const char *folder, const char *name) {
    return std::filesystem::path(folder) / name;
}

std::string describe(const std::optional<ProgramVersion> &version) {
    if (!version)
        return "no version";
    std::string text;
    for (const auto number : version->numbers)
        text += (text.empty() ? "" : ".") + std::to_string(number);
    return text;
}

} // namespace

// The product version of the stand-in installers, as the system's own reader gives it, the file
// version set apart; nothing for a program without a version resource and for a file that is no
// program.
KELVRA_TEST(readsTheProductVersion) {
    struct Case {
        const char *name;
        const char *folder;
        const char *file;
        std::optional<ProgramVersion> version;
    };
    const Case cases[] = {
        {"3.0", KELVRA_VERSION_FIXTURES, "KelvraInstaller-3.0.exe", ProgramVersion{{3, 0, 0, 0}}},
        {"2.0", KELVRA_VERSION_FIXTURES, "KelvraInstaller-2.0.exe", ProgramVersion{{2, 0, 0, 0}}},
        {"3.1", KELVRA_VERSION_FIXTURES, "KelvraInstaller-3.1.exe", ProgramVersion{{3, 1, 0, 0}}},
        {"4.0", KELVRA_VERSION_FIXTURES, "KelvraInstaller-4.0.exe", ProgramVersion{{4, 0, 0, 0}}},
        {"product 2.0, file 3.0", KELVRA_VERSION_FIXTURES, "KelvraInstaller-product-2.0-file-3.0.exe",
         ProgramVersion{{2, 0, 0, 0}}},
        {"no version resource", KELVRA_VERSION_FIXTURES, "KelvraInstaller-noversion.exe", std::nullopt},
        {"not a program", KELVRA_SIGNATURE_FIXTURES, "not-a-program.txt", std::nullopt},
    };
    const auto reader = createProgramVersionReader();
    for (const Case &c : cases) {
        kelvra::test::Row row(c.name);
        CHECK_EQ(describe(reader->productVersion(fixture(c.folder, c.file))), describe(c.version));
    }
}

// An empty result means a file was looked at and holds no version, so absence has to be reported
// differently.
KELVRA_TEST(aMissingFileIsAnError) {
    const auto reader = createProgramVersionReader();
    const auto missing = fixture(KELVRA_VERSION_FIXTURES, "KelvraInstaller-missing.exe");
    CHECK(kelvra::test::thrown<std::runtime_error>([&] { reader->productVersion(missing); }));
}
