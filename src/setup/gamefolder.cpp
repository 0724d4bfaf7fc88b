#include "gamefolder.h"

#include "platform/services.h"
#include "store/settingsstore.h"

#include <QDir>
#include <QFileInfo>

namespace kelvra::setup {
namespace {

const QString kFolderKey = QStringLiteral("battlebornPath");

} // namespace

QString gameExecutable(const QString &folder) {
    const QString separator = QDir::separator();
    return folder + separator + "Binaries" + separator + "Win64" + separator + "Battleborn.exe";
}

bool holdsGame(const QString &folder) {
    return QFileInfo(gameExecutable(folder)).isFile();
}

QString dialogStartFolder(const QString &storedFolder) {
    // Qt takes either separator on Windows and only its own elsewhere, where a backslash is part of a
    // name: the stored text is read as the platform reads paths.
    QString candidate = QDir::cleanPath(QDir::fromNativeSeparators(storedFolder));
    while (!candidate.isEmpty() && QDir::isAbsolutePath(candidate)) {
        const QFileInfo folder(candidate);
        if (folder.isDir())
            return QDir::toNativeSeparators(candidate);
        const QString parent = folder.path();
        if (parent == candidate) // a root that does not exist, as a drive taken out
            break;
        candidate = parent;
    }
    return QDir::toNativeSeparators(QDir::homePath());
}

std::optional<QString> askForGameFolder(const QString &storedFolder) {
    const auto folder = platform::require(platform::services().folderPicker, "folder picker")
                            .pickFolder(kDialogTitle.toStdU16String(),
                                        dialogStartFolder(storedFolder).toStdU16String());
    if (!folder)
        return std::nullopt;
    return QString::fromStdU16String(*folder);
}

// Named rather than temporary: g++ 12 mishandles temporaries inside co_await expressions.
QCoro::Task<std::optional<QString>> storedGameFolder() {
    const store::SettingsStore settings;
    const std::optional<QString> folder = co_await settings.readValue(kFolderKey);
    co_return folder;
}

QCoro::Task<> storeGameFolder(QString folder) {
    const store::SettingsStore settings;
    co_await settings.writeValue(kFolderKey, folder);
}

} // namespace kelvra::setup
