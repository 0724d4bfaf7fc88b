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

std::optional<QString> askForGameFolder() {
    const auto folder = platform::require(platform::services().folderPicker, "folder picker")
                            .pickFolder(kDialogTitle.toStdU16String());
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
