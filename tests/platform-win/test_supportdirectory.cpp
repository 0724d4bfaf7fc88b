#include "check.h"
#include "expectedfolders.h"

#include "supportdirectory.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <filesystem>

namespace {

std::filesystem::path roamingAppData() {
    PWSTR folder = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder);
    std::filesystem::path path = SUCCEEDED(result) ? folder : L"";
    CoTaskMemFree(folder);
    return path;
}

std::filesystem::path below(std::filesystem::path path, std::size_t depth) {
    for (std::size_t i = 0; i < depth; ++i)
        path /= std::wstring(expectedFolders[i].begin(), expectedFolders[i].end());
    return path;
}

const auto directory = kelvra::platform::createSupportDirectory(u"Fallback: Company.", u"Fallback Product");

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
    std::filesystem::remove_all(top);
    CHECK(!std::filesystem::exists(top));
    const std::filesystem::path path = directory->path();
    CHECK(std::filesystem::is_directory(path));
    CHECK_EQ(path.wstring(), below(roamingAppData(), expectedFolders.size()).wstring());
    std::filesystem::remove_all(top);
}
