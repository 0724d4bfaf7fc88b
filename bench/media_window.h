#pragma once

#include "media/mediaplayers.h"

#include <QQmlComponent>
#include <QQuickView>

#include <memory>

namespace kelvra::bench {

/// A launcher-sized window with the background video stretched over it, as the home page shows it.
class VideoWindow {
public:
    VideoWindow();
    /// Opens the video, starts it looping and muted; throws when it cannot be opened.
    QCoro::Task<> start();
    QObject *output() const { return m_output.get(); }

private:
    QQuickView m_view;
    QQmlComponent m_layer;
    std::unique_ptr<QObject> m_output;
    std::unique_ptr<media::BackgroundVideo> m_video;
};

} // namespace kelvra::bench
