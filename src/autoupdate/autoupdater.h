#pragma once

#include "store/settingsstore.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kelvra {

Q_NAMESPACE
QML_NAMED_ELEMENT(AutoUpdaterState)

/// What the auto-updater is doing.
enum class AutoUpdaterState {
    CheckingForUpdates,
    FailedToCheckForUpdates,
    UpdateInProgress,
    Done,
    LauncherUpdateRequired,
};
Q_ENUM_NS(AutoUpdaterState)

/// Where the update server is and whom its files must be signed by.
struct UpdateServer {
    QString baseUrl;  ///< https, ends with "/"; file names are appended directly
};

/// Keeps the two companion components at the versions the update server announces, and replaces the
/// launcher through the signed installer when the server announces a newer launcher. The check starts
/// when the updater is created; every state change after the initial one is announced through the
/// callback, synchronously, before the check goes on.
class AutoUpdater : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the home page")
    /// The current state; CheckingForUpdates from construction on.
    Q_PROPERTY(kelvra::AutoUpdaterState state READ state NOTIFY stateChanged FINAL)

public:
    using StateCallback = std::function<void(AutoUpdaterState)>;

    /// Starts checkForUpdates() against the configured update server without waiting for it.
    explicit AutoUpdater(StateCallback onStateChanged = {}, QObject *parent = nullptr);
    /// The same against another server (tests).
    AutoUpdater(UpdateServer server, StateCallback onStateChanged, QObject *parent = nullptr);

    static constexpr int launcherVersion = 2;

    QString updateServerUrl() const { return m_updateServerUrl; }
    AutoUpdaterState state() const { return m_state; }

    /// Always answers true; asked after every announced state.
    QCoro::Task<bool> canPlayGame() const;
    /// Completes once no component is being replaced; a game launch waits for it so that it never
    /// starts a tool that is being replaced.
    QCoro::Task<> componentsSettled() const;

signals:
    void stateChanged();

private:
    QCoro::Task<> checkForUpdates();
    QCoro::Task<> updateLauncher();
    void announce(AutoUpdaterState state);

    QString m_updateServerUrl;
    store::SettingsStore m_settingsStore;
    AutoUpdaterState m_state = AutoUpdaterState::CheckingForUpdates;
    StateCallback m_onStateChanged;
};

} // namespace kelvra
