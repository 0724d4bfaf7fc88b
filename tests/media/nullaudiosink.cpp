/*
 * Runs a PulseAudio server as a child process, records the monitor of its null sink into raw files
 * and has sox measure their level. The constructor sets the environment that both the server and
 * later clients of this process read, then polls until the server answers, leaving either the
 * ready flag or an error text. Recordings lie in the same temporary folder as the server's socket,
 * so their paths are good only while the sink object lives.
 */
#include "nullaudiosink.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <csignal>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/stat.h>

namespace kelvra::test {

namespace {

// Throws on a failed start, a crash or a run over 60 seconds, but not on a non-zero exit code; the
// caller has to judge the output. The channels are merged because sox prints its statistics to
// standard error.
QString runAndRead(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        throw std::runtime_error((program + QStringLiteral(" did not finish")).toStdString());
    return QString::fromUtf8(process.readAll());
}

} // namespace

NullAudioSink::NullAudioSink() {
    // PulseAudio only accepts a runtime folder that is private to its user.
    ::chmod(QFile::encodeName(m_runtimeDir.path()).constData(), 0700);
    const QString socket = m_runtimeDir.filePath(QStringLiteral("native"));
    // Set before the server starts, since child processes inherit the environment: the server, the
    // pactl probe and parec all depend on it.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtimeDir.path()));
    qputenv("PULSE_SERVER", QFile::encodeName(QStringLiteral("unix:") + socket));

    m_server.setProcessChannelMode(QProcess::MergedChannels);
    // The server goes with this process even when a crash skips the destructor.
    m_server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // With -n no default script is loaded, so the two modules given here are the whole setup.
    // Staying in the foreground keeps the server a direct child, which the state check and
    // terminate() need.
    m_server.start(QStringLiteral("pulseaudio"),
                   {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                    QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                    QStringLiteral("--log-target=stderr"), QStringLiteral("-L"),
                    QStringLiteral("module-null-sink sink_name=nullsink"), QStringLiteral("-L"),
                    QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket});
    if (!m_server.waitForStarted()) {
        m_error = QStringLiteral("pulseaudio did not start: ") + m_server.errorString();
        return;
    }
    const QDeadlineTimer deadline(20000);
    // A started process may not accept clients yet, so pactl is retried; a server that exits ends
    // the loop before the deadline.
    while (!deadline.hasExpired() && m_server.state() == QProcess::Running) {
        QProcess probe;
        probe.start(QStringLiteral("pactl"), {QStringLiteral("info")});
        if (probe.waitForFinished() && probe.exitCode() == 0) {
            m_ready = true;
            return;
        }
        QThread::msleep(100);
    }
    m_error = QStringLiteral("pulseaudio did not come up: ") + QString::fromUtf8(m_server.readAll());
}

NullAudioSink::~NullAudioSink() {
    m_server.terminate();
    if (!m_server.waitForFinished(5000))
        m_server.kill();
    m_server.waitForFinished();
}

QString NullAudioSink::record(double seconds) {
    const QString path = m_runtimeDir.filePath(QStringLiteral("recording-%1.raw").arg(++m_recordings));
    QProcess recorder;
    recorder.setStandardOutputFile(path);
    recorder.start(QStringLiteral("parec"),
                   {QStringLiteral("-d"), QStringLiteral("nullsink.monitor"), QStringLiteral("--raw"),
                    QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                    QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=20")});
    if (!recorder.waitForStarted())
        throw std::runtime_error("parec did not start");
    // The event loop keeps running meanwhile: the players restart a loop from it.
    QTest::qWait(static_cast<int>(seconds * 1000));
    // parec records until it is stopped, and waiting for its exit ensures the file is complete
    // before it is measured.
    recorder.terminate();
    recorder.waitForFinished();
    return path;
}

double NullAudioSink::rmsAmplitude(const QString &recording) {
    // Raw PCM has no header, so these format arguments must match those that record() passes to
    // parec.
    const QString report = runAndRead(
        QStringLiteral("sox"),
        {QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"), QStringLiteral("44100"),
         QStringLiteral("-e"), QStringLiteral("signed"), QStringLiteral("-b"), QStringLiteral("16"),
         QStringLiteral("-c"), QStringLiteral("2"), recording, QStringLiteral("-n"), QStringLiteral("stat")});
    const auto match = QRegularExpression(QStringLiteral("RMS\\s+amplitude:\\s+([0-9.eE+-]+)")).match(report);
    if (!match.hasMatch())
        throw std::runtime_error(("sox gave no level: " + report).toStdString());
    return match.captured(1).toDouble();
}

} // namespace kelvra::test
