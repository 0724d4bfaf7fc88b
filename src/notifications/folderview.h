#pragma once

#include <QString>

namespace kelvra {

/// Shows folder in the desktop's file manager. When none opens it, the player is told which folder
/// it was, by its full path, so that they can copy it and open it themselves; what names the folder
/// in that sentence ("log folder").
void showFolder(const QString &folder, const QString &what);

} // namespace kelvra
