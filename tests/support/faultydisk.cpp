/*
 * Runs the faultfs program as a child process for the lifetime of the object and learns from the
 * kernel's mount table whether its mount appeared. The constructor blocks until that is settled,
 * and the destructor unmounts before it waits for the process.
 */
#include "faultydisk.h"

#include <QFile>
#include <QTest>

namespace kelvra::test {
namespace {

bool mounted(const QString &mountPoint) {
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    if (!mounts.open(QIODevice::ReadOnly))
        return false;
    // A mount line starts with the source, then the mount point. The closing space makes the match
    // exact: /tmp/a does not match a line for /tmp/ab.
    const QByteArray entry = "faultfs " + QFile::encodeName(mountPoint) + ' ';
    for (const QByteArray &line : mounts.readAll().split('\n')) {
        if (line.startsWith(entry))
            return true;
    }
    return false;
}

} // namespace

FaultyDisk::FaultyDisk(Step step, int error) {
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral(KELVRA_FAULTFS),
                    {m_backing.path(), m_mountPoint.path(),
                     step == Step::FlushToDisk ? QStringLiteral("fsync") : QStringLiteral("close"),
                     QString::number(error)});
    // The file system stays in the foreground: it has either mounted or ended.
    QTest::qWaitFor([this] { return mounted(path()) || m_process.state() == QProcess::NotRunning; }, 10000);
    // Asked again because the wait also ends when the process exits or after ten seconds.
    m_mounted = mounted(path());
    if (!m_mounted) {
        m_process.kill();
        m_process.waitForFinished();
        m_failure = QString::fromLocal8Bit(m_process.readAll()).trimmed();
        if (m_failure.isEmpty())
            m_failure = QStringLiteral("faultfs did not mount: ") + m_process.errorString();
    }
}

FaultyDisk::~FaultyDisk() {
    if (!m_mounted)
        return;
    // Unmounting ends the file system's process.
    QProcess::execute(QStringLiteral("umount"), {path()});
    if (!m_process.waitForFinished(10000))
        m_process.kill();
    m_process.waitForFinished();
}

} // namespace kelvra::test
