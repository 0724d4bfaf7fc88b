#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace kelvra::setup {

/// The folder dialog's title.
inline const QString kDialogTitle = QStringLiteral("Select the folder Battleborn is installed in (the folder "
                                                   "with the PoplarGame and WillowGame folders in it)");
/// Said when the dialog was cancelled on the setup page.
inline const QString kNoFolderMessage = QStringLiteral("Please select a directory");
/// Said when the chosen folder does not hold the game executable.
inline const QString kNoGameMessage = QStringLiteral(
    "Failed to locate the Battleborn binary, please make sure you selected the folder with the "
    "WillowGame and PoplarGame folders in it.");

/// The game executable below folder, by plain concatenation: a folder with a trailing separator (a drive
/// root) gives two separators in a row.
QString gameExecutable(const QString &folder);
/// Whether the game executable below folder exists as a file.
bool holdsGame(const QString &folder);

/// Where the folder dialog opens: in the stored game folder, or in its nearest parent that still exists
/// when it was moved; in the home folder when no folder is stored (the first use) or none of its
/// parents exists.
QString dialogStartFolder(const QString &storedFolder);

/// Opens the modal folder dialog in dialogStartFolder(storedFolder) and waits for it to close: the
/// folder exactly as the dialog gives it, or nothing when the user cancelled. A failing dialog throws.
std::optional<QString> askForGameFolder(const QString &storedFolder = {});

/// The stored game folder, or nothing when none is stored.
QCoro::Task<std::optional<QString>> storedGameFolder();
/// Stores folder as the game folder.
QCoro::Task<> storeGameFolder(QString folder);

} // namespace kelvra::setup
