// Time from process start to the first frame of the launcher's window. Run under Xvfb:
//   xvfb-run -a bench/bench_startup
// Each run starts a fresh process, so repeat it (e.g. with hyperfine or a loop) for a distribution.
#include "launcher.h"

#include <QApplication>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(KelvraPlugin)

namespace {

/// Seconds since this process was started by the kernel.
double secondsSinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i)
        fields >> field; // field 22 is the start time in clock ticks after boot
    const double started = std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::ifstream uptime("/proc/uptime");
    double now = 0;
    uptime >> now;
    return now - started;
}

} // namespace

int main(int argc, char *argv[]) {
    const auto mainEntered = std::chrono::steady_clock::now();
    QApplication app(argc, argv);
    kelvra::runLauncher([&](QQuickWindow &window) {
        QObject::connect(&window, &QQuickWindow::frameSwapped, &app, [&] {
            const double sinceMain =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - mainEntered).count();
            std::printf("first frame: %.3f s after process start (%.3f s after main)\n", secondsSinceProcessStart(),
                        sinceMain);
            std::fflush(stdout);
            QCoreApplication::quit();
        }, Qt::SingleShotConnection);
    });
}
