// Memory and processor time of the looping background video in a launcher-sized window, after it
// has settled. Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1280x800x24" bench/bench_media
#include "await.h"
#include "media_window.h"

#include <QGuiApplication>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

Q_IMPORT_QML_PLUGIN(KelvraPlugin)

namespace {

constexpr int warmUpMs = 5000;
constexpr int measuredMs = 10000;
constexpr int sampleMs = 500;

/// Resident set size in MB.
double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kilobytes = 0;
            status >> kilobytes;
            return kilobytes / 1024.0;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

/// Processor time used by all threads of this process, in seconds.
double processorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    kelvra::bench::VideoWindow window;
    kelvra::test::await(window.start());
    QTest::qWait(warmUpMs);

    std::vector<double> resident;
    const double cpuBefore = processorSeconds();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < measuredMs) {
        QTest::qWait(sampleMs);
        resident.push_back(residentMegabytes());
    }
    const double cpuShare = (processorSeconds() - cpuBefore) / (clock.elapsed() / 1000.0);

    const auto [least, most] = std::minmax_element(resident.begin(), resident.end());
    std::printf("looping background video, 910x540 window, %.0f s after %.0f s warm-up\n",
                measuredMs / 1000.0, warmUpMs / 1000.0);
    std::printf("RSS: %.1f MB at the end (least %.1f, most %.1f)\n", resident.back(), *least, *most);
    std::printf("CPU: %.1f %% of one core\n", cpuShare * 100.0);
    return 0;
}
