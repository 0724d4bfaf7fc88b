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
/// onWindow, when given, sees the window before it is shown (measurements). Returns the exit code.
int runLauncher(const std::function<void(QQuickWindow &)> &onWindow = {});

} // namespace kelvra
