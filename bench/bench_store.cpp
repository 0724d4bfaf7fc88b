// Settings store figures: p50/p99 of readValue and writeValue, and a burst of 200 writes of one key
// issued at once (a slider drag): time until all complete and how many times the file was rewritten.
#include "platform/registration.h"
#include "store/settingsstore.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using kelvra::store::SettingsStore;
using Clock = std::chrono::steady_clock;

namespace {

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void printPercentiles(const char *name, std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    // The index is rounded down, not interpolated: with 300 samples p50 reads index 149 and p99
    // index 296. There must be at least one sample, or size() - 1 wraps around.
    const auto at = [&](double q) { return samples[static_cast<std::size_t>(q * (samples.size() - 1))]; };
    std::printf("%-10s p50 %.3f ms  p99 %.3f ms  (%zu runs)\n", name, at(0.5), at(0.99), samples.size());
}

QCoro::Task<> measure() {
    SettingsStore store;
    // Five entries are stored before timing starts, so the timed calls meet a store that already
    // holds data.
    for (const char *key : {"battlebornPath", "mouseSensitivityX", "mouseSensitivityY", "FOV", "subtitles"})
        co_await store.writeValue(QString::fromLatin1(key), QStringLiteral("/home/player/Games/Battleborn"));

    std::vector<double> reads, writes;
    for (int i = 0; i < 300; ++i) {
        auto start = Clock::now();
        co_await store.readValue(QStringLiteral("FOV"));
        reads.push_back(millisecondsSince(start));
        start = Clock::now();
        // The value runs from 60.0 to 109.0 and starts over after 50 rounds, so each write differs
        // from the one before.
        co_await store.writeValue(QStringLiteral("FOV"), QString::number(60 + i % 50) + ".0");
        writes.push_back(millisecondsSince(start));
    }
    printPercentiles("readValue", reads);
    printPercentiles("writeValue", writes);

    // The count is shared by the whole process, so only its growth from here on belongs to the
    // burst.
    const int rewritesBefore = SettingsStore::fileRewrites();
    const auto start = Clock::now();
    // A QCoro task starts running when it is created, so all 200 writes are issued before the
    // first is awaited.
    std::vector<QCoro::Task<>> burst;
    for (int i = 1; i <= 200; ++i)
        burst.push_back(store.writeValue(QStringLiteral("mouseSensitivityX"), QString::number(i) + ".0"));
    for (auto &write : burst)
        co_await write;
    std::printf("burst of 200 writes of one key: %.1f ms until all completed, %d file rewrites\n",
                millisecondsSince(start), SettingsStore::fileRewrites() - rewritesBefore);
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    // Set before the services are registered and the store is made, so that paths taken from these
    // variables lie in the temporary directory, removed when main returns.
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    kelvra::platform::registerPlatformServices();
    QCoro::waitFor(measure());
    return 0;
}
