#pragma once

#include <functional>

class QQmlEngine;
class QQuickWindow;

namespace kelvra {

/// Lets the engine find the launcher's QML module (in the resources under qrc:/Kelvra) from the
/// module's own subfolders and from outside it.
void addModuleImportPath(QQmlEngine &engine);

/// Runs the launcher in the running application: registers the platform services, builds the
/// application root with its one window, configures and shows the window, and runs the event loop.
/// onWindow, when given, sees the window before it is shown (measurements). On every way out (the
/// window closed, the hand-over to the installer or to a launcher that already runs) the process
/// ends right after the queued settings writes are done, before anything of Qt is torn down.
[[noreturn]] void runLauncher(const std::function<void(QQuickWindow &)> &onWindow = {});

} // namespace kelvra
