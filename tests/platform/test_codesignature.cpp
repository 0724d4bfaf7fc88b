/*
 * Checks the Authenticode verifier against signed, unsigned and damaged files. Two tests are
 * tables of files or publisher settings, each with the verdict and a piece of the reason expected.
 * The others make their own files from the signed DLL or from plain text, by growing them with
 * zeros or by changing one byte at a time. For many verdicts osslsigncode judges the same file as
 * a second opinion. The helpers that look up PE offsets take them straight from the bytes, so they
 * need an intact PE image such as the signed DLL.
 */
#include "buildsettings.h"
#include "platform/codesignature.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <utility>
#include <vector>

using kelvra::platform::CodeSignatureVerifier;
using kelvra::platform::createCodeSignatureVerifier;
using kelvra::platform::Publisher;
using kelvra::platform::SignatureVerdict;

namespace {

const QString kCompanions = QStringLiteral(KELVRA_COMPANIONS_DIR);
const QString kPki = QStringLiteral(KELVRA_TEST_PKI_DIR);
// Must stay below kCompanions: the constants of one file are initialized in the order of their
// definitions.
const QString kSignedDll = kCompanions + QStringLiteral("/signed/Kelvra.dll");

// A missing fixture ends the whole run through qFatal, since a verdict on empty bytes would say
// nothing about the verifier.
QByteArray contentOf(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the fixture %s", qPrintable(path));
    return file.readAll();
}

// Old content is cut off first, so a shorter file keeps no remains of a longer one. The file is
// closed on return, so the bytes are written out before a verifier opens the path.
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

std::string pkiText(const char *file) {
    return contentOf(kPki + QLatin1Char('/') + QLatin1String(file)).toStdString();
}

/// The publisher the launcher is built for, trusting the test root.
Publisher testPublisher() {
    return {kelvra::build::publisherName, pkiText("root.pem")};
}

// Makes a new verifier for each call. The tests that judge many files, or measure memory, make one
// verifier themselves and call it directly.
SignatureVerdict verify(const QString &path, Publisher publisher = testPublisher()) {
    return createCodeSignatureVerifier(std::move(publisher))->verify(path.toStdString());
}

/// osslsigncode's verdict on the same file with the same root: an independent Authenticode checker.
bool osslsigncodeAccepts(const QString &path) {
    QProcess osslsigncode;
    osslsigncode.start(QStringLiteral(KELVRA_OSSLSIGNCODE),
                       {QStringLiteral("verify"), QStringLiteral("-in"), path, QStringLiteral("-CAfile"),
                        kPki + QStringLiteral("/root.pem"), QStringLiteral("-TSA-CAfile"),
                        kPki + QStringLiteral("/root.pem")});
    // Waits without a time limit, so false here means that the tool did not start or the wait
    // failed. That ends the run and is not taken for a refusal.
    if (!osslsigncode.waitForFinished(-1))
        qFatal("osslsigncode did not run");
    // Both parts are needed: the exit code means something only when the process ended by itself
    // and did not crash.
    return osslsigncode.exitStatus() == QProcess::NormalExit && osslsigncode.exitCode() == 0;
}

// Half open: begin belongs to the range and end does not, so {table, table + 8} covers eight
// bytes.
struct Range {
    qsizetype begin, end;
};

/// Where the signed DLL keeps what a changed byte must always break: the PE headers (all but the
/// checksum, which the digest leaves out by design) and the WIN_CERTIFICATE header; and the signature.
struct SignedLayout {
    std::vector<Range> headers;
    Range signature;
};

/// Where the certificate table's data-directory entry (offset, size) lies.
qsizetype directoryEntryOf(const QByteArray &file) {
    // The four bytes at 0x3c give the offset of the PE signature. The optional header follows that
    // signature (4 bytes) and the COFF header (20 bytes), hence 24.
    const qsizetype optionalHeader = qFromLittleEndian<quint32>(file.constData() + 0x3c) + 24;
    const bool pe32Plus = qFromLittleEndian<quint16>(file.constData() + optionalHeader) == 0x20b;
    // The data directories begin 112 bytes into a PE32+ optional header and 96 into a PE32 one.
    // Each entry takes 8 bytes and the certificate table has index 4, so the entry lies at 144 or
    // 128.
    return optionalHeader + (pe32Plus ? 112 : 96) + 4 * 8;
}

SignedLayout layoutOf(const QByteArray &file) {
    const auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(file.constData() + at); };
    const qsizetype optionalHeader = u32(0x3c) + 24;
    // The checksum has the same offset in PE32 and PE32+, and so has the size of the headers read
    // below; only the data directories shift.
    const qsizetype checksum = optionalHeader + 64;
    const qsizetype headersEnd = u32(optionalHeader + 60);
    // Unlike the other directories, this one holds a plain file offset and not an address in the
    // loaded image, so it can be used on the bytes directly.
    const qsizetype table = u32(directoryEntryOf(file));
    // The header ranges leave a gap of four bytes for the checksum. The signature is taken to run
    // to the end of the file, which holds only while the certificate table is the last thing in
    // it.
    return {{{0, checksum}, {checksum + 4, headersEnd}, {table, table + 8}}, {table + 8, file.size()}};
}

