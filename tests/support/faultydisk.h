#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace kelvra::test {

/// A FUSE file system over a folder of its own whose every file opened for writing fails one step with
/// a given errno: the flush to disk or the close, after all its writes succeeded, as a network folder
/// or a quota reports a full disk. Mounting needs root and /dev/fuse: isMounted() answers whether it
/// worked.
class FaultyDisk {
public:
    enum class Step { FlushToDisk, Close };

    FaultyDisk(Step step, int error);
    ~FaultyDisk();
    FaultyDisk(const FaultyDisk &) = delete;
    FaultyDisk &operator=(const FaultyDisk &) = delete;

    bool isMounted() const { return m_mounted; }
    /// Why mounting failed, for the skip message.
    QString failure() const { return m_failure; }
    /// The mount point, where writes fail.
    QString path() const { return m_mountPoint.path(); }
    /// The folder below it: what really is on the disk, and where a test puts what was there before.
    QString backingPath() const { return m_backing.path(); }

private:
    QTemporaryDir m_backing;
    QTemporaryDir m_mountPoint;
    QProcess m_process;
    bool m_mounted = false;
    QString m_failure;
};

} // namespace kelvra::test
