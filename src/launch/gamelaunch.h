#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>

namespace kelvra {
class AutoUpdater;
namespace media {
class MenuMusicPlayer;
}
namespace platform {
class ProcessStarter;
}
} // namespace kelvra

namespace kelvra::launch {

/// The player's choice of what to play.
struct Selection {
    QString mapToLoad;
    QString characterToLoad;
};

/// No game folder is stored, or the stored one no longer holds the game executable.
class GameNotFoundError : public std::runtime_error {
public:
    explicit GameNotFoundError(const QString &folder);
    /// The stored folder; empty when none is stored.
    QString folder() const { return m_folder; }

private:
    QString m_folder;
};

/// The companion tool or the DLL is not in the application support directory: no download of it has
/// completed. what() names the missing file for the log.
class ComponentsMissingError : public std::runtime_error {
public:
    /// updateFailure is why the update check failed, empty when it did not; retryable says whether
    /// running the check again can bring the files.
    ComponentsMissingError(const QString &missingFile, const QString &updateFailure, bool retryable);
    QString missingFile() const { return m_missingFile; }
    QString updateFailure() const { return m_updateFailure; }
    bool isRetryable() const { return m_retryable; }

private:
    QString m_missingFile;
    QString m_updateFailure;
    bool m_retryable;
};

/// What a launch was doing when it failed; it decides what the player is told about an error that
/// does not say so itself.
enum class LaunchStep { ReadingSettings, WritingConfiguration, FindingSupportDirectory, StartingTool };

/// Writes "config.json" into the game's Binaries/Win64 folder from the stored settings and the
/// selection: one compact UTF-8 JSON object of six text members, in a fixed order. Fails when no game
/// folder is stored, when that folder is missing, or when the file cannot be replaced. The file is
/// replaced whole, and only after every read has succeeded: a failure leaves the old file as it was.
QCoro::Task<> writeConfiguration(Selection selection);

/// The sentences that tell the player why a launch failed at step, in words of the game and its
/// files: the error's own text, a system call's words among them, is for the log alone.
QString failureMessage(std::exception_ptr failure, LaunchStep step);

/// What a launch is doing.
enum class LaunchPhase {
    /// No launch runs.
    Idle,
    /// Checking the game folder and writing the configuration.
    Preparing,
    /// Held by the updater: a component download, or the check that is to bring missing components.
    WaitingForUpdate,
    /// The companion tool is being started, until it has really started.
    StartingGame,
};

/// Starts the game: checks that the stored game folder holds the game, writes the configuration,
/// prints the application support directory, starts the companion tool with the game executable and
/// the DLL as its two arguments, then stops and releases the menu music. The launch lasts until the
/// tool has really started (under Wine, until Wine has loaded it), for kStartBound at most: a press
/// meanwhile is ignored, so that the tool never starts twice. A failure goes to the default error
/// report and is told to the player; when the game is not where the stored folder says, with a way to
/// choose the folder again, and when the components were never downloaded, with a way to run the
/// update check again and then the launch. When the download that held the launch failed, the game
/// starts with the components it had, and the player is told so.
class GameLaunch : public QObject {
    Q_OBJECT

public:
    /// How long a launch waits for the tool to have really started before it ends all the same.
    static constexpr std::chrono::seconds kStartBound{60};

    /// chooseGameFolder runs when the player asks to choose the game folder from a failure's message.
    explicit GameLaunch(std::function<void()> chooseGameFolder, QObject *parent = nullptr);

    /// Starts a launch unless one is running; the caller does not wait for it. updater may be null;
    /// when it is replacing components, the tool is started only once it has finished, and when the
    /// components are missing while it checks, once the check has ended.
    void start(Selection selection, QPointer<media::MenuMusicPlayer> music, QPointer<AutoUpdater> updater);
    bool isRunning() const { return m_phase != LaunchPhase::Idle; }
    LaunchPhase phase() const { return m_phase; }
    /// Another bound for the wait until the tool has started (tests).
    void setStartBound(std::chrono::milliseconds bound) { m_startBound = bound; }

signals:
    /// A launch began or ended.
    void runningChanged();
    /// phase() has changed.
    void phaseChanged();

private:
    QCoro::Task<> run(Selection selection, QPointer<media::MenuMusicPlayer> music,
                      QPointer<AutoUpdater> updater);
    QCoro::Task<> launchGame(Selection selection, QPointer<media::MenuMusicPlayer> music,
                             QPointer<AutoUpdater> updater, LaunchStep &step);
    QCoro::Task<> requireComponents(QStringList components, QPointer<AutoUpdater> updater);
    QCoro::Task<> awaitToolStart(std::shared_ptr<platform::ProcessStarter> starter, QString tool,
                                 qint64 processId);
    void setPhase(LaunchPhase phase);
    void tellFailure(std::exception_ptr failure, LaunchStep step, const Selection &selection,
                     QPointer<media::MenuMusicPlayer> music, QPointer<AutoUpdater> updater);

    std::function<void()> m_chooseGameFolder;
    LaunchPhase m_phase = LaunchPhase::Idle;
    std::chrono::milliseconds m_startBound = kStartBound;
};

} // namespace kelvra::launch
