#pragma once

// The Qt application object the launcher runs in. On Linux the folder dialog is one of Qt's widgets,
// which need a QApplication; on Windows the dialog is the system's own and Qt Widgets is not shipped.
#ifdef _WIN32
#include <QGuiApplication>
#include <QtGlobal>
#else
#include <QApplication>
#endif

namespace kelvra::platform {

#ifdef _WIN32
/// On Windows the window is drawn on the main thread: Qt Quick's threaded render loop is not used.
///
/// The render thread it starts ends when the window closes, and that thread's end breaks the process's
/// end: while the mingw-w64 thread runtime (winpthreads) runs the thread's thread-local destructors, one of
/// Qt's destructors brings a thread-local of Qt Core back to life, which reallocates the very key table the
/// runtime is walking. The runtime then faults inside its thread-detach callback, which the loader swallows,
/// and leaves its key lock taken; when the process ends, the C++ runtime deletes its own key, waits for that
/// lock for ever, and the process never ends (the installer that waits for it waits for ever, too). With
/// no render thread no thread-local ever outlives its thread. A QSG_RENDER_LOOP set in the environment
/// still wins, for comparing the two.
class Application : public QGuiApplication {
public:
    Application(int &argc, char **argv) : QGuiApplication(drawOnMainThread(argc), argv) {}

private:
    /// Chooses the render loop before Qt reads its environment; hands the argument count through.
    static int &drawOnMainThread(int &argc) {
        if (!qEnvironmentVariableIsSet("QSG_RENDER_LOOP"))
            qputenv("QSG_RENDER_LOOP", "basic");
        return argc;
    }
};
#else
using Application = QApplication;
#endif

} // namespace kelvra::platform
