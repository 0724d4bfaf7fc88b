#include "core/wholefile.h"

#include "faultydisk.h"
#include "files.h"

#include <QDir>
#include <QTest>

#include <cerrno>

using kelvra::replaceFileWhole;
using kelvra::test::FaultyDisk;
using kelvra::test::makeFile;
using kelvra::test::readAll;

Q_DECLARE_METATYPE(FaultyDisk::Step)

class WholeFileTest : public QObject {
    Q_OBJECT

private slots:
    // Every write succeeds, but the file system reports the full disk (or an I/O error, an exceeded
    // quota) only when the file is flushed to disk or closed: the save fails with that reason, the old
    // file stays exactly as it was, or stays absent, and nothing else is left in the folder.
    void failureAtFlushOrCloseKeepsTheOldFile_data() {
        QTest::addColumn<FaultyDisk::Step>("step");
        QTest::addColumn<int>("error");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("reason");
        QTest::newRow("full at the flush")
            << FaultyDisk::Step::FlushToDisk << ENOSPC << QByteArray("the old settings")
            << QStringLiteral("No space left on device");
        QTest::newRow("I/O error at the flush, no file before")
            << FaultyDisk::Step::FlushToDisk << EIO << QByteArray() << QStringLiteral("Input/output error");
        QTest::newRow("full at the close")
            << FaultyDisk::Step::Close << ENOSPC << QByteArray("the old settings")
            << QStringLiteral("No space left on device");
        QTest::newRow("quota at the close, no file before")
            << FaultyDisk::Step::Close << EDQUOT << QByteArray() << QStringLiteral("Disk quota exceeded");
    }
    void failureAtFlushOrCloseKeepsTheOldFile() {
        QFETCH(FaultyDisk::Step, step);
        QFETCH(int, error);
        QFETCH(QByteArray, before);
        QFETCH(QString, reason);
        FaultyDisk disk(step, error);
        if (!disk.isMounted())
            QSKIP(qPrintable("a FUSE file system cannot be mounted here: " + disk.failure()));
        if (!before.isEmpty())
            makeFile(disk.backingPath() + "/settings.dat", before);

        const QString failure =
            replaceFileWhole(disk.path() + "/settings.dat", "the new settings, longer than the old ones");
        QVERIFY2(failure.contains(reason), qPrintable(failure));
        const QStringList expected =
            before.isEmpty() ? QStringList() : QStringList{QStringLiteral("settings.dat")};
        QCOMPARE(QDir(disk.backingPath()).entryList(QDir::Files | QDir::Hidden), expected);
        if (!before.isEmpty()) {
            QCOMPARE(readAll(disk.path() + "/settings.dat"), before);
            QCOMPARE(readAll(disk.backingPath() + "/settings.dat"), before);
        }
    }
};

QTEST_GUILESS_MAIN(WholeFileTest)
#include "test_wholefile.moc"
