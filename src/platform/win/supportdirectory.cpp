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

std::filesystem::path knownFolder(const KNOWNFOLDERID &id) {
    PWSTR folder = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &folder);
    if (FAILED(result)) {
        CoTaskMemFree(folder);
        throw std::runtime_error("Cannot obtain the application data folder (HRESULT " +
                                 win::hexCode(static_cast<unsigned long>(result)) + ")");
    }
    std::filesystem::path path(folder);
    CoTaskMemFree(folder);
    return path;
}

/// A known folder (roaming or local application data) followed by the company and product folders.
/// The names come from the executable's own version resource, so that they follow the executable that
/// is running; the build's names stand in only for an executable without one.
class KnownFolderSupportDirectory : public SupportDirectory {
  public:
    KnownFolderSupportDirectory(const KNOWNFOLDERID &base, const std::u16string &company,
                                const std::u16string &product)
        : m_base(base) {
        const std::wstring executable = win::executablePath();
        const auto names = win::versionNamesOf(executable).value_or(win::VersionNames{company, product});
        m_names = folderNamesFor(names.company, names.product,
                                 std::filesystem::path(executable).stem().u16string());
    }

    std::filesystem::path path() const override {
        std::filesystem::path folder = knownFolder(m_base);
        for (const auto &name : m_names)
            folder /= win::toWide(name);
        std::filesystem::create_directories(folder);
        return folder;
    }

  private:
    KNOWNFOLDERID m_base;
    std::vector<std::u16string> m_names;
};

} // namespace

std::unique_ptr<SupportDirectory> createSupportDirectory(const std::u16string &company,
                                                         const std::u16string &product) {
    return std::make_unique<KnownFolderSupportDirectory>(FOLDERID_RoamingAppData, company, product);
}

std::unique_ptr<SupportDirectory> createLogDirectory(const std::u16string &company,
                                                     const std::u16string &product) {
    return std::make_unique<KnownFolderSupportDirectory>(FOLDERID_LocalAppData, company, product);
}

} // namespace kelvra::platform
