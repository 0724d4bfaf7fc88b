#pragma once

#include "../folderpicker.h"

namespace kelvra::platform {

/// Qt's own folder dialog, modal to the launcher's window, folders only.
class QtFolderPicker : public FolderPicker {
public:
    std::optional<std::u16string> pickFolder(const std::u16string &title,
                                             const std::u16string &initialFolder) override;
};

} // namespace kelvra::platform
