#include "../supportdirectory.h"
#include "../foldername.h"
#include "versioninfo.h"
#include "wintext.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <stdexcept>

namespace kelvra::platform {
namespace {

std::filesystem::path roamingAppData() {
    PWSTR folder = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder);
    if (FAILED(result)) {
        CoTaskMemFree(folder);
        throw std::runtime_error("Cannot obtain the roaming application data folder (HRESULT " +
                                 win::hexCode(static_cast<unsigned long>(result)) + ")");
    }
    std::filesystem::path path(folder);
    CoTaskMemFree(folder);
    return path;
}

/// The roaming application data folder followed by the company and product folders. The names come
/// from the executable's own version resource, so that they follow the executable that is running;
/// the build's names stand in only for an executable without one.
class RoamingSupportDirectory : public SupportDirectory {
  public:
    RoamingSupportDirectory(const std::u16string &company, const std::u16string &product) {
        const std::wstring executable = win::executablePath();
        const auto names = win::versionNamesOf(executable).value_or(win::VersionNames{company, product});
        m_names = folderNamesFor(names.company, names.product,
                                 std::filesystem::path(executable).stem().u16string());
    }

    std::filesystem::path path() const override {
        std::filesystem::path folder = roamingAppData();
        for (const auto &name : m_names)
            folder /= win::toWide(name);
        std::filesystem::create_directories(folder);
        return folder;
    }

  private:
    std::vector<std::u16string> m_names;
};

} // namespace

std::unique_ptr<SupportDirectory> createSupportDirectory(const std::u16string &company,
                                                         const std::u16string &product) {
    return std::make_unique<RoamingSupportDirectory>(company, product);
}

} // namespace kelvra::platform
