/*
 * Builds a 910x540 window from inline QML whose root is the video output; start() then attaches
 * the background video to that output and plays it.
 */
#include "media_window.h"

#include <stdexcept>

namespace kelvra::bench {

VideoWindow::VideoWindow() : m_layer(m_view.engine()) {
    m_view.setResizeMode(QQuickView::SizeRootObjectToView);
    m_view.setColor(Qt::black);
    m_layer.setData("import QtQuick\nimport QtMultimedia\nVideoOutput { fillMode: VideoOutput.Stretch }",
                    QUrl());
    m_output.reset(m_layer.create());
    if (!m_output)
        throw std::runtime_error(m_layer.errorString().toStdString());
    m_view.setContent(QUrl(), &m_layer, m_output.get());
    m_view.resize(910, 540);
    m_view.show();
}

// The window must outlive the returned task, which still uses m_video after the wait for
// initialize().
QCoro::Task<> VideoWindow::start() {
    m_video = media::mediaFactory().makeVideo(QStringLiteral("assets/background.mp4"));
    m_video->attachOutput(m_output.get());
    co_await m_video->initialize();
    m_video->setLooping(true);
    m_video->setVolume(0.0);
    m_video->play();
}

} // namespace kelvra::bench
