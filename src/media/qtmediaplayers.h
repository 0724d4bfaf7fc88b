#pragma once

#include "mediaplayers.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace kelvra::media {

/// Where the player finds an application asset: the launcher carries its assets as resources, and
/// QMediaPlayer opens a resource itself and hands the back end its bytes, which GStreamer could not
/// read from a qrc path.
QUrl assetUrl(const QString &assetPath);

/// How long a player's back end may take to open its track before the track is given up: a back end
/// that never answers must not leave the home page waiting, and the page works without its media.
inline constexpr std::chrono::milliseconds kStartBound{10000};

/// A QMediaPlayer that unloads its source before it goes. The GStreamer back end of Qt 6.4 lets
/// go of its pipeline only after the player's own state is gone, and the decoder still in the
/// pipeline then reports its pads removed to that half-destroyed player, which reads freed memory
/// and now and then crashes. Unloading takes the decoder out while the player is still whole.
class UnloadingMediaPlayer : public QMediaPlayer {
    Q_OBJECT

public:
    using QMediaPlayer::QMediaPlayer;
    ~UnloadingMediaPlayer() override;
};

/// The background video on Qt Multimedia, drawn into a QML VideoOutput and silent unless told otherwise.
class QtBackgroundVideo : public BackgroundVideo {
    Q_OBJECT

public:
    /// Plays source, such as assetUrl("assets/background.mp4"); initialize() gives it up when the back
    /// end has not opened it within startBound.
    explicit QtBackgroundVideo(const QUrl &source, std::chrono::milliseconds startBound = kStartBound,
                               QObject *parent = nullptr);

    QCoro::Task<> initialize() override;
    void setLooping(bool looping) override;
    void setVolume(double volume) override;
    void play() override;
    void attachOutput(QObject *videoOutput) override;

private:
    QUrl m_source;
    std::chrono::milliseconds m_startBound;
    QAudioOutput m_audio;
    UnloadingMediaPlayer m_player;
};

/// The menu music on Qt Multimedia. Every request is carried out at once on the calling thread, so
/// requests keep the order in which they were made; playback failures go to the default error
/// report, one line each. A track that the back end has not opened within the start bound is given
/// up and reported the same way.
class QtMenuMusicPlayer : public MenuMusicPlayer {
    Q_OBJECT

public:
    /// Plays the tracks of assetFolder (a URL ending with "/").
    explicit QtMenuMusicPlayer(const QUrl &assetFolder = assetUrl(QStringLiteral("assets/")),
                               std::chrono::milliseconds startBound = kStartBound, QObject *parent = nullptr);

    void setVolume(double volume) override;
    void setLooping(bool looping) override;
    void play(const QString &assetName) override;
    void stop() override;
    void release() override;

private:
    void reportFailure(const std::runtime_error &failure);
    void giveUpUnstartedTrack();

    QUrl m_assetFolder;
    // Runs from a play request until the back end has opened the track, failed, or been stopped.
    QTimer m_startBound;
    // Both are gone after release(); every request checks for that first.
    std::unique_ptr<QAudioOutput> m_audio;
    std::unique_ptr<UnloadingMediaPlayer> m_player;
    bool m_failureReported = false;
};

} // namespace kelvra::media
