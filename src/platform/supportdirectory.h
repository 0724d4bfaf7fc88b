#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace kelvra::platform {

/// The per-user folder in which the launcher keeps its files.
class SupportDirectory {
public:
    virtual ~SupportDirectory() = default;
    /// The folder's absolute path; the folder exists once this returns. Throws std::runtime_error
    /// (or std::filesystem::filesystem_error) when it cannot be obtained or created.
    virtual std::filesystem::path path() const = 0;
};

/// Roaming application data (Windows) or $XDG_DATA_HOME (elsewhere), followed by the company folder
/// and the product folder, named by folderNamesFor().
std::unique_ptr<SupportDirectory> createSupportDirectory(const std::u16string &company, const std::u16string &product);

/// The folder of the launcher's log file: local application data (Windows; a log belongs to this
/// machine and does not roam) or $XDG_STATE_HOME (elsewhere, default ~/.local/state), followed by the
/// same company and product folders as the application support directory.
std::unique_ptr<SupportDirectory> createLogDirectory(const std::u16string &company,
                                                     const std::u16string &product);

} // namespace kelvra::platform
