#pragma once

#include <QString>

namespace kelvra::platform {

/// Chooses the graphics back end that Qt Quick draws every window with; called once, after the
/// application object and before the first window. The platform's preferred back end (Direct3D 11 on
/// Windows, OpenGL elsewhere) is taken when it makes a device here and builds a pipeline from Qt
/// Quick's own shaders; otherwise OpenGL, tried the same way; otherwise Qt's software renderer, which
/// needs neither. A back end named in Qt's own environment variables wins, so that each can be tried
/// and measured on purpose. Returns one line for the log naming the back end and why each one before
/// it was passed over.
QString chooseGraphicsApi();

} // namespace kelvra::platform
