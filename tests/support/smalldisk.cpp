/*
 * Mounts a tmpfs of the requested size over a temporary directory by running the system's mount
 * program, and unmounts it on destruction. The text returned by run() decides whether the disk
 * counts as mounted, and umount runs only if it does. fill() and free() share one filler path, so
 * a test can use up the space and then give it back.
 */
#include "smalldisk.h"

#include <QFile>
#include <QProcess>

namespace kelvra::test {
namespace {

QString run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(10000))
        return program + QStringLiteral(" did not finish: ") + process.errorString();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString::fromLocal8Bit(process.readAll()).trimmed();
    return {};
}

} // namespace

SmallDisk::SmallDisk(int kibibytes) {
    m_failure =
        run(QStringLiteral("mount"),
            {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
             QStringLiteral("size=%1k,mode=0700").arg(kibibytes), QStringLiteral("tmpfs"), m_dir.path()});
    m_mounted = m_failure.isEmpty();
}

SmallDisk::~SmallDisk() {
    // This body runs before m_dir is destroyed, so the unmount comes before QTemporaryDir removes
    // the directory.
    if (m_mounted)
        run(QStringLiteral("umount"), {m_dir.path()});
}

QString SmallDisk::fillerPath() const {
    return m_dir.path() + QStringLiteral("/filler");
}

void SmallDisk::fill() {
    QFile filler(fillerPath());
    // Unbuffered sends each write straight to the file system, so its result shows whether space
    // is left.
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        qFatal("cannot open the filler file: %s", qPrintable(filler.errorString()));
    // Whole pages first, then single bytes up to the last one the file system gives.
    const QByteArray page(4096, 'x');
    while (filler.write(page) == page.size()) {
    }
    filler.unsetError();
    while (filler.write("x", 1) == 1) {
    }
}

void SmallDisk::free() {
    QFile::remove(fillerPath());
}

} // namespace kelvra::test
