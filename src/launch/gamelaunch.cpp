#include "gamelaunch.h"

#include "autoupdate/autoupdater.h"
#include "core/background.h"
#include "core/errorreport.h"
#include "core/wholefile.h"
#include "log/logfile.h"
#include "media/mediaplayers.h"
#include "notifications/folderview.h"
#include "notifications/notifications.h"
#include "platform/services.h"
#include "setup/gamefolder.h"
#include "store/settingsstore.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotimer.h>

namespace kelvra::launch {
namespace {

const QString kSeparator = QDir::separator();

struct Setting {
    const char *member;
    const char *key;
    const char *whenAbsent;
};

// The members of the game's configuration file in their order, with the stored key each comes from.
constexpr Setting kSettings[] = {
    {"FOV", "FOV", "90.0"},
    {"MouseSensitivityX", "mouseSensitivityX", "50.0"},
    {"MouseSensitivityY", "mouseSensitivityY", "50.0"},
    {"subtitles", "subtitles", "false"},
};

QString win64Folder(const QString &gameFolder) {
    return gameFolder + kSeparator + "Binaries" + kSeparator + "Win64";
}

QCoro::Task<QString> requireGameFolder() {
    const std::optional<QString> folder = co_await setup::storedGameFolder();
    if (!folder)
        throw GameNotFoundError(QString());
    co_return *folder;
}

/// The game's configuration file could not be replaced; what() adds the file system's reason.
class ConfigurationWriteError : public std::runtime_error {
public:
    ConfigurationWriteError(const QString &path, const QString &reason)
        : std::runtime_error("Cannot write " + path.toStdString() + ": " + reason.toStdString()),
          m_path(path) {}
    QString path() const { return m_path; }

private:
    QString m_path;
};

/// Replaces the file at path whole, so a failure (a full disk) never leaves an empty or half-written file.
void replaceWhole(const QString &path, const std::string &bytes) {
    const QString error =
        replaceFileWhole(path, QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!error.isEmpty())
        throw ConfigurationWriteError(path, error);
}

QString supportDirectoryPath() {
    const auto path =
        platform::require(platform::services().supportDirectory, "application support directory").path();
    return QDir::toNativeSeparators(QString::fromStdU16String(path.u16string()));
}

/// The first of the files that is not there; empty when all are.
QString firstMissing(const QStringList &files) {
    for (const QString &file : files)
        if (!QFileInfo(file).isFile())
            return file;
    return {};
}

/// How often a launch looks whether the tool has started yet.
constexpr std::chrono::milliseconds kStartPoll{250};

} // namespace

GameNotFoundError::GameNotFoundError(const QString &folder)
    : std::runtime_error(folder.isEmpty()
                             ? std::string("No game folder is stored: the game cannot be launched")
                             : "The game executable " + setup::gameExecutable(folder).toStdString() +
                                   " is missing: the game cannot be launched"),
      m_folder(folder) {}

ComponentsMissingError::ComponentsMissingError(const QString &missingFile, const QString &updateFailure,
                                               bool retryable)
    : std::runtime_error(missingFile.toStdString() +
                         " is missing: no download of it has completed, so the game cannot be launched"),
      m_missingFile(missingFile), m_updateFailure(updateFailure), m_retryable(retryable) {}

// Each awaited operation is kept to a statement of its own, with its arguments in named variables:
// g++ 12 mishandles temporaries with destructors inside co_await expressions.
QCoro::Task<> writeConfiguration(Selection selection) {
    // Everything is read before the file is touched: a failed read leaves the old file as it was.
    store::SettingsStore settings;
    const QString gameFolder = co_await requireGameFolder();
    nlohmann::ordered_json config = nlohmann::ordered_json::object();
    for (const Setting &setting : kSettings) {
        const QString key = QString::fromLatin1(setting.key);
        const std::optional<QString> stored = co_await settings.readValue(key);
        config[setting.member] = stored ? stored->toStdString() : std::string(setting.whenAbsent);
    }
    config["mapToLoad"] = selection.mapToLoad.toStdString();
    config["characterToLoad"] = selection.characterToLoad.toStdString();

    const QString path = win64Folder(gameFolder) + kSeparator + "config.json";
    const std::string text = config.dump();
    const auto write = [path, text] { replaceWhole(path, text); };
    co_await inBackground(write);
}

QString failureMessage(std::exception_ptr failure, LaunchStep step) {
    try {
        std::rethrow_exception(failure);
    } catch (const GameNotFoundError &notFound) {
        if (notFound.folder().isEmpty())
            return QStringLiteral("No game folder is set. Choose the game folder.");
        return QStringLiteral("The game was not found in %1. Choose the game folder again.")
            .arg(notFound.folder());
    } catch (const ComponentsMissingError &missing) {
        if (missing.isRetryable())
            return QStringLiteral("The game's files have not been downloaded yet. %1")
                .arg(missing.updateFailure());
        return QStringLiteral("A file the game needs is missing: %1")
            .arg(QDir::toNativeSeparators(missing.missingFile()));
    } catch (const platform::MissingRuntimeError &missing) {
        return QString::fromUtf8(missing.what());
    } catch (const ConfigurationWriteError &notWritten) {
        return QStringLiteral("The game's configuration file could not be written, so the game was not "
                              "started. The file is %1")
            .arg(QDir::toNativeSeparators(notWritten.path()));
    } catch (...) {
    }
    switch (step) {
    case LaunchStep::ReadingSettings:
        return QStringLiteral(
            "Your settings could not be read, so the game was not started. The log has the details.");
    case LaunchStep::FindingSupportDirectory:
        return QStringLiteral(
            "The launcher's data folder could not be found, so the game was not started. The "
            "log has the details.");
    case LaunchStep::StartingTool:
        break;
    }
    return QStringLiteral("The game could not be started. The log has the details.");
}

GameLaunch::GameLaunch(std::function<void()> chooseGameFolder, QObject *parent)
    : QObject(parent), m_chooseGameFolder(std::move(chooseGameFolder)) {}

void GameLaunch::start(Selection selection, QPointer<media::MenuMusicPlayer> music,
                       QPointer<AutoUpdater> updater) {
    if (isRunning())
        return;
    runDetached(run(std::move(selection), std::move(music), std::move(updater)));
}

QCoro::Task<> GameLaunch::run(Selection selection, QPointer<media::MenuMusicPlayer> music,
                              QPointer<AutoUpdater> updater) {
    QPointer<GameLaunch> self(this);
    setPhase(LaunchPhase::Preparing);
    // The one place where a launch's failure is caught: it still goes to the default error report,
    // and the player is told as well, since the page itself does not change.
    std::exception_ptr failure;
    LaunchStep step = LaunchStep::ReadingSettings;
    try {
        co_await launchGame(selection, music, updater, step);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        reportError(failure);
    if (!self)
        co_return;
    setPhase(LaunchPhase::Idle);
    if (failure)
        tellFailure(failure, step, selection, music, updater);
}

QCoro::Task<> GameLaunch::launchGame(Selection selection, QPointer<media::MenuMusicPlayer> music,
                                     QPointer<AutoUpdater> updater, LaunchStep &step) {
    const QPointer<GameLaunch> self(this);
    // A folder that no longer holds the game is told as such before anything is written into it.
    step = LaunchStep::ReadingSettings;
    const QString storedFolder = co_await requireGameFolder();
    const auto present = [storedFolder] { return setup::holdsGame(storedFolder); };
    const bool gamePresent = co_await inBackground(present);
    if (!gamePresent)
        throw GameNotFoundError(storedFolder);

    co_await writeConfiguration(selection);
    step = LaunchStep::FindingSupportDirectory;
    const QString supportDirectory = co_await inBackground(supportDirectoryPath);
    diagnostic(supportDirectory);
    step = LaunchStep::ReadingSettings;
    const QString gameFolder = co_await requireGameFolder();
    bool updated = true;
    if (updater && updater->componentWorkInProgress()) {
        setPhase(LaunchPhase::WaitingForUpdate);
        updated = co_await updater->componentsSettled();
        if (!self)
            co_return;
    }

    step = LaunchStep::StartingTool;
    const QString tool = supportDirectory + kSeparator + "kelvra_cli.exe";
    const QString dll = supportDirectory + kSeparator + "Kelvra.dll";
    const QStringList components{tool, dll};
    co_await requireComponents(components, updater);
    if (!self)
        co_return;
    if (!updated)
        Notifications::instance().show(QStringLiteral(
            "The game's update could not be finished, so the game starts with the files it had."));
    const QStringList arguments{setup::gameExecutable(gameFolder), dll};
    // The music stops whether or not the tool starts, once the launch is over.
    const auto stopMusic = qScopeGuard([music] {
        if (music) {
            music->stop();
            music->release();
        }
    });
    setPhase(LaunchPhase::StartingGame);
    const std::shared_ptr<platform::ProcessStarter> starter = platform::services().processStarter;
    const auto startTool = [starter, tool, arguments] {
        return platform::require(starter, "process start").startDetached(tool, arguments);
    };
    const qint64 processId = co_await inBackground(startTool);
    if (self)
        co_await awaitToolStart(starter, tool, processId);
}

// Fails unless the companion tool and the DLL are there. Where they are not, a check that is still
// running may be about to bring them, so it is waited for.
QCoro::Task<> GameLaunch::requireComponents(QStringList components, QPointer<AutoUpdater> updater) {
    const QPointer<GameLaunch> self(this);
    const auto missing = [components] { return firstMissing(components); };
    QString absent = co_await inBackground(missing);
    if (absent.isEmpty())
        co_return;
    if (updater) {
        if (self)
            setPhase(LaunchPhase::WaitingForUpdate);
        co_await updater->checkSettled();
        absent = co_await inBackground(missing);
        if (absent.isEmpty())
            co_return;
    }
    const bool failed = updater && updater->state() == AutoUpdaterState::FailedToCheckForUpdates;
    throw ComponentsMissingError(absent, failed ? updater->failureReason() : QString(), failed);
}

// A Windows program under Wine has not started when its process has: Wine may first have to set up its
// prefix, which takes seconds. Until it has, another press would start the tool a second time.
QCoro::Task<> GameLaunch::awaitToolStart(std::shared_ptr<platform::ProcessStarter> starter, QString tool,
                                         qint64 processId) {
    const std::chrono::milliseconds bound = m_startBound;
    const QDeadlineTimer deadline(bound);
    const auto started = [starter, tool, processId] { return starter->hasStarted(processId, tool); };
    for (;;) {
        const bool hasStarted = co_await inBackground(started);
        if (hasStarted)
            co_return;
        if (deadline.hasExpired()) {
            diagnostic(QStringLiteral("%1 (process %2) has not started within %3 s; the launch ends without "
                                      "waiting for it any longer")
                           .arg(QDir::toNativeSeparators(tool))
                           .arg(processId)
                           .arg(static_cast<double>(bound.count()) / 1000.0));
            co_return;
        }
        co_await QCoro::sleepFor(kStartPoll);
    }
}

void GameLaunch::setPhase(LaunchPhase phase) {
    if (m_phase == phase)
        return;
    const bool wasRunning = isRunning();
    m_phase = phase;
    if (isRunning() != wasRunning)
        emit runningChanged();
    emit phaseChanged();
}

void GameLaunch::tellFailure(std::exception_ptr failure, LaunchStep step, const Selection &selection,
                             QPointer<media::MenuMusicPlayer> music, QPointer<AutoUpdater> updater) {
    const QString message = failureMessage(failure, step);
    Notifications &notifications = Notifications::instance();
    try {
        std::rethrow_exception(failure);
    } catch (const GameNotFoundError &) {
        notifications.show(message, QStringLiteral("Choose folder"), m_chooseGameFolder);
    } catch (const ComponentsMissingError &missing) {
        if (!missing.isRetryable() || !updater) {
            notifications.show(message);
            return;
        }
        // The check runs again, and the launch waits for it: once the files are there, the game starts.
        QPointer<GameLaunch> self(this);
        notifications.show(message, QStringLiteral("Try again"), [self, selection, music, updater] {
            if (!self || !updater)
                return;
            updater->checkAgain();
            self->start(selection, music, updater);
        });
    } catch (const platform::MissingRuntimeError &) {
        notifications.show(message);
    } catch (...) {
        // Whatever else stopped the launch is in the log, in the words of the part that failed.
        notifications.show(message, QStringLiteral("Open log folder"),
                           [] { showFolder(LogFile::instance().folder(), QStringLiteral("log folder")); });
    }
}

} // namespace kelvra::launch
