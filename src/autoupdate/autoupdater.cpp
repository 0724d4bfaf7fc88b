#include "autoupdater.h"

#include "buildsettings.h"
#include "core/background.h"
#include "core/errorreport.h"
#include "httpclient.h"
#include "installerversion.h"
#include "manifest.h"
#include "platform/services.h"
#include "verifieddownload.h"
#include "versionrecord.h"

#include <QDir>
#include <QUrl>
#include <qcoro/qcorosignal.h>

namespace kelvra {
namespace {

const QString kManifestFile = QStringLiteral("versions.json");
const QString kInstallerFile = QStringLiteral("KelvraInstaller.exe");

struct Component {
    QString fileName;
    QString recordKey;
    std::string manifestMember;
};

const Component &dllComponent() {
    static const Component component{QStringLiteral("Kelvra.dll"), QStringLiteral("installedDLLVersion"),
                                     "DLL"};
    return component;
}

const Component &cliComponent() {
    static const Component component{QStringLiteral("kelvra_cli.exe"), QStringLiteral("installedCLIVersion"),
                                     "CLI"};
    return component;
}

/// A manifest is a few lines of JSON; a body larger than this is not one.
constexpr qint64 kMaximumManifestSize = 1024 * 1024;

/// The application support directory; the service may create it, so this runs off the UI thread.
QString supportFolder() {
    const std::filesystem::path folder =
        platform::require(platform::services().supportDirectory, "application support directory").path();
    return QString::fromStdU16String(folder.u16string());
}

/// Where a file from the update server is kept: the application support directory and the file's name.
QCoro::Task<QString> supportFilePath(QString fileName) {
    const QString folder = co_await inBackground(supportFolder);
    co_return folder + QDir::separator() + fileName;
}

/// Why a check ended, in a short sentence for the player.
QString failureReasonFor(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const autoupdate::NetworkError &e) {
        return e.reason();
    } catch (const autoupdate::DownloadRejected &e) {
        return e.reason();
    } catch (const autoupdate::ManifestError &) {
        return QStringLiteral("The update server's list of versions could not be read.");
    } catch (const autoupdate::VersionRecordError &) {
        return QStringLiteral("The record of the installed components is damaged.");
    } catch (...) {
        return QStringLiteral("The update could not be completed on this computer.");
    }
}

/// Marks component work as in progress for as long as it lives, however the work ends, and tells
/// onEnd whether it was completed.
class ComponentWork {
public:
    ComponentWork(bool &inProgress, std::function<void(bool)> onEnd)
        : m_inProgress(inProgress), m_onEnd(std::move(onEnd)) {
        m_inProgress = true;
    }
    ComponentWork(const ComponentWork &) = delete;
    ComponentWork &operator=(const ComponentWork &) = delete;
    ~ComponentWork() {
        m_inProgress = false;
        m_onEnd(m_completed);
    }
    /// Every component is in place; without this call, the work ends as failed.
    void complete() { m_completed = true; }

private:
    bool &m_inProgress;
    std::function<void(bool)> m_onEnd;
    bool m_completed = false;
};

} // namespace

AutoUpdater::AutoUpdater(StateCallback onStateChanged, QObject *parent)
    : AutoUpdater(UpdateServer{QString::fromUtf8(build::updateServerUrl)}, std::move(onStateChanged),
                  parent) {}

AutoUpdater::AutoUpdater(UpdateServer server, StateCallback onStateChanged, QObject *parent)
    : QObject(parent), m_updateServerUrl(std::move(server.baseUrl)), m_stallTimeout(server.stallTimeout),
      m_launcherDelivery(platform::services().launcherDelivery), m_onStateChanged(std::move(onStateChanged)) {
    runDetached(runCheck());
}

void AutoUpdater::checkAgain() {
    const bool awaitsPackage = m_state == AutoUpdaterState::LauncherUpdateRequired &&
                               m_launcherDelivery == platform::LauncherDelivery::Package;
    if (m_checkRunning || !(m_state == AutoUpdaterState::FailedToCheckForUpdates || awaitsPackage))
        return;
    m_failureReason.clear();
    announce(AutoUpdaterState::CheckingForUpdates);
    runDetached(runCheck());
}

QCoro::Task<bool> AutoUpdater::canPlayGame() const {
    co_return true;
}

QCoro::Task<bool> AutoUpdater::componentsSettled() const {
    if (!m_componentWorkInProgress)
        co_return true;
    const bool completed = co_await qCoro(this, &AutoUpdater::componentWorkEnded);
    co_return completed;
}

QCoro::Task<> AutoUpdater::checkSettled() const {
    if (m_checkRunning)
        co_await qCoro(this, &AutoUpdater::checkEnded);
}

void AutoUpdater::fail(const QString &reason) {
    m_failureReason = reason;
    announce(AutoUpdaterState::FailedToCheckForUpdates);
}

void AutoUpdater::setProgress(DownloadProgress progress) {
    if (progress == m_progress)
        return;
    m_progress = std::move(progress);
    emit downloadProgressChanged();
}

void AutoUpdater::announce(AutoUpdaterState state) {
    m_state = state;
    emit stateChanged();
    if (m_onStateChanged)
        m_onStateChanged(state);
}

QUrl AutoUpdater::fileUrl(const QString &fileName) const {
    return QUrl(m_updateServerUrl + fileName);
}

