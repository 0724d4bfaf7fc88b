#pragma once

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace kelvra::media {

/// The menu music player. Requests are carried out in the order made; after release() it takes no
/// more requests (they do nothing).
class MenuMusicPlayer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    virtual void setVolume(double volume) = 0;
    virtual void setLooping(bool looping) = 0;
    /// Plays the asset of this name from the asset folder, e.g. "menu.mp3".
    virtual void play(const QString &assetName) = 0;
    virtual void stop() = 0;
    virtual void release() = 0;
};

/// The muted background video behind the home page.
class BackgroundVideo : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    /// Opens and prepares the video; fails when it cannot be opened or decoded.
    virtual QCoro::Task<> initialize() = 0;
    virtual void setLooping(bool looping) = 0;
    virtual void setVolume(double volume) = 0;
    virtual void play() = 0;
    /// Shows the picture in a QML VideoOutput item.
    virtual void attachOutput(QObject *videoOutput) = 0;
};

/// Makes the home page's players; tests replace it with one that makes recording doubles.
struct MediaFactory {
    std::function<std::unique_ptr<BackgroundVideo>(const QString &videoAsset)> makeVideo;
    std::function<std::unique_ptr<MenuMusicPlayer>()> makeMusic;
};

/// The factory the home page uses: Qt Multimedia unless replaced.
MediaFactory &mediaFactory();

} // namespace kelvra::media
