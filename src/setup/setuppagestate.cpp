#include "setuppagestate.h"

#include "core/errorreport.h"
#include "gamefolder.h"

#include <QPointer>
#include <QScopeGuard>

namespace kelvra {

void SetupPageState::selectBattlebornFolder() {
    runDetached(chooseFolder());
}

QCoro::Task<> SetupPageState::chooseFolder() {
    QPointer<SetupPageState> self(this);
    // The dialog is modal and holds the UI thread until it closes.
    const std::optional<QString> folder = setup::askForGameFolder();
    if (!folder) {
        setErrorMessage(setup::kNoFolderMessage);
        co_return;
    }

    setBusy(true);
    // A message or a failed store write ends the wait; a stored folder ends the page instead.
    auto idle = qScopeGuard([self] {
        if (self)
            self->setBusy(false);
    });
    // The folder is used exactly as the dialog gave it: a drive root keeps its trailing separator.
    if (!setup::holdsGame(*folder)) {
        setErrorMessage(setup::kNoGameMessage);
        co_return;
    }

    const QString gameFolder = *folder;
    co_await setup::storeGameFolder(gameFolder);
    if (!self)
        co_return;
    idle.dismiss();
    emit self->homePageChosen();
}

void SetupPageState::setErrorMessage(const QString &message) {
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    emit errorMessageChanged();
}

void SetupPageState::setBusy(bool busy) {
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

} // namespace kelvra
