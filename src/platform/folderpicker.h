#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace kelvra::platform {

/// A folder dialog that failed for a reason other than a cancel; carries the system's code (an
/// HRESULT on Windows).
class FolderPickerError : public std::runtime_error {
public:
    FolderPickerError(const std::string &message, long code)
        : std::runtime_error(message), m_code(code) {}
    long code() const noexcept { return m_code; }

private:
    long m_code;
};

/// A modal dialog, owned by the foreground window, in which the user picks one file-system folder.
class FolderPicker {
public:
    virtual ~FolderPicker() = default;
    /// The chosen folder's full path exactly as the dialog gives it, or nothing on cancel. The dialog
    /// opens in initialFolder, an existing folder's full path. Throws FolderPickerError when the dialog
    /// fails.
    virtual std::optional<std::u16string> pickFolder(const std::u16string &title,
                                                     const std::u16string &initialFolder) = 0;
};

std::unique_ptr<FolderPicker> createFolderPicker();

} // namespace kelvra::platform
