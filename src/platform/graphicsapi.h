#pragma once

#include <QString>

#include <memory>

namespace kelvra::platform {

/// The choice of the graphics back end that Qt Quick draws every window with. The platform's preferred
/// back end (Direct3D 11 on Windows, OpenGL elsewhere) is taken when it makes a device here and builds
/// a pipeline from Qt Quick's own shaders; otherwise OpenGL, tried the same way; otherwise Qt's
/// software renderer, which needs neither. A back end named in Qt's own environment variables wins, so
/// that each can be tried and measured on purpose.
///
/// Made once, after the application object: the trying starts at once on a thread of its own (loading
/// a graphics driver takes a while), so that the window's thread prepares the first page meanwhile.
/// apply() finishes it before the first window.
class GraphicsApiChoice {
public:
    GraphicsApiChoice();
    ~GraphicsApiChoice();
    GraphicsApiChoice(const GraphicsApiChoice &) = delete;
    GraphicsApiChoice &operator=(const GraphicsApiChoice &) = delete;

    /// Waits for the trying, finishes on this thread what only the application's thread may do (an
    /// OpenGL surface), and tells Qt Quick the back end. Returns one line for the log naming the back
    /// end, why each one before it was passed over, and the time it took; an empty line when called
    /// again.
    QString apply();

private:
    struct Trying;
    std::unique_ptr<Trying> m_trying;
};

} // namespace kelvra::platform
