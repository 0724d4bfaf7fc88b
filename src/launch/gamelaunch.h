#pragma once

#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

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

/// Writes "config.json" into the game's Binaries/Win64 folder from the stored settings and the
/// selection: one compact UTF-8 JSON object of six text members, in a fixed order. Fails when no game
/// folder is stored, when that folder is missing, or when the file cannot be replaced.
QCoro::Task<> writeConfiguration(Selection selection);

/// Starts the game: writes the configuration, prints the application support directory, starts the
/// companion tool with the game executable and the DLL as its two arguments, then stops and releases
/// the menu music. A press while a launch is still running is ignored.
class GameLaunch {
public:
    /// Starts a launch unless one is running; the caller does not wait for it. updater may be null;
    /// when it is replacing components, the tool is started only once it has finished.
    void start(Selection selection, QPointer<media::MenuMusicPlayer> music, QPointer<AutoUpdater> updater);
    bool isRunning() const { return m_running; }

private:
    QCoro::Task<> launchGame(Selection selection, QPointer<media::MenuMusicPlayer> music,
                             QPointer<AutoUpdater> updater);

    bool m_running = false;
};

} // namespace kelvra::launch
