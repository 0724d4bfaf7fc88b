#pragma once

#include <QString>
#include <QTemporaryDir>

namespace kelvra::test {

/// A real file system of a few pages (tmpfs) that a test can fill to the last byte, so that a write
/// fails as it does on a full disk. Mounting needs root: isMounted() answers whether it worked.
class SmallDisk {
public:
    explicit SmallDisk(int kibibytes = 64);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool isMounted() const { return m_mounted; }
    /// Why mounting failed, for the skip message.
    QString failure() const { return m_failure; }
    QString path() const { return m_dir.path(); }

    /// Takes every free byte with a filler file.
    void fill();
    /// Deletes the filler file.
    void free();

private:
    QString fillerPath() const;

    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_failure;
};

} // namespace kelvra::test
