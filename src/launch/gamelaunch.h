#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <stdexcept>

namespace kelvra {
class AutoUpdater;
namespace media {
class MenuMusicPlayer;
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

/// Writes "config.json" into the game's Binaries/Win64 folder from the stored settings and the
/// selection: one compact UTF-8 JSON object of six text members, in a fixed order. Fails when no game
/// folder is stored, when that folder is missing, or when the file cannot be replaced. The file is
/// replaced whole, and only after every read has succeeded: a failure leaves the old file as it was.
QCoro::Task<> writeConfiguration(Selection selection);

/// The sentence that tells the player why a launch failed.
QString failureMessage(std::exception_ptr failure);

/// Starts the game: checks that the stored game folder holds the game, writes the configuration,
/// prints the application support directory, starts the companion tool with the game executable and
/// the DLL as its two arguments, then stops and releases the menu music. A press while a launch is
/// still running is ignored. A failure goes to the default error report and is told to the player;
/// when the game is not where the stored folder says, with a way to choose the folder again.
class GameLaunch : public QObject {
    Q_OBJECT

public:
    /// chooseGameFolder runs when the player asks to choose the game folder from a failure's message.
    explicit GameLaunch(std::function<void()> chooseGameFolder, QObject *parent = nullptr);

    /// Starts a launch unless one is running; the caller does not wait for it. updater may be null;
    /// when it is replacing components, the tool is started only once it has finished.
    void start(Selection selection, QPointer<media::MenuMusicPlayer> music, QPointer<AutoUpdater> updater);
    bool isRunning() const { return m_running; }

signals:
    /// A launch began or ended.
    void runningChanged();

private:
    QCoro::Task<> run(Selection selection, QPointer<media::MenuMusicPlayer> music, QPointer<AutoUpdater> updater);
    QCoro::Task<> launchGame(Selection selection, QPointer<media::MenuMusicPlayer> music,
                             QPointer<AutoUpdater> updater);
    void setRunning(bool running);
    void tellFailure(std::exception_ptr failure);

    std::function<void()> m_chooseGameFolder;
    bool m_running = false;
};

} // namespace kelvra::launch