/// The signed file with its certificate table grown to size bytes, as a signer would grow it (the
/// directory entry and the WIN_CERTIFICATE length agree), and how many zeros must follow it.
std::pair<QByteArray, qint64> withCertificateTableOf(QByteArray file, qint64 size) {
    // The file is passed by value, so the caller's bytes stay as they were. The new size must fit
    // in 32 bits and be no less than the old one.
    const qsizetype entry = directoryEntryOf(file);
    const qsizetype table = qFromLittleEndian<quint32>(file.constData() + entry);
    const quint32 oldSize = qFromLittleEndian<quint32>(file.constData() + entry + 4);
    qToLittleEndian<quint32>(quint32(size), file.data() + entry + 4);
    // The table opens with its own length, which must equal the size in the directory entry, or
    // the file would be refused as malformed before its size matters.
    qToLittleEndian<quint32>(quint32(size), file.data() + table);
    // Only the missing part is counted: a table of 2,000 bytes grown to 1,048,584 needs 1,046,584
    // zeros after the file.
    return {file, size - oldSize};
}

/// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
qint64 statusKiB(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        qFatal("cannot read /proc/self/status");
    for (const QByteArray &line : status.readAll().split('\n')) {
        // A line such as "VmRSS:   1234 kB" is cut after the colon, trimmed and split at the
        // blank, which leaves 1234.
        if (line.startsWith(field))
            return line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toLongLong();
    }
    qFatal("no %s in /proc/self/status", field);
}

/// Starts a new peak: the kernel sets the high-water mark back to the current resident size.
void resetPeakMemory() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        qFatal("cannot reset the peak resident size");
}

QByteArray withChangedByte(QByteArray file, qsizetype offset, QRandomGenerator &random) {
    // The upper bound is exclusive, so the mask is 1 to 255. Zero is left out because XOR with it
    // would keep the byte: 0x4D with mask 0x01 gives 0x4C, with mask 0 still 0x4D.
    file[offset] = char(file[offset] ^ char(random.bounded(1, 256)));
    return file;
}

} // namespace

// A function whose name ends in _data fills the rows for the test named before that ending, and Qt
// Test runs the test once per row. The types given to addColumn must match those in QFETCH.
class TestCodeSignature : public QObject {
    Q_OBJECT

private slots:
    void judgesEachFile_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("trusted");
        // Only a part of the message is given here; it has to occur somewhere in the verdict's
        // reason.
        QTest::addColumn<QString>("reason");
        // True where osslsigncode must come to the same verdict. It is not told the publisher's
        // name, for instance, so the row with another publisher cannot be compared.
        QTest::addColumn<bool>("crossChecked");

