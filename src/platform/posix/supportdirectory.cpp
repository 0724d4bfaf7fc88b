/*
 * Finds and creates the per-user folders for application data and for logs. Both factories build
 * the same class and differ only in the XDG variable and the fallback below $HOME. The folder
 * names are fixed in the constructor, while path() reads the environment and creates what is
 * missing on each call, so a folder deleted in between comes back.
 */
#include "../foldername.h"
#include "../supportdirectory.h"
#include "utf.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace kelvra::platform {
namespace {

void makeFolder(const std::filesystem::path &folder) {
    // mkdir() makes one level only, so the parent must exist already. EEXIST counts as success,
    // which lets path() run repeatedly; an existing folder keeps its mode.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::filesystem::filesystem_error("Cannot create the application support directory", folder,
                                                std::error_code(errno, std::generic_category()));
}

std::u16string executableStem() {
    std::error_code error;
    // With the error_code overload a failed read gives an empty path instead of throwing, and its
    // empty stem leads to the fallback name.
    const auto stem = std::filesystem::read_symlink("/proc/self/exe", error).stem().u16string();
    return stem.empty() ? u"launcher" : stem;
}

/// An XDG base folder ($XDG_DATA_HOME, default ~/.local/share, say), then the company and product
/// folders, created 0700.
class XdgSupportDirectory : public SupportDirectory {
public:
    XdgSupportDirectory(const char *variable, const char *fallback, const std::u16string &company,
                        const std::u16string &product)
        : m_variable(variable), m_fallback(fallback),
          m_names(folderNamesFor(company, product, executableStem())) {}

    std::filesystem::path path() const override {
        std::filesystem::path folder = posix::baseFolder(m_variable, m_fallback);
        std::filesystem::create_directories(folder);
        for (const auto &name : m_names) {
            folder /= posix::toUtf8(name);
            makeFolder(folder);
        }
        return folder;
    }

private:
    // Both pointers are kept without copying the text, so they must outlive the object; the
    // factories pass string literals.
    const char *m_variable;
    const char *m_fallback;
    std::vector<std::u16string> m_names;
};

} // namespace

std::unique_ptr<SupportDirectory> createSupportDirectory(const std::u16string &company, const std::u16string &product) {
    return std::make_unique<XdgSupportDirectory>("XDG_DATA_HOME", "/.local/share", company, product);
}

std::unique_ptr<SupportDirectory> createLogDirectory(const std::u16string &company,
                                                     const std::u16string &product) {
    return std::make_unique<XdgSupportDirectory>("XDG_STATE_HOME", "/.local/state", company, product);
}

} // namespace kelvra::platform