// An error that ends the check is shown as a failure, and still goes to the default error report.
QCoro::Task<> AutoUpdater::runCheck() {
    std::exception_ptr error;
    m_checkRunning = true;
    try {
        co_await checkForUpdates();
    } catch (...) {
        error = std::current_exception();
    }
    m_checkRunning = false;
    if (error) {
        setProgress({});
        fail(failureReasonFor(error));
    }
    // After the failure's announcement, so that whoever waited finds the state the check ended in.
    emit checkEnded();
    if (error)
        std::rethrow_exception(error);
}

// Awaited operations take named arguments, never temporaries: g++ 12 mishandles temporaries inside
// co_await expressions.
QCoro::Task<> AutoUpdater::checkForUpdates() {
    // Part files of downloads that a crash interrupted; nothing of this run exists yet.
    const auto removeLeftovers = [] { autoupdate::removeLeftoverDownloads(supportFolder()); };
    co_await inBackground(removeLeftovers);

    const QUrl manifestUrl = fileUrl(kManifestFile);
    const autoupdate::HttpResponse answer =
        co_await autoupdate::httpGet(manifestUrl, m_stallTimeout, kMaximumManifestSize);
    if (answer.statusCode != 200) {
        fail(QStringLiteral("The update server could not provide the list of versions (answer %1).")
                 .arg(answer.statusCode));
        co_return;
    }
    // Decoding and parsing a large body takes a while: not on the UI thread.
    const auto parse = [&answer] {
        return autoupdate::Manifest::parse(answer.body, answer.header("content-type"));
    };
    const autoupdate::Manifest manifest = co_await inBackground(parse);
    const autoupdate::Version requiredLauncher = manifest.version("launcher");
    m_requiredLauncherVersion = requiredLauncher > launcherVersion ? requiredLauncher : 0;
    if (m_requiredLauncherVersion != 0) {
        announce(AutoUpdaterState::LauncherUpdateRequired);
        if (m_launcherDelivery == platform::LauncherDelivery::Installer)
            co_await updateLauncher();
        co_return;
    }

    const Component &cli = cliComponent();
    const Component &dll = dllComponent();
    const std::optional<QString> cliRecord = co_await m_settingsStore.readValue(cli.recordKey);
    const autoupdate::Version installedCli = autoupdate::parseVersionRecord(cli.recordKey, cliRecord);
    const autoupdate::Version newestCli = manifest.version(cli.manifestMember);
    const bool cliNewer = newestCli > installedCli;
    const std::optional<QString> dllRecord = co_await m_settingsStore.readValue(dll.recordKey);
    const autoupdate::Version installedDll = autoupdate::parseVersionRecord(dll.recordKey, dllRecord);
    const autoupdate::Version newestDll = manifest.version(dll.manifestMember);
    const bool dllNewer = newestDll > installedDll;

    if (dllNewer || cliNewer) {
        announce(AutoUpdaterState::UpdateInProgress);
        ComponentWork work(m_componentWorkInProgress,
                           [this](bool completed) { emit componentWorkEnded(completed); });
        // One at a time, the DLL first: it is recorded before the tool's request is made.
        const int components = int(dllNewer) + int(cliNewer);
        if (dllNewer) {
            const DownloadProgress start{dll.fileName, 0, -1, 1, components};
            co_await installComponent(start, dll.recordKey, newestDll);
        }
        if (cliNewer) {
            const DownloadProgress start{cli.fileName, 0, -1, components, components};
            co_await installComponent(start, cli.recordKey, newestCli);
        }
        work.complete();
    }
    announce(AutoUpdaterState::Done);
}

QCoro::Task<> AutoUpdater::installComponent(DownloadProgress start, QString recordKey, qint64 version) {
    const QString path = co_await supportFilePath(start.fileName);
    const QUrl url = fileUrl(start.fileName);
    setProgress(start);
    const auto progressed = [this, start](qint64 received, qint64 total) {
        DownloadProgress progress = start;
        progress.received = received;
        progress.total = total;
        setProgress(progress);
    };
    co_await autoupdate::downloadVerified(url, path, m_stallTimeout, progressed);
    setProgress({});
    const std::optional<QString> record = autoupdate::versionRecordText(version);
    co_await m_settingsStore.writeValue(recordKey, record);
}

QCoro::Task<> AutoUpdater::updateLauncher() {
    const QString path = co_await supportFilePath(kInstallerFile);
    const QUrl url = fileUrl(kInstallerFile);
    const autoupdate::ProgressCallback noProgress;
    const std::shared_ptr<platform::ProgramVersionReader> versions = platform::services().programVersion;
    platform::require(versions, "program version");
    const qint64 announced = m_requiredLauncherVersion;
    // Only the installer of the announced launcher may start: any other would put back a launcher that
    // downloads it again at its next check.
    const autoupdate::FileCheck ofAnnouncedLauncher = [versions,
                                                       announced](const std::filesystem::path &file) {
        autoupdate::requireInstallerOf(announced, versions->productVersion(file), kInstallerFile);
    };
    co_await autoupdate::downloadVerified(url, path, m_stallTimeout, noProgress, ofAnnouncedLauncher);
    platform::ProcessStarter &processes =
        platform::require(platform::services().processStarter, "process start");
    processes.startDetached(path, {});
    processes.exitLauncher(0);
}

} // namespace kelvra
