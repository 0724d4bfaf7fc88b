/*
 * Checks where the support and log folders lie on Windows and that asking for a path creates its
 * folders. The expected path is put together separately, from the system's known folder and the
 * names in expectedFolders. The tests work in the profile of the user who runs them, and one of
 * them deletes the topmost of the expected folders there.
 */
#include "check.h"
#include "expectedfolders.h"

#include "supportdirectory.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <filesystem>

namespace {

std::filesystem::path knownFolder(const KNOWNFOLDERID &id) {
    PWSTR folder = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &folder);
    // A failed lookup gives an empty path, which the is_absolute() checks in the tests then catch.
    std::filesystem::path path = SUCCEEDED(result) ? folder : L"";
    // The caller owns the string even when the call failed; freeing null does nothing.
    CoTaskMemFree(folder);
    return path;
}

std::filesystem::path roamingAppData() {
    return knownFolder(FOLDERID_RoamingAppData);
}

// Appends the first depth names, so 1 gives only the topmost folder; depth must not exceed
// expectedFolders.size().
std::filesystem::path below(std::filesystem::path path, std::size_t depth) {
    for (std::size_t i = 0; i < depth; ++i)
        path /= std::wstring(expectedFolders[i].begin(), expectedFolders[i].end());
    return path;
}

const auto directory = kelvra::platform::createSupportDirectory(u"Fallback: Company.", u"Fallback Product");
const auto logDirectory = kelvra::platform::createLogDirectory(u"Fallback: Company.", u"Fallback Product");

} // namespace

KELVRA_TEST(pathIsTheRoamingFolderFollowedByTheNames) {
    const std::filesystem::path roaming = roamingAppData();
    CHECK(roaming.is_absolute());
    const std::filesystem::path expected = below(roaming, expectedFolders.size());
    CHECK_EQ(directory->path().wstring(), expected.wstring());
    CHECK(std::filesystem::is_directory(expected));
}

KELVRA_TEST(missingFoldersAreCreated) {
    const std::filesystem::path top = below(roamingAppData(), 1);
    // The directory object was built at start-up, before this removal, so path() itself has to
    // create the folders again.
    std::filesystem::remove_all(top);
    CHECK(!std::filesystem::exists(top));
    const std::filesystem::path path = directory->path();
    CHECK(std::filesystem::is_directory(path));
    CHECK_EQ(path.wstring(), below(roamingAppData(), expectedFolders.size()).wstring());
    std::filesystem::remove_all(top);
}

// The log stays on this machine: local application data, with the same names as the support folder.
KELVRA_TEST(logPathIsTheLocalFolderFollowedByTheNames) {
    const std::filesystem::path local = knownFolder(FOLDERID_LocalAppData);
    CHECK(local.is_absolute());
    CHECK(local != roamingAppData());
    const std::filesystem::path expected = below(local, expectedFolders.size());
    CHECK_EQ(logDirectory->path().wstring(), expected.wstring());
    CHECK(std::filesystem::is_directory(expected));
}
