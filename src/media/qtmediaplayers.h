#pragma once

#include "mediaplayers.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

#include <memory>

namespace kelvra::media {

/// Where the player finds an application asset: the launcher carries its assets as resources, and
/// QMediaPlayer opens a resource itself and hands the back end its bytes, which GStreamer could not
/// read from a qrc path.
QUrl assetUrl(const QString &assetPath);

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
    /// videoAsset is the asset's path, such as "assets/background.mp4".
    explicit QtBackgroundVideo(const QString &videoAsset, QObject *parent = nullptr);

    QCoro::Task<> initialize() override;
    void setLooping(bool looping) override;
    void setVolume(double volume) override;
    void play() override;
    void attachOutput(QObject *videoOutput) override;

private:
    QUrl m_source;
    QAudioOutput m_audio;
    UnloadingMediaPlayer m_player;
};

/// The menu music on Qt Multimedia. Every request is carried out at once on the calling thread, so
/// requests keep the order in which they were made; playback failures go to the default error
/// report, one line each.
class QtMenuMusicPlayer : public MenuMusicPlayer {
    Q_OBJECT

public:
    explicit QtMenuMusicPlayer(QObject *parent = nullptr);

    void setVolume(double volume) override;
    void setLooping(bool looping) override;
    void play(const QString &assetName) override;
    void stop() override;
    void release() override;

private:
    // Both are gone after release(); every request checks for that first.
    std::unique_ptr<QAudioOutput> m_audio;
    std::unique_ptr<UnloadingMediaPlayer> m_player;
    bool m_failureReported = false;
};

} // namespace kelvra::media
