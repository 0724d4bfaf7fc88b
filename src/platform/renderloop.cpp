#include "renderloop.h"

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtGlobal>

namespace kelvra::platform {

void chooseRenderLoop() {
#ifdef _WIN32
    // When the scene graph draws with OpenGL on Windows, it draws on the window's thread. Qt's Windows
    // media back end makes the background video's presenter on that thread while the media session is
    // built, and the presenter creates an OpenGL context that shares with the scene graph's; with Qt
    // Quick's threaded loop the render thread draws with the scene graph's context at the same moment,
    // and an OpenGL driver that serialises the two (Wine's, seen) then holds both threads for good: the
    // window never draws again. With one thread there is nothing to wait for. Direct3D, the default,
    // keeps Qt's own choice. A render loop named in Qt's own environment variable still wins, so that
    // the two can be measured side by side.
    if (!qEnvironmentVariableIsSet("QSG_RENDER_LOOP") &&
        QQuickWindow::graphicsApi() == QSGRendererInterface::OpenGL)
        qputenv("QSG_RENDER_LOOP", "basic");
#endif
}

} // namespace kelvra::platform
