#include "setuppagestate.h"

#include "core/errorreport.h"
#include "platform/services.h"
#include "store/settingsstore.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace kelvra {

void SetupPageState::selectBattlebornFolder() {
    runDetached(chooseFolder());
}

QCoro::Task<> SetupPageState::chooseFolder() {
    QPointer<SetupPageState> self(this);
    // The dialog is modal and holds the UI thread until it closes.
    const auto folder = platform::require(platform::services().folderPicker, "folder picker")
                            .pickFolder(kDialogTitle.toStdU16String());
    if (!folder) {
        setErrorMessage(kNoFolderMessage);
        co_return;
    }

    // The folder is used exactly as the dialog gave it: a drive root keeps its trailing separator.
    const QString gameFolder = QString::fromStdU16String(*folder);
    const QString separator = QDir::separator();
    const QString executable =
        gameFolder + separator + "Binaries" + separator + "Win64" + separator + "Battleborn.exe";
    if (!QFileInfo(executable).isFile()) {
        setErrorMessage(kNoGameMessage);
        co_return;
    }

    // Named rather than temporary: g++ 12 mishandles temporaries inside co_await expressions.
    const store::SettingsStore settings;
    const QString key = QStringLiteral("battlebornPath");
    co_await settings.writeValue(key, gameFolder);
    if (self)
        emit self->homePageChosen();
}

void SetupPageState::setErrorMessage(const QString &message) {
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    emit errorMessageChanged();
}

} // namespace kelvra
