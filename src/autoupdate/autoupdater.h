#pragma once

#include "platform/launcherdelivery.h"
#include "store/settingsstore.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <chrono>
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
    /// A request that receives nothing for this long fails like a lost connection: a server that
    /// accepts the connection and then stops sending would otherwise hold the check, and every launch
    /// waiting for its component work, for ever.
    std::chrono::milliseconds stallTimeout = std::chrono::seconds(30);
};

/// The component being downloaded, how far it has come, and where it stands in the whole update.
struct DownloadProgress {
    QString fileName; ///< empty while no file is being downloaded
    qint64 received = 0;
    qint64 total = -1;  ///< the announced length; -1 when the server announced none
    int component = 1;  ///< which of the update's components this is, from 1
    int components = 1; ///< how many components the update downloads
    bool operator==(const DownloadProgress &) const = default;
};

/// Keeps the two companion components at the versions the update server announces. When the server
/// announces a newer launcher, it replaces the launcher through the signed installer where the platform
/// delivers launchers that way; where the launcher comes from the system's package, the check ends in
/// LauncherUpdateRequired and the player is told how to get the newer one. The check starts
/// when the updater is created; every state change after the initial one is announced through the
/// callback, synchronously, before the check goes on. A failure ends the check: its reason is kept for
/// the player, FailedToCheckForUpdates is announced, and the error goes to the default error report.
/// A check that failed, or that ended waiting for a packaged launcher, can be run again.
///
/// The check works on the updater until it ends, so the updater must outlive it: the home page keeps
/// its updater for the rest of the run.
class AutoUpdater : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the home page")
    /// The current state; CheckingForUpdates from construction on.
    Q_PROPERTY(kelvra::AutoUpdaterState state READ state NOTIFY stateChanged FINAL)
    /// Why the last check failed, in a short sentence for the player; empty unless it failed.
    Q_PROPERTY(QString failureReason READ failureReason NOTIFY stateChanged FINAL)
    /// The launcher version the update server requires when it is newer than this launcher; 0 while
    /// the launcher is current or nothing has been checked. It outlasts a later check that fails.
    Q_PROPERTY(qint64 requiredLauncherVersion READ requiredLauncherVersion NOTIFY stateChanged FINAL)

public:
    using StateCallback = std::function<void(AutoUpdaterState)>;

    /// Starts checkForUpdates() against the configured update server without waiting for it.
    explicit AutoUpdater(StateCallback onStateChanged = {}, QObject *parent = nullptr);
    /// The same against another server (tests).
    AutoUpdater(UpdateServer server, StateCallback onStateChanged, QObject *parent = nullptr);

    /// The launcher's own version: the major number of the build's version, as in the executable's
    /// version information and the installer (launcherversion.cpp).
    static const int launcherVersion;

    QString updateServerUrl() const { return m_updateServerUrl; }
    AutoUpdaterState state() const { return m_state; }
    QString failureReason() const { return m_failureReason; }
    qint64 requiredLauncherVersion() const { return m_requiredLauncherVersion; }
    /// How a newer launcher reaches this computer: the platform's way when the updater was made.
    platform::LauncherDelivery launcherDelivery() const { return m_launcherDelivery; }
    /// The component download under way, if any.
    DownloadProgress downloadProgress() const { return m_progress; }

    /// Runs the check again after it has failed, or after it has found a newer launcher that the
    /// player installs from the package, announcing CheckingForUpdates first; does nothing while a
    /// check runs or after one has brought the components up to date.
    Q_INVOKABLE void checkAgain();

    /// Always answers true; asked after every announced state.
    QCoro::Task<bool> canPlayGame() const;
    /// Whether a component is being downloaded and moved into place.
    bool componentWorkInProgress() const { return m_componentWorkInProgress; }
    /// Completes at once unless a component is being downloaded and moved into place, else when that
    /// work ends, successfully or not. A game launch waits for it so that it never starts a tool that
    /// is being replaced. Answers false when the work it waited for failed, which leaves the components
    /// that were there before.
    QCoro::Task<bool> componentsSettled() const;
    /// Completes at once unless a check runs, else when it ends, in whatever state. A launch that finds
    /// no components waits for it, since the check may be about to bring them.
    QCoro::Task<> checkSettled() const;

signals:
    void stateChanged();
    /// The check that checkSettled() waits for has ended.
    void checkEnded();
    /// The component work that componentsSettled() waits for has ended; completed says whether every
    /// component of it was put in place.
    void componentWorkEnded(bool completed);
    /// downloadProgress() has changed.
    void downloadProgressChanged();

private:
    /// Runs checkForUpdates() and turns an error that ends it into FailedToCheckForUpdates.
    QCoro::Task<> runCheck();
    QCoro::Task<> checkForUpdates();
    void fail(const QString &reason);
    void setProgress(DownloadProgress progress);
    QCoro::Task<> updateLauncher();
    void announce(AutoUpdaterState state);
    /// Downloads a component, verifies it, moves it into place and then records its version. start
    /// names the file and its place in the update, with nothing received yet.
    QCoro::Task<> installComponent(DownloadProgress start, QString recordKey, qint64 version);
    /// The absolute URL of a file on the update server.
    QUrl fileUrl(const QString &fileName) const;

    QString m_updateServerUrl;
    std::chrono::milliseconds m_stallTimeout;
    store::SettingsStore m_settingsStore;
    platform::LauncherDelivery m_launcherDelivery;
    AutoUpdaterState m_state = AutoUpdaterState::CheckingForUpdates;
    QString m_failureReason;
    qint64 m_requiredLauncherVersion = 0;
    bool m_checkRunning = false;
    DownloadProgress m_progress;
    StateCallback m_onStateChanged;
    bool m_componentWorkInProgress = false;
};

} // namespace kelvra