        const auto companion = [](const char *path) {
            return kCompanions + QLatin1Char('/') + QLatin1String(path);
        };
        const auto variant = [&](const char *name) {
            return companion("variants/Kelvra-") + QLatin1String(name) + QStringLiteral(".dll");
        };
        QTest::newRow("signed DLL") << kSignedDll << true << QString() << true;
        QTest::newRow("signed tool EXE") << companion("signed/kelvra_cli.exe") << true << QString() << true;
        QTest::newRow("signed installer EXE")
            << companion("signed/KelvraInstaller.exe") << true << QString() << true;
        QTest::newRow("signed and timestamped") << variant("timestamped") << true << QString() << true;
        // These three rows belong together: an expired certificate is accepted only if a timestamp
        // shows that the signing took place while it was still valid.
        QTest::newRow("expired, timestamped while valid")
            << variant("expired-timestamped") << true << QString() << true;
        QTest::newRow("expired, timestamped after expiry")
            << variant("expired-late-timestamp") << false << "certificate has expired" << true;
        QTest::newRow("expired, no timestamp")
            << variant("expired") << false << "certificate has expired" << true;
        QTest::newRow("byte changed after signing")
            << variant("tampered") << false << "does not match its signature" << true;
        QTest::newRow("unsigned") << variant("unsigned") << false << "not signed" << true;
        QTest::newRow("truncated signature")
            << variant("truncated-signature") << false << "signature cannot be read" << true;
        QTest::newRow("self-signed publisher")
            << variant("self-signed") << false << "self-signed certificate" << true;
        QTest::newRow("other publisher") << variant("other-publisher") << false
                                         << "\"Unrelated Software Publisher\" is not the publisher" << false;
        QTest::newRow("no code-signing usage")
            << variant("no-codesign") << false << "not meant for code signing" << false;
        QTest::newRow("SHA-1 image digest")
            << variant("sha1") << false << "digest algorithm sha1 is not accepted" << false;
        QTest::newRow("data appended after the signature")
            << variant("appended") << false << "certificate table is malformed" << true;
        QTest::newRow("data stuffed into the certificate table")
            << variant("stuffed-signature") << false << "carries data besides the signature" << false;
        QTest::newRow("truncated PE header") << variant("truncated-header") << false << "cut short" << false;
        QTest::newRow("not a PE file") << QStringLiteral(KELVRA_TEST_DATA_DIR "/platform/not-a-program.txt")
                                       << false << "not a PE image" << false;
        QTest::newRow("missing file") << companion("signed/absent.dll") << false << "cannot be read" << false;
    }

    void judgesEachFile() {
        QFETCH(QString, file);
        QFETCH(bool, trusted);
        QFETCH(QString, reason);
        QFETCH(bool, crossChecked);

        const SignatureVerdict verdict = verify(file);
        QCOMPARE(verdict.trusted, trusted);
        // Trusted files need an exact comparison, because a search for an empty text would succeed
        // in whatever reason came back.
        if (trusted)
            QCOMPARE(QString::fromStdString(verdict.reason), QString());
        else
            QVERIFY2(QString::fromStdString(verdict.reason).contains(reason), verdict.reason.c_str());
        // The agreement is checked both ways: osslsigncode has to accept the trusted files and to
        // refuse the others.
        if (crossChecked)
            QCOMPARE(osslsigncodeAccepts(file), trusted);
    }

    void followsThePublisherSettings_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("rootPem");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QString>("reason");

        const QString name = QString::fromUtf8(kelvra::build::publisherName);
        const QString root = QString::fromStdString(pkiText("root.pem"));
        // In the second row the root comes last in the text, so a verifier that read only the
        // first certificate would fail there.
        QTest::newRow("publisher and its root") << name << root << true << QString();
        QTest::newRow("root among other certificates")
            << name << QString::fromStdString(pkiText("tsa.pem")) + root << true << QString();
        QTest::newRow("name in other case") << name.toLower() << root << false << "is not the publisher";
        QTest::newRow("name with a trailing blank")
            << name + QLatin1Char(' ') << root << false << "is not the publisher";
        QTest::newRow("system roots only") << name << QString() << false << "unable to get local issuer";
        QTest::newRow("another certificate as the root")
            << name << QString::fromStdString(pkiText("tsa.pem")) << false << "unable to get local issuer";
        // Half a certificate must be reported as such. Were it skipped silently, the reason would
        // be the missing issuer of the rows above.
        QTest::newRow("damaged root")
            << name << root.left(root.size() / 2) << false << "publisher root cannot be read";
    }

    void followsThePublisherSettings() {
        QFETCH(QString, name);
        QFETCH(QString, rootPem);
        QFETCH(bool, trusted);
        QFETCH(QString, reason);

        // The file is the same intact DLL in each row, so the publisher settings alone decide the
        // verdict.
        const SignatureVerdict verdict = verify(kSignedDll, {name.toStdString(), rootPem.toStdString()});
        QCOMPARE(verdict.trusted, trusted);
        QVERIFY2(QString::fromStdString(verdict.reason).contains(reason), verdict.reason.c_str());
    }

    // A file is looked at from its first bytes, and only a signed image's bytes are hashed, in pieces:
    // a large file costs no more memory than a small one. (Sparse files: the zeros take no disk.)
    // The certificate table is read whole, so its size is bounded before it is read: a table that
    // claims a gigabyte is refused at once, like one just over the bound.
    void largeFilesAreJudgedInBoundedMemory_data() {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<qint64>("zeros"); // appended to start
        QTest::addColumn<QString>("reason");
        const qint64 gibibyte = qint64(1) << 30;
        QTest::newRow("1 GiB that is not a PE image") << QByteArray("not a program") << gibibyte << "not a PE image";
        QTest::newRow("signed DLL followed by 1 GiB")
            << contentOf(kSignedDll) << gibibyte << "certificate table is malformed";
        // The first size is 1,048,584 bytes, the smallest multiple of 8 above 1 MiB, so the table
        // keeps its usual alignment and exceeds the bound as narrowly as it can.
        for (const qint64 size : {(qint64(1) << 20) + 8, gibibyte}) {
            const auto [start, zeros] = withCertificateTableOf(contentOf(kSignedDll), size);
            QTest::addRow("signed DLL whose certificate table takes %lld bytes", size)
                << start << zeros << "certificate table is larger than 1 MiB";
        }
    }

    void largeFilesAreJudgedInBoundedMemory() {
        QFETCH(QByteArray, start);
        QFETCH(qint64, zeros);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("large.dll"));
        writeFile(path, start);
        // The zeros are added by resizing, so the test never holds them in its own memory, where
        // they would blur the measurement.
        QVERIFY(QFile::resize(path, start.size() + zeros));

        // Made before the measurement starts, so that setting up the verifier does not count as
        // growth.
        const auto verifier = createCodeSignatureVerifier(testPublisher());
        const qint64 before = statusKiB("VmRSS");
        resetPeakMemory();
        const SignatureVerdict verdict = verifier->verify(path.toStdString());
        // The peak since the reset, less the resident size before it: 40,000 KiB before and a peak
        // of 45,000 give 5,000. The limit below is 32,768 KiB, while reading a gibibyte whole
        // would add about 1,048,576.
        const qint64 growthKiB = statusKiB("VmHWM") - before;
        QVERIFY(!verdict.trusted);
        QVERIFY2(QString::fromStdString(verdict.reason).contains(reason), verdict.reason.c_str());
        QVERIFY2(growthKiB < 32 * 1024, qPrintable(QStringLiteral("peak grew by %1 KiB").arg(growthKiB)));
    }

    // Header bytes steer the parser through offsets taken from the file itself: a changed byte must be
    // refused, never read out of bounds and never accepted. Every byte is tried, with a random change.
    void changedHeaderBytesNeverVerify() {
        const QByteArray original = contentOf(kSignedDll);
        const auto verifier = createCodeSignatureVerifier(testPublisher());
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("changed.dll"));
        // The fixed seed makes the changes the same in each run. A byte's change depends on the
        // draws before it, so a failure is repeated by running the whole test, not by starting at
        // the reported offset.
        QRandomGenerator random(20240611);
        for (const Range &range : layoutOf(original).headers) {
            for (qsizetype offset = range.begin; offset < range.end; ++offset) {
                // Each round starts from the original bytes, so exactly one byte differs and the
                // changes do not add up.
                writeFile(path, withChangedByte(original, offset, random));
                const SignatureVerdict verdict = verifier->verify(path.toStdString());
                QVERIFY2(!verdict.trusted, qPrintable(QStringLiteral("accepted a change at %1").arg(offset)));
                QVERIFY(!verdict.reason.empty());
            }
        }
    }

    // Inside the signature a few bytes are covered by no signature (version numbers, algorithm
    // parameters), so a change there may leave it valid; then the independent checker must agree.
    void changedSignatureBytesNeverFoolUs() {
        const QByteArray original = contentOf(kSignedDll);
        const Range signature = layoutOf(original).signature;
        const auto verifier = createCodeSignatureVerifier(testPublisher());
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("changed.dll"));
        QRandomGenerator random(20240612);
        for (qsizetype offset = signature.begin; offset < signature.end; ++offset) {
            // The length and type fields in front of the signature are not touched here; the
            // header test covers them.
            writeFile(path, withChangedByte(original, offset, random));
            const SignatureVerdict verdict = verifier->verify(path.toStdString());
            // osslsigncode is started only for accepted changes. A change that the verifier
            // refuses passes the test even if osslsigncode would accept it: being stricter is
            // allowed, being laxer is not.
            if (verdict.trusted)
                QVERIFY2(osslsigncodeAccepts(path),
                         qPrintable(QStringLiteral("accepted a change at %1").arg(offset)));
            else
                QVERIFY(!verdict.reason.empty());
        }
    }
};

// Runs with a QCoreApplication, so no display is needed. The .moc include must follow the class,
// as Q_OBJECT is used in a .cpp file.
QTEST_GUILESS_MAIN(TestCodeSignature)
#include "test_codesignature.moc"
