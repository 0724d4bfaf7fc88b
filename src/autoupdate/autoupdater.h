#pragma once

#include "store/settingsstore.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>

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

/// Where the update server is. Whom its files must be signed by is the code-signature service's
/// business (the build's publisher setting).
struct UpdateServer {
    QString baseUrl; ///< https, ends with "/"; file names are appended directly
};

/// Keeps the two companion components at the versions the update server announces, and replaces the
/// launcher through the signed installer when the server announces a newer launcher. The check starts
/// when the updater is created; every state change after the initial one is announced through the
/// callback, synchronously, before the check goes on. A failure ends the check in the state it had
/// reached and goes to the default error report.
///
/// The check works on the updater until it ends, so the updater must outlive it: the home page keeps
/// its updater for the rest of the run.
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
    /// Completes at once unless a component is being downloaded and moved into place, else when that
    /// work ends, successfully or not. A game launch waits for it so that it never starts a tool that
    /// is being replaced.
    QCoro::Task<> componentsSettled() const;

signals:
    void stateChanged();
    /// The component work that componentsSettled() waits for has ended.
    void componentWorkEnded();

private:
    QCoro::Task<> checkForUpdates();
    QCoro::Task<> updateLauncher();
    void announce(AutoUpdaterState state);
    /// Downloads a component, verifies it, moves it into place and then records its version.
    QCoro::Task<> installComponent(QString fileName, QString recordKey, qint64 version);
    /// The absolute URL of a file on the update server.
    QUrl fileUrl(const QString &fileName) const;

    QString m_updateServerUrl;
    store::SettingsStore m_settingsStore;
    AutoUpdaterState m_state = AutoUpdaterState::CheckingForUpdates;
    StateCallback m_onStateChanged;
    bool m_componentWorkInProgress = false;
};

} // namespace kelvra
