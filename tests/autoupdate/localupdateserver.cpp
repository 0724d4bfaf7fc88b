/*
 * Runs the Python update server as a child process, learns its https address from the first line
 * it prints, and ends it on destruction. The server reports back through a log file in the
 * temporary folder, which requests() reads anew on every call.
 */
#include "localupdateserver.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <stdexcept>

namespace kelvra::test {

LocalUpdateServer::LocalUpdateServer(const QString &certificate, const QString &key) {
    // The temporary folder exists already, but not the "served" folder inside it.
    QDir().mkpath(root());
    m_process.setProgram(QStringLiteral(KELVRA_PYTHON3));
    m_process.setArguments({QStringLiteral(KELVRA_UPDATE_SERVER_SCRIPT), "--root", root(), "--cert",
                            certificate, "--key", key, "--http-port", "0", "--log",
                            m_dir.path() + "/requests.log", "--stop-with-stdin"});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    // The server prints its two addresses once it accepts connections: https first, then http.
    if (!QTest::qWaitFor(
            [this] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }, 60000) ||
        !m_process.canReadLine())
        throw std::runtime_error("tools/update-server.py did not start: " +
                                 m_process.errorString().toStdString());
    // trimmed() drops the line's end, so that callers can append a path.
    m_httpsUrl = QString::fromUtf8(m_process.readLine()).trimmed();
}

LocalUpdateServer::~LocalUpdateServer() {
    m_process.kill();
    // Members are destroyed after this body, so the process has ended before m_dir removes the
    // folder it serves.
    m_process.waitForFinished();
}

QStringList LocalUpdateServer::requests(const QString &prefix) const {
    QFile log(m_dir.path() + "/requests.log");
    if (!log.open(QIODevice::ReadOnly))
        return {};
    QStringList paths;
    for (const QByteArray &line : log.readAll().split('\n')) {
        const QString path = QString::fromUtf8(line);
        if (path.startsWith(prefix))
            paths << path;
    }
    return paths;
}

} // namespace kelvra::test
