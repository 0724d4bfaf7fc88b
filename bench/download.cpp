// Component download figures: a 256 MiB component signed by the test publisher, served by the local
// HTTPS update server, fetched by curl and by the updater's download in the same run. Prints the
// throughput of each, their ratio (target >= 0.9), the time the whole verified replacement takes
// (stream, flush to disk, signature check, move), and how much the process's peak resident memory
// grows during a download (target <= 32 MiB).
#include "autoupdate/httpclient.h"
#include "autoupdate/verifieddownload.h"
#include "await.h"
#include "localupdateserver.h"
#include "testhome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using kelvra::test::await;

namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kComponentSize = 256 * kMiB;
constexpr int kRounds = 5;
/// As the updater waits for a silent server.
constexpr std::chrono::milliseconds kStallTimeout = std::chrono::seconds(30);

/// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
qint64 statusKiB(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

/// Starts a new peak: the kernel sets the high-water mark back to the current resident size.
void resetPeakMemory() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

/// The test DLL with enough data after its sections to weigh size bytes, then signed: Authenticode
/// covers the appended data as well, so the whole file is hashed when it is checked.
void makeSignedComponent(const QString &path, qint64 size) {
    const QString unsignedPath = path + ".unsigned";
    QFile::copy(QStringLiteral(KELVRA_COMPANIONS_DIR "/unsigned/Kelvra.dll"), unsignedPath);
    QFile file(unsignedPath);
    if (!file.open(QIODevice::Append))
        qFatal("cannot write %s", qPrintable(unsignedPath));
    QByteArray block(kMiB, Qt::Uninitialized);
    QRandomGenerator generator(42);
    generator.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
    for (qint64 missing = size - file.size(); missing > 0; missing -= block.size())
        file.write(block.constData(), std::min(missing, qint64(block.size())));
    file.close();
    const QString pki = QStringLiteral(KELVRA_TEST_PKI_DIR);
    const int signing =
        QProcess::execute(QStringLiteral("bash"), {QStringLiteral(KELVRA_SIGN_COMPONENT), unsignedPath, path,
                                                   pki + "/publisher.pem", pki + "/publisher.key"});
    QFile::remove(unsignedPath);
    if (signing != 0)
        qFatal("signing the component failed");
}

/// CPU time (user and system) of this process, or of its waited-for children, in milliseconds.
double cpuMilliseconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto ms = [](const timeval &t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double mebibytesPerSecond(qint64 bytes, qint64 milliseconds) {
    return double(bytes) / kMiB / (double(milliseconds) / 1000.0);
}

/// The first figure of /proc/loadavg: the figures mean little on a busy machine.
QByteArray loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').first() : QByteArray("?");
}

struct Round {
    double throughput = 0;    ///< MiB/s
    double peakGrowthMiB = 0; ///< growth of the peak resident size over the resident size before
    double cpuPerMiB = 0;     ///< CPU milliseconds per MiB, all threads of the process
};

/// curl into a file, as a reference for what the machine, the server and TLS allow.
Round curlRound(const QString &url, const QString &target, qint64 expectedSize) {
    const double cpuBefore = cpuMilliseconds(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    const int exitCode = QProcess::execute(
        QStringLiteral("curl"),
        {"-sS", "--cacert", QStringLiteral(KELVRA_TEST_PKI_DIR "/root.pem"), "-o", target, url});
    const qint64 elapsed = timer.elapsed();
    const qint64 size = QFileInfo(target).size();
    QFile::remove(target);
    if (exitCode != 0 || size != expectedSize)
        qFatal("curl failed");
    return {mebibytesPerSecond(size, elapsed), 0,
            (cpuMilliseconds(RUSAGE_CHILDREN) - cpuBefore) / (size / kMiB)};
}

/// The updater's streamed download into a file, as the component download does it before the
/// signature check.
Round streamRound(const QString &url, const QString &target) {
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(target));
    const qint64 before = statusKiB("VmRSS");
    resetPeakMemory();
    const double cpuBefore = cpuMilliseconds(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    const int status = await(kelvra::autoupdate::httpDownload(QUrl(url), file, kStallTimeout, {}));
    const qint64 elapsed = timer.elapsed();
    const qint64 peak = statusKiB("VmHWM");
    file.close();
    if (status != 200)
        qFatal("the server answered %d", status);
    const qint64 size = QFileInfo(target).size();
    QFile::remove(target);
    return {mebibytesPerSecond(size, elapsed), double(peak - before) / 1024.0,
            (cpuMilliseconds(RUSAGE_SELF) - cpuBefore) / (size / kMiB)};
}

/// The whole verified replacement: stream, flush to disk, check the signature, move into place.
Round verifiedRound(const QString &url, const QString &target) {
    const qint64 before = statusKiB("VmRSS");
    resetPeakMemory();
    const double cpuBefore = cpuMilliseconds(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    await(kelvra::autoupdate::downloadVerified(QUrl(url), target, kStallTimeout, {}));
    const qint64 elapsed = timer.elapsed();
    const qint64 peak = statusKiB("VmHWM");
    const qint64 size = QFileInfo(target).size();
    QFile::remove(target);
    return {mebibytesPerSecond(size, elapsed), double(peak - before) / 1024.0,
            (cpuMilliseconds(RUSAGE_SELF) - cpuBefore) / (size / kMiB)};
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    kelvra::test::TestHome home;
    const QString pki = QStringLiteral(KELVRA_TEST_PKI_DIR);
    kelvra::test::LocalUpdateServer server(pki + "/tls.pem", pki + "/tls.key");

    std::printf("making a signed component of %lld MiB...\n", kComponentSize / kMiB);
    std::fflush(stdout);
    makeSignedComponent(server.root() + "/Kelvra.dll", kComponentSize);
    const QString url = server.httpsUrl() + "Kelvra.dll";
    const QString received = home.path() + "/received.dll";
    const QString component = home.supportDirectory() + "/Kelvra.dll";

    const qint64 servedSize = QFileInfo(server.root() + "/Kelvra.dll").size();

    // A first small transfer loads TLS and the network stack, so that the peaks below count the
    // download alone.
    QFile warmUp(received);
    warmUp.open(QIODevice::WriteOnly);
    await(kelvra::autoupdate::httpDownload(QUrl(server.httpsUrl() + "missing"), warmUp, kStallTimeout, {}));
    warmUp.close();

    std::vector<Round> curl, streamed, verified;
    for (int round = 1; round <= kRounds; ++round) {
        curl.push_back(curlRound(url, received, servedSize));
        streamed.push_back(streamRound(url, received));
        verified.push_back(verifiedRound(url, component));
        std::printf("round %d: curl %.0f MiB/s, streamed download %.0f MiB/s (peak RSS +%.1f MiB), "
                    "verified replacement %.0f MiB/s (peak RSS +%.1f MiB)\n",
                    round, curl.back().throughput, streamed.back().throughput, streamed.back().peakGrowthMiB,
                    verified.back().throughput, verified.back().peakGrowthMiB);
        std::fflush(stdout);
    }

    const auto median = [](const std::vector<Round> &rounds, double Round::*figure) {
        std::vector<double> values;
        for (const Round &round : rounds)
            values.push_back(round.*figure);
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    const auto peak = [](const std::vector<Round> &rounds) {
        double highest = 0;
        for (const Round &round : rounds)
            highest = std::max(highest, round.peakGrowthMiB);
        return highest;
    };
    const double curlSpeed = median(curl, &Round::throughput);
    std::printf("\nmedian of %d rounds, %lld MiB component (machine load average %s):\n", kRounds,
                kComponentSize / kMiB, loadAverage().constData());
    std::printf("  curl                  %5.0f MiB/s               %5.2f ms CPU per MiB\n", curlSpeed,
                median(curl, &Round::cpuPerMiB));
    std::printf("  streamed download     %5.0f MiB/s = %.2f of curl  %5.2f ms CPU per MiB  (target >= 0.9)\n",
                median(streamed, &Round::throughput), median(streamed, &Round::throughput) / curlSpeed,
                median(streamed, &Round::cpuPerMiB));
    std::printf(
        "  verified replacement  %5.0f MiB/s = %.2f of curl  %5.2f ms CPU per MiB  (adds flush to disk, "
        "signature check, move)\n",
        median(verified, &Round::throughput), median(verified, &Round::throughput) / curlSpeed,
        median(verified, &Round::cpuPerMiB));
    std::printf("  peak RSS growth       %.1f MiB streamed, %.1f MiB verified (target <= 32)\n",
                peak(streamed), peak(verified));
    return 0;
}
