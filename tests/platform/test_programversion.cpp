/*
 * Checks the product version that the reader takes from Windows program files, over whole fixtures
 * and over one installer cut at several lengths. Three outcomes are kept apart: a version, an
 * empty optional for a file that has none or is cut short, and an exception for a file that does
 * not exist.
 */
#include "platform/programversion.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <stdexcept>

using kelvra::platform::createProgramVersionReader;
using kelvra::platform::ProgramVersion;

namespace {

const QString kCompanions = QStringLiteral(KELVRA_COMPANIONS_DIR);

std::filesystem::path pathOf(const QString &path) {
    return std::filesystem::path(path.toStdString());
}

// Ends the run if the fixture cannot be read, as the cuts would otherwise be made from empty
// bytes.
QByteArray contentOf(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the fixture %s", qPrintable(path));
    return file.readAll();
}

} // namespace

using Version = std::optional<ProgramVersion>;
// Lets Qt Test keep the optional in a table column and hand it back through QFETCH. The macro has
// to stand outside any namespace.
Q_DECLARE_METATYPE(Version)

class TestProgramVersion : public QObject {
    Q_OBJECT

private slots:
    // The product version, not the file version, of the installers the updater judges; nothing for a
    // program without a version resource, for a file that is not a program, and for one cut short
    // before its resources.
    void readsTheProductVersion_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<Version>("version");
        // The variant replaces %1, so "2.0" gives /installers/KelvraInstaller-2.0.exe.
        const auto installer = [](const char *variant) {
            return kCompanions +
                   QStringLiteral("/installers/KelvraInstaller-%1.exe").arg(QLatin1String(variant));
        };
        QTest::newRow("signed installer")
            << kCompanions + "/signed/KelvraInstaller.exe" << Version(ProgramVersion{{3, 0, 0, 0}});
        QTest::newRow("unsigned installer")
            << kCompanions + "/unsigned/KelvraInstaller.exe" << Version(ProgramVersion{{3, 0, 0, 0}});
        QTest::newRow("2.0") << installer("2.0") << Version(ProgramVersion{{2, 0, 0, 0}});
        QTest::newRow("3.1") << installer("3.1") << Version(ProgramVersion{{3, 1, 0, 0}});
        QTest::newRow("4.0") << installer("4.0") << Version(ProgramVersion{{4, 0, 0, 0}});
        QTest::newRow("product 2.0, file 3.0")
            << installer("product-2.0-file-3.0") << Version(ProgramVersion{{2, 0, 0, 0}});
        // Version() is an empty optional, which is not the same as a version of 0.0.0.0.
        QTest::newRow("no version resource") << installer("noversion") << Version();
        QTest::newRow("a library without one") << kCompanions + "/signed/Kelvra.dll" << Version();
        QTest::newRow("not a program")
            << QStringLiteral(KELVRA_TEST_DATA_DIR "/platform/not-a-program.txt") << Version();
    }

    void readsTheProductVersion() {
        QFETCH(QString, file);
        QFETCH(Version, version);
        // Compares whole optionals: they are equal if both are empty or if both hold the same
        // numbers.
        QCOMPARE(createProgramVersionReader()->productVersion(pathOf(file)), version);
    }

    // A program cut anywhere inside its headers or its resources gives no version, and never reads
    // past its end.
    void aProgramCutShortHasNoVersion() {
        const QByteArray program = contentOf(kCompanions + "/unsigned/KelvraInstaller.exe");
        // The last place where these four bytes occur serves as a mark inside the resources, from
        // which two of the cuts are measured.
        const int resources = program.lastIndexOf(QByteArray("\xBD\x04\xEF\xFE", 4));
        // A search without a match gives -1. This also keeps the cut at resources - 1 from being
        // negative.
        QVERIFY(resources > 0);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString cut = folder.filePath("cut.exe");
        const auto reader = createProgramVersionReader();
        // The cuts fall at 64, 256 and 1,024 bytes, one byte before the mark and 20 bytes after
        // its start. With the mark at 5,000, the last two files would be 4,999 and 5,020 bytes
        // long.
        for (const qsizetype size : {qsizetype(0x40), qsizetype(0x100), qsizetype(0x400),
                                     qsizetype(resources - 1), qsizetype(resources + 20)}) {
            QFile file(cut);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(program.left(size)), size);
            // Closing writes out the buffered bytes; without it the reader could find a shorter
            // file than the one meant.
            file.close();
            QCOMPARE(reader->productVersion(pathOf(cut)), Version());
        }
    }

    // A cut or foreign file gives an empty result, but a missing one throws, so a caller can tell
    // the two apart.
    void aMissingFileIsAnError() {
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, createProgramVersionReader()->productVersion(
                                                         "/nonexistent/KelvraInstaller.exe"));
    }
};

QTEST_GUILESS_MAIN(TestProgramVersion)
#include "test_programversion.moc"
