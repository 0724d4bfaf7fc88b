/*
 * Runs the self-update end to end against an HTTPS server on this machine, and tests its parsers
 * for body charsets, manifests and version records on their own. checksForUpdates() takes one
 * UpdateCase per row, lays out the server's folder and the player's folder, lets one AutoUpdater
 * run to its end and compares everything it left behind; the later tests cover what one such run
 * cannot show, such as a full disk or a repeated check. The servers start once and are shared, so
 * a test serves from a folder of its own and filters the request log by that folder's name.
 * Process starts and the exit go to a recorder in the global platform services, which has to be in
 * place before an updater that may start an installer.
 */
#include "autoupdate/autoupdater.h"
#include "autoupdate/launcherpackageguide.h"
#include "autoupdate/manifest.h"
#include "autoupdate/versionrecord.h"
#include "await.h"
#include "localupdateserver.h"
#include "platform/processstarter.h"
#include "platform/services.h"
#include "smalldisk.h"
#include "stderrcapture.h"
#include "store/settingsstore.h"
#include "testhome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>

using kelvra::AutoUpdater;
using kelvra::AutoUpdaterState;
using kelvra::store::SettingsStore;
using kelvra::test::await;

namespace {

// These names serve as file names on the server, as file names in the support directory and as
// parts of the expected error texts.
const QString kDll = QStringLiteral("Kelvra.dll");
const QString kCli = QStringLiteral("kelvra_cli.exe");
const QString kInstaller = QStringLiteral("KelvraInstaller.exe");
// Keys of the version records in the settings store. The error about a damaged record quotes its
// key, which is how the tests tell which of the two was read first.
const QString kDllRecord = QStringLiteral("installedDLLVersion");
const QString kCliRecord = QStringLiteral("installedCLIVersion");

/// Records the process starts and the exit that the self-update asks for, instead of doing them.
class RecordingProcessStarter : public kelvra::platform::ProcessStarter {
public:
    explicit RecordingProcessStarter(QString supportDirectory)
        : m_supportDirectory(std::move(supportDirectory)) {}

    // Cuts the support directory from the program's path, so that the expected calls do not depend
    // on where the test's home lies: "<folder>/KelvraInstaller.exe" without arguments is recorded
    // as "start KelvraInstaller.exe ()". The extra 1 skips the separator. A program outside the
    // folder keeps its full path and so differs from the expected text.
    qint64 startDetached(const QString &program, const QStringList &arguments) override {
        const QString name = program.startsWith(m_supportDirectory + QDir::separator())
                                 ? program.mid(m_supportDirectory.size() + 1)
                                 : program;
        calls << QStringLiteral("start %1 (%2)").arg(name, arguments.join(QLatin1Char(' ')));
        return 0;
    }
    // Returns to the caller, so the test process lives on after the updater has asked for its end.
    // "exit 0" in the list is the sign the tests wait for when an installer is to be started.
    void exitLauncher(int exitCode) override { calls << QStringLiteral("exit %1").arg(exitCode); }

    QStringList calls;

private:
    QString m_supportDirectory;
};

/// What the update server holds under a component's name. Signed installers name version 3.0 in their
/// version resource, except those of the versions named here (product version, then file version).
enum class Served {
    // No file is copied into the served folder, so a request for it is answered 404.
    Nothing,
    Signed,
    Unsigned,
    OtherPublisher,
    SelfSigned,
    Tampered,
    Installer2,             ///< 2.0, 2.0: the installer of the launcher that runs the tests
    Installer31,            ///< 3.1, 3.1
    Installer4,             ///< 4.0, 4.0
    InstallerProduct2File3, ///< 2.0, 3.0
    InstallerWithoutVersion,
};

/// What lies under a component's name in the application support directory after the check.
enum class Kept { Old, New, Absent };

using Delivery = kelvra::platform::LauncherDelivery;
using Records = QMap<QString, QString>;
using States = QList<AutoUpdaterState>;

/// One check against the local update server: what the server and the store hold before it, and
/// what the check must announce, request, report, record and leave in the folder.
struct UpdateCase {
    // Held as bytes, because some rows need manifests that are invalid in the charset they are
    // sent with. The rows use designated initializers, which C++ accepts only in the order of
    // declaration: a new field has to be placed where the rows can name it in sequence.
    QByteArray manifest;
    QString directives; ///< path segments between the case's folder and the file names
    // Written to the store before the check. A key left out means no record, which counts as
    // version 0, as on a first start.
    Records stored;
    Served dll = Served::Signed;
    Served cli = Served::Signed;
    Served installer = Served::Signed;
    // When false, the updater gets an empty callback, and the expected states are compared with
    // its signals alone.
    bool withCallback = true;
    // Sends the updater to the server with the self-made certificate. The handshake fails before
    // any request is made, so such a row expects an empty request list.
    bool wrongCertificate = false;
    bool holdCli = false;    ///< the tool's request waits until the test has looked at the DLL
    bool quickStall = false; ///< requests fail after 1 s without bytes instead of 30 s
    /// How this platform delivers a newer launcher; the rows of the installer are the Windows way.
    Delivery delivery = Delivery::Installer;

    // The states that follow the initial CheckingForUpdates, which the constructor sets without
    // announcing it. The last one is also the state the updater must be in at the end.
    States announced;
    // File names only, in order of arrival, with one entry for each hop of a redirect. A file that
    // is missing here must not have been requested.
    QStringList requests;
    QString error;   ///< part of the one reported error; empty when the check must succeed
    QString refused; ///< the file whose signature the check must refuse, with the verifier's reason
    QString reason;  ///< the failure reason the updater keeps for the player; empty unless it failed
    qint64 requiredLauncher = 0;
    // Compared key by key with the store after the check; a key left out here must have no record
    // there.
    Records records;
    // Old is the default because every case starts with earlier copies of both components in the
    // folder; the installer starts out absent.
    Kept dllFile = Kept::Old;
    Kept cliFile = Kept::Old;
    Kept installerFile = Kept::Absent;
    QStringList processCalls;
};

// Maps a variant to a file among the test companions. Only Signed and Unsigned look at the name;
// the others lead to one fixed file, whichever name it is then served under. The templates are
// filled in two steps: arg(companions) replaces %1, and the later arg() replaces the %2 that is
// left, so Tampered gives "<companions>/variants/Kelvra-tampered.dll".
QString fixture(const QString &name, Served served) {
    const QString companions = QStringLiteral(KELVRA_COMPANIONS_DIR);
    const QString variant = QStringLiteral("%1/variants/Kelvra-%2.dll").arg(companions);
    const QString installer = QStringLiteral("%1/installers/KelvraInstaller-%2.exe").arg(companions);
    switch (served) {
    case Served::Nothing:
        return {};
    case Served::Signed:
        return companions + "/signed/" + name;
    case Served::Unsigned:
        return companions + "/unsigned/" + name;
    case Served::OtherPublisher:
        return variant.arg("other-publisher");
    case Served::SelfSigned:
        return variant.arg("self-signed");
    case Served::Tampered:
        return variant.arg("tampered");
    case Served::Installer2:
        return installer.arg("2.0");
    case Served::Installer31:
        return installer.arg("3.1");
    case Served::Installer4:
        return installer.arg("4.0");
    case Served::InstallerProduct2File3:
        return installer.arg("product-2.0-file-3.0");
    case Served::InstallerWithoutVersion:
        return installer.arg("noversion");
    }
    // Reached only with a value outside the enumeration. The switch has no default, so a compiler
    // can warn about a new enumerator that lacks a case.
    return {};
}

// A file that cannot be opened reads as empty, so comparing it with non-empty expected content
// fails without a separate check for its existence.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces what the file held, which lets a test change versions.json between two checks. The
// check macros return from this helper alone: a failure marks the test as failed, but the caller
// goes on with its next statement.
void writeFile(const QString &path, const QByteArray &content) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(content), content.size());
}

QByteArray fixtureData(const QString &name) {
    return readFile(QStringLiteral(KELVRA_TEST_DATA_DIR "/") + name);
}

// Carries the component's name, so that the DLL's and the tool's old files differ from each other
// and a mix-up between them would show in the comparison.
QByteArray oldContent(const QString &name) {
    return "the previously installed " + name.toUtf8();
}

// Keeps what follows the last slash, which removes the case's folder and the directives:
// "/case7/_status/404/versions.json" becomes "versions.json". The expected lists can then be
// written without knowing the case's number.
QStringList fileNames(const QStringList &paths) {
    QStringList names;
    for (const QString &path : paths)
        names << path.section(QLatin1Char('/'), -1);
    return names;
}

// Counts only lines that start with the updater's error prefix, so other output on stderr does not
// disturb the tests. An error whose text spans several lines is represented by its first line.
QStringList reportedErrors(const QString &stderrText) {
    QStringList errors;
    for (const QString &line : stderrText.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("Unhandled error")))
            errors << line;
    }
    return errors;
}

// Manifests used by many rows.
const QByteArray kManifest = R"({"launcher": 2, "CLI": 4, "DLL": 6})";
/// Records older than kManifest's versions, and records equal to them.
const Records kOlderRecords{{kCliRecord, "3"}, {kDllRecord, "5"}};
// A component is installed when the manifest's number is greater than its record, so these records
// leave nothing to do for kManifest, whereas 3 < 4 and 5 < 6 in the older ones make both
// components due.
const Records kCurrentRecords{{kCliRecord, "4"}, {kDllRecord, "6"}};

} // namespace

// Lets Qt store an UpdateCase in a QVariant, which the test's data column and QFETCH need. The
// macro specializes a Qt template and therefore stands outside any namespace.
Q_DECLARE_METATYPE(UpdateCase)

class TestAutoUpdate : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once, before the first test function. Starting the servers is slow
    // compared with one check, and the tests can share them because each works in a folder of its
    // own.
    void initTestCase() {
        const QString pki = QStringLiteral(KELVRA_TEST_PKI_DIR);
        m_server = std::make_unique<kelvra::test::LocalUpdateServer>(pki + "/tls.pem", pki + "/tls.key");
        // A server for 127.0.0.1 whose certificate no trusted root issued.
        QVERIFY(m_foreignPki.isValid());
        const QString certificate = m_foreignPki.filePath("tls.pem");
        const QString key = m_foreignPki.filePath("tls.key");
        QCOMPARE(QProcess::execute(QStringLiteral(KELVRA_OPENSSL),
                                   {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                                    "-nodes", "-subj", "/CN=127.0.0.1", "-addext",
                                    "subjectAltName=IP:127.0.0.1,DNS:localhost", "-addext",
                                    "extendedKeyUsage=serverAuth", "-days", "30", "-keyout", key, "-out",
                                    certificate}),
                 0);
        m_foreignServer = std::make_unique<kelvra::test::LocalUpdateServer>(certificate, key);
    }

    // Ends both servers while the folder with the second one's certificate still exists:
    // m_foreignPki is declared after the servers and would otherwise be destroyed before them.
    void cleanupTestCase() {
        m_foreignServer.reset();
        m_server.reset();
    }

    void decodesByCharset_data() {
        // Tells a missing header from an empty one. Without a header the body is read as Latin-1;
        // an empty header is one that cannot be parsed, and so an error.
        QTest::addColumn<bool>("hasHeader");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");

        // The same bytes have two readings that show which charset was chosen: C3 A9 is the single
        // character U+00E9 in UTF-8, but the two characters U+00C3 and U+00A9 in Latin-1.
        const QByteArray utf8 = "caf\xC3\xA9";
        const QString asUtf8 = QStringLiteral("caf\u00E9");
        const QString asLatin1 = QStringLiteral("caf\u00C3\u00A9");
        const auto row = [](const char *tag, const QByteArray &type, const QByteArray &body,
                            const QString &text, const QString &error = {}) {
            QTest::newRow(tag) << true << type << body << text << error;
        };

        QTest::newRow("no header: Latin-1") << false << QByteArray() << utf8 << asLatin1 << QString();
        row("no charset: Latin-1", "application/json", utf8, asLatin1);
        row("trailing semicolon: Latin-1", "application/json;", utf8, asLatin1);
        row("utf-8", "application/json; charset=utf-8", utf8, asUtf8);
        row("UTF-8 without blanks", "application/json;charset=UTF-8", utf8, asUtf8);
        row("quoted", "application/json; charset=\"utf-8\"", utf8, asUtf8);
        // Inside a quoted value a backslash makes the next character literal, so utf\-8 names
        // utf-8. A parser that kept the backslash would see an unknown charset and fall back to
        // Latin-1.
        row("quoted pair", "application/json; charset=\"utf\\-8\"", utf8, asUtf8);
        row("letter case of names", "Application/JSON; CharSet=Utf-8", utf8, asUtf8);
        row("alias csUTF8", "text/plain; charset=csUTF8", utf8, asUtf8);
        row("charset after another parameter", "application/json; q=1; charset=utf-8", utf8, asUtf8);
        // Had the second parameter won, the text would have five characters instead of four.
        row("first charset counts", "application/json; charset=utf-8; charset=latin1", utf8, asUtf8);
        row("blanks around the separator", "application/json \t; \tcharset=utf-8 ", utf8, asUtf8);
        row("ISO-8859-1", "application/json; charset=ISO-8859-1", utf8, asLatin1);
        row("alias latin1", "application/json; charset=latin1", utf8, asLatin1);
        row("alias IBM819", "application/json; charset=ibm819", utf8, asLatin1);
        row("registered name with colon", "application/json; charset=\"ISO_8859-1:1987\"", utf8, asLatin1);
        // Latin-1 maps each byte to the code point of the same value, so 80 becomes U+0080 and 9F
        // becomes U+009F. Many decoders treat Latin-1 as windows-1252 and would give other
        // characters here.
        row("Latin-1 keeps C1 bytes", "application/json; charset=l1", "\x80\x9F",
            QStringLiteral("\u0080\u009F"));
        row("US-ASCII", "application/json; charset=us-ascii", "{}", QStringLiteral("{}"));
        row("alias ANSI_X3.4-1968", "application/json; charset=ANSI_X3.4-1968", "{}", QStringLiteral("{}"));
        // A charset that is not known is no error: the body is read as Latin-1, in which any byte
        // sequence is valid.
        row("unknown charset: Latin-1", "application/json; charset=utf-16", utf8, asLatin1);
        // In windows-1252 the byte 80 is the euro sign. The expected U+0080 shows that the named
        // charset was not applied.
        row("windows-1252 is unknown: Latin-1", "application/json; charset=windows-1252", "\x80",
            QStringLiteral("\u0080"));
        // In this and the following rows the last column holds a part of the expected message; an
        // empty one, as above, means that decoding must succeed.
        row("US-ASCII refuses high bytes", "application/json; charset=us-ascii", utf8, {}, "US-ASCII");
        row("alias iso646-us refuses high bytes", "application/json; charset=iso646-us", "\xE9", {},
            "US-ASCII");
        row("UTF-8 refuses Latin-1 bytes", "application/json; charset=utf-8", "caf\xE9", {}, "UTF-8");
        // C3 announces one more byte, and the body ends before it. A lenient decoder would put a
        // replacement character there instead of refusing.
        row("UTF-8 refuses a cut sequence", "application/json; charset=utf-8", "caf\xC3", {}, "UTF-8");
        // C0 AF carries the bits of 2F, a slash, which fits in one byte. UTF-8 allows only the
        // shortest form.
        row("UTF-8 refuses an overlong form", "application/json; charset=utf-8", "\xC0\xAF", {}, "UTF-8");
        // ED A0 80 works out as D800, half of a UTF-16 surrogate pair, which is not a character of
        // its own and has no valid UTF-8 form.
        row("UTF-8 refuses a surrogate", "application/json; charset=utf-8", "\xED\xA0\x80", {}, "UTF-8");
        // From here on the header is present but malformed. The body {} would be readable in any
        // of the charsets, so the error can only come from the header.
        row("empty header", "", "{}", {}, "cannot be parsed");
        row("no subtype", "application", "{}", {}, "cannot be parsed");
        row("blank instead of slash", "application json", "{}", {}, "cannot be parsed");
        row("parameter without value", "application/json; charset", "{}", {}, "cannot be parsed");
        row("empty value", "application/json; charset=", "{}", {}, "cannot be parsed");
        row("unclosed quote", "application/json; charset=\"utf-8", "{}", {}, "cannot be parsed");
        row("blank inside a value", "application/json; charset=utf 8", "{}", {}, "cannot be parsed");
        row("two media types", "application/json, text/plain", "{}", {}, "cannot be parsed");
    }

    void decodesByCharset() {
        QFETCH(bool, hasHeader);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        QFETCH(QString, error);
        // Keeps an empty header distinct from none: an optional that holds an empty byte array
        // still has a value.
        const std::optional<QByteArray> header = hasHeader ? std::optional(contentType) : std::nullopt;
        if (error.isEmpty()) {
            QCOMPARE(kelvra::autoupdate::decodeBody(body, header), text);
        } else {
            // The handler takes ManifestError alone, so decoding that fails with another type of
            // exception does not pass as the expected refusal.
            try {
                kelvra::autoupdate::decodeBody(body, header);
                QFAIL("decoding succeeded");
            } catch (const kelvra::autoupdate::ManifestError &e) {
                QVERIFY2(QString::fromUtf8(e.what()).contains(error), e.what());
            }
        }
    }

    void readsManifestVersions_data() {
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<qint64>("version");
        QTest::addColumn<QString>("error");

        const auto row = [](const char *tag, const QByteArray &manifest, qint64 version,
                            const QString &error = {}) {
            QTest::newRow(tag) << manifest << version << error;
        };
        row("integer", R"({"launcher": 3, "other": "x"})", 3);
        row("negative", R"({"launcher": -1})", -1);
        // The largest qint64, 2^63 - 1, has no exact double; the nearest one is 2^63, which is out
        // of range. The row passes only if integers are read without a detour through a double.
        row("largest", R"({"launcher": 9223372036854775807})", 9223372036854775807);
        row("smallest", R"({"launcher": -9223372036854775808})", std::numeric_limits<qint64>::min());
        // 2^63, one more than a qint64 holds. It must be refused rather than wrap round to a
        // negative version.
        row("too large", R"({"launcher": 9223372036854775808})", 0, "out of range");
        row("whole number with a point", R"({"launcher": 3.0})", 3);
        row("whole number with an exponent", R"({"launcher": 3e0})", 3);
        // 25e-1 is 2.5. An exponent is judged by the value it yields, so 3e0 above passes and this
        // does not.
        row("exponent leaving a fraction", R"({"launcher": 25e-1})", 0, "not a whole number");
        row("large exponent", R"({"launcher": 3E+2})", 300);
        // Negative zero is a whole number and reads as plain 0.
        row("negative zero", R"({"launcher": -0.0})", 0);
        row("fraction", R"({"launcher": 2.5})", 0, "\"launcher\" is not a whole number");
        // The value is exactly 2^63, which a double can hold but a qint64 cannot. Its negative in
        // the next row is the smallest qint64 and is accepted, so the two ends of the range need
        // different comparisons.
        row("2^63 as a double", R"({"launcher": 9.223372036854775808e18})", 0, "out of range");
        row("-2^63 as a double", R"({"launcher": -9.223372036854775808e18})",
            std::numeric_limits<qint64>::min());
        // The largest double is about 1.8e308, so 1e400 has no finite value. It counts as no
        // number, which is a different message from the one for a number that is out of range.
        row("beyond a double", R"({"launcher": 1e400})", 0, "\"launcher\" is not a number");
        row("beyond a double, negative", R"({"launcher": -1e400})", 0, "\"launcher\" is not a number");
        // An overflowing number matters only where a version is asked for. In a member that is not
        // read it must not spoil the rest of the manifest.
        row("beyond a double elsewhere", R"({"launcher": 3, "other": [1e400, {"x": -1e999}]})", 3);
        row("string", R"({"launcher": "3"})", 0, "\"launcher\" is not a number but a JSON string");
        row("null", R"({"launcher": null})", 0, "is not a number but a JSON null");
        // Only the type is named: the value came from the server and may be of any size.
        row("deep array", "{\"launcher\": " + QByteArray(60, '[') + QByteArray(60, ']') + "}", 0,
            "\"launcher\" is not a number but a JSON array");
        row("name is case-sensitive", R"({"Launcher": 3})", 0, "has no \"launcher\"");
        row("array", "[3]", 0, "not a JSON object but a JSON array");
        row("number", "3", 0, "not a JSON object but a JSON number");
        // Positions are counted from 1: the very first character, the l, is already no JSON.
        row("not JSON", "launcher=3", 0, "is not JSON: it cannot be read at byte 1");
        row("cut short", R"({"launcher": 3)", 0, "is not JSON");
        // These two rows mark the depth limit from both sides. With 65 levels the parser refuses
        // the text; with 64 it reads it, and the error comes later, from the launcher's version
        // being an array.
        row("65 levels", fixtureData("json/nested-65.json"), 0, "nested deeper than 64");
        row("64 levels", fixtureData("json/nested-64.json"), 0, "is not a number but a JSON array");
    }

    void readsManifestVersions() {
        QFETCH(QByteArray, manifest);
        QFETCH(qint64, version);
        QFETCH(QString, error);
        // One body serves both kinds of rows. For a row that expects an error, version() has to
        // throw; if it returns, either the comparison with 0 or the check after it fails. For a
        // row that expects a version, the handler fails because its error text is empty.
        try {
            const auto parsed = kelvra::autoupdate::Manifest::parse(manifest, QByteArray("application/json"));
            QCOMPARE(parsed.version("launcher"), version);
            QVERIFY2(error.isEmpty(), "the manifest was accepted");
        } catch (const std::exception &e) {
            QVERIFY2(!error.isEmpty() && QString::fromUtf8(e.what()).contains(error), e.what());
            // Keeps server-sent values out of the messages. The row with the deep array sends 120
            // brackets, so a message that repeated them could not stay below 120 characters.
            QVERIFY2(std::strlen(e.what()) < 120, e.what());
        }
    }

    void readsVersionRecords_data() {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("version");
        QTest::addColumn<bool>("valid");

        // No record is the normal state before the first installation and reads as 0. A record
        // that exists but is empty, further down, is damaged.
        QTest::newRow("absent") << false << QString() << qint64(0) << true;
        QTest::newRow("6") << true << QStringLiteral("6") << qint64(6) << true;
        QTest::newRow("0") << true << QStringLiteral("0") << qint64(0) << true;
        QTest::newRow("-3") << true << QStringLiteral("-3") << qint64(-3) << true;
        // Leading zeros are accepted when reading. A plus sign, blanks and a fraction are not,
        // although common number parsers let some of them pass.
        QTest::newRow("leading zeros") << true << QStringLiteral("007") << qint64(7) << true;
        QTest::newRow("empty") << true << QString() << qint64(0) << false;
        QTest::newRow("letters") << true << QStringLiteral("abc") << qint64(0) << false;
        QTest::newRow("digits then letters") << true << QStringLiteral("12abc") << qint64(0) << false;
        QTest::newRow("fraction") << true << QStringLiteral("6.0") << qint64(0) << false;
        QTest::newRow("plus sign") << true << QStringLiteral("+6") << qint64(0) << false;
        QTest::newRow("leading blank") << true << QStringLiteral(" 6") << qint64(0) << false;
        QTest::newRow("trailing blank") << true << QStringLiteral("6 ") << qint64(0) << false;
        QTest::newRow("hexadecimal") << true << QStringLiteral("0x10") << qint64(0) << false;
        // Arabic-Indic digits for 1 and 2. Unicode classifies them as digits, so a check by
        // character class would accept them; a record may hold only the digits 0 to 9.
        QTest::newRow("other digits") << true << QStringLiteral("\u0661\u0662") << qint64(0) << false;
        QTest::newRow("too large") << true << QStringLiteral("9223372036854775808") << qint64(0) << false;
    }

    void readsVersionRecords() {
        QFETCH(bool, present);
        QFETCH(QString, text);
        QFETCH(qint64, version);
        QFETCH(bool, valid);
        const std::optional<QString> stored = present ? std::optional(text) : std::nullopt;
        try {
            QCOMPARE(kelvra::autoupdate::parseVersionRecord(kCliRecord, stored), version);
            QVERIFY2(valid, "the record was accepted");
        } catch (const kelvra::autoupdate::VersionRecordError &e) {
            QVERIFY2(!valid, e.what());
            // The message has to name the record, since the two records share one parser.
            QVERIFY(QString::fromUtf8(e.what()).contains(kCliRecord));
        }
        // What the updater writes it must be able to read back. The text is made from the number,
        // so "007" makes the trip as 7.
        if (valid)
            QCOMPARE(kelvra::autoupdate::parseVersionRecord(kCliRecord,
                                                            kelvra::autoupdate::versionRecordText(version)),
                     version);
    }

    // The running launcher is version 2. A manifest that names 2 or less leads on to the
    // components, and one that names 3 or more ends in LauncherUpdateRequired. Fields a row leaves
    // out keep the defaults of UpdateCase: everything on the server is signed, both old components
    // stay, no installer is left and no process is started.
    void checksForUpdates_data() {
        QTest::addColumn<UpdateCase>("update");
        const auto row = [](const char *tag, UpdateCase update) { QTest::newRow(tag) << update; };
        using S = AutoUpdaterState;

        row("launcher current, components current", {.manifest = kManifest,
                                                     .stored = kCurrentRecords,
                                                     .announced = {S::Done},
                                                     .requests = {"versions.json"},
                                                     .records = kCurrentRecords});
        // "not read" is no valid record, so reading it would end the check with the error about
        // damaged records. That the check succeeds shows that it ends at the newer launcher
        // without looking at the components.
        row("launcher newer: installer started, no record read",
            {.manifest = R"({"launcher": 3})",
             .stored = {{kCliRecord, "not read"}, {kDllRecord, "not read"}},
             .announced = {S::LauncherUpdateRequired},
             .requests = {"versions.json", kInstaller},
             .requiredLauncher = 3,
             .records = {{kCliRecord, "not read"}, {kDllRecord, "not read"}},
             .installerFile = Kept::New,
             .processCalls = {"start KelvraInstaller.exe ()", "exit 0"}});
        // The installer is on the server here too, so the single request shows that it was not
        // asked for. The check rests in LauncherUpdateRequired, with 7 as the version to tell the
        // player.
        row("launcher newer where it comes from the package: nothing downloaded or started",
            {.manifest = R"({"launcher": 7, "CLI": 4, "DLL": 6})",
             .stored = {{kCliRecord, "not read"}, {kDllRecord, "not read"}},
             .delivery = Delivery::Package,
             .announced = {S::LauncherUpdateRequired},
             .requests = {"versions.json"},
             .requiredLauncher = 7,
             .records = {{kCliRecord, "not read"}, {kDllRecord, "not read"}}});
        // The way a launcher is delivered matters only when a newer one exists. The tool is at 4
        // already, and the DLL goes from 5 to 6, so only the DLL is requested.
        row("launcher current where it comes from the package: components as usual",
            {.manifest = R"({"launcher": 2, "CLI": 4, "DLL": 6})",
             .stored = {{kCliRecord, "4"}, {kDllRecord, "5"}},
             .delivery = Delivery::Package,
             .announced = {S::UpdateInProgress, S::Done},
             .requests = {"versions.json", kDll},
             .records = kCurrentRecords,
             .dllFile = Kept::New});
        // The expected console error is not written here: with .refused set, checksForUpdates()
        // builds it from the verifier's own reason.
        row("launcher newer, unsigned installer: not started",
            {.manifest = R"({"launcher": 3, "CLI": 4, "DLL": 6})",
             .installer = Served::Unsigned,
             .announced = {S::LauncherUpdateRequired, S::FailedToCheckForUpdates},
             .requests = {"versions.json", kInstaller},
             .refused = kInstaller,
             .reason = "KelvraInstaller.exe from the update server is not signed by the update publisher.",
             .requiredLauncher = 3});
        // The installer's product version must be one of the announced launcher: any other would put a
        // launcher in place that finds the same announcement and downloads the same installer again.
        // Refused, it is not left under its name.
        row("launcher newer, installer of a later build of that version: started",
            {.manifest = R"({"launcher": 3})",
             .installer = Served::Installer31,
             .announced = {S::LauncherUpdateRequired},
             .requests = {"versions.json", kInstaller},
             .requiredLauncher = 3,
             .installerFile = Kept::New,
             .processCalls = {"start KelvraInstaller.exe ()", "exit 0"}});
        // Builds a row in which the signature is good but the version is not the announced one.
        // The offered version is passed as the message prints it, "2.0", and the announced one as
        // the manifest has it, "3", from which the required launcher is derived as well.
        const auto otherInstaller = [](Served installer, const char *manifest, const char *offered,
                                       const char *announced) {
            return UpdateCase{
                .manifest = manifest,
                .installer = installer,
                .announced = {S::LauncherUpdateRequired, S::FailedToCheckForUpdates},
                .requests = {"versions.json", kInstaller},
                .error =
                    QStringLiteral("KelvraInstaller.exe from the update server is the installer of version "
                                   "%1, not of version %2 that the list of versions announces; it was "
                                   "not started")
                        .arg(offered, announced),
                .reason = QStringLiteral("The update server offers the installer of version %1, not of "
                                         "version %2. Try again later.")
                              .arg(offered, announced),
                .requiredLauncher = QByteArray(announced).toLongLong()};
        };
        row("launcher 3, installer of the running launcher's 2.0: not started",
            otherInstaller(Served::Installer2, R"({"launcher": 3})", "2.0", "3"));
        row("launcher 3, installer of 4.0: not started",
            otherInstaller(Served::Installer4, R"({"launcher": 3})", "4.0", "3"));
        // The ordinary signed installer is version 3.0, which is right for the rows that announce
        // 3. Announced as 4 it is refused, although newer than the running launcher: the announced
        // version counts, not whether the installer would be a step forward.
        row("launcher 4, installer of 3.0: not started",
            otherInstaller(Served::Signed, R"({"launcher": 4})", "3.0", "4"));
        // The file version 3.0 would match. The product version 2.0 decides, and is also the one
        // named in the message.
        row("launcher 3, installer whose product is 2.0 and file 3.0: not started",
            otherInstaller(Served::InstallerProduct2File3, R"({"launcher": 3})", "2.0", "3"));
        row("launcher 3, installer without a version resource: not started",
            {.manifest = R"({"launcher": 3})",
             .installer = Served::InstallerWithoutVersion,
             .announced = {S::LauncherUpdateRequired, S::FailedToCheckForUpdates},
             .requests = {"versions.json", kInstaller},
             .error =
                 "KelvraInstaller.exe from the update server names no version, so it is not the installer "
                 "of version 3 that the list of versions announces; it was not started",
             .reason = "The update server offers an installer that names no version, not that of version 3. "
                       "Try again later.",
             .requiredLauncher = 3});
        // The announced states match those of a refused installer. The difference lies in the text
        // the player gets, which names the answer 404.
        row("launcher newer, no installer on the server",
            {.manifest = R"({"launcher": 3})",
             .installer = Served::Nothing,
             .announced = {S::LauncherUpdateRequired, S::FailedToCheckForUpdates},
             .requests = {"versions.json", kInstaller},
             .error = "The update server answered 404 for KelvraInstaller.exe",
             .reason = "The update server did not provide KelvraInstaller.exe (answer 404).",
             .requiredLauncher = 3});
        // There are no records, so both components count as 0, and 0 is not newer than 0. No
        // record may be created either, as the row expects none.
        row("first start with versions 0: done at once",
            {.manifest = R"({"launcher": 2, "CLI": 0, "DLL": 0})",
             .announced = {S::Done},
             .requests = {"versions.json"}});
        // Missing records count as 0, so both 6 and 4 are newer. The old files the test puts in
        // the folder do not prevent this: the records decide what is installed, not the files.
        row("first start: both installed", {.manifest = kManifest,
                                            .announced = {S::UpdateInProgress, S::Done},
                                            .requests = {"versions.json", kDll, kCli},
                                            .records = kCurrentRecords,
                                            .dllFile = Kept::New,
                                            .cliFile = Kept::New});
        row("both newer: the DLL is in place and recorded before the tool is requested",
            {.manifest = kManifest,
             .stored = kOlderRecords,
             .holdCli = true,
             .announced = {S::UpdateInProgress, S::Done},
             .requests = {"versions.json", kDll, kCli},
             .records = kCurrentRecords,
             .dllFile = Kept::New,
             .cliFile = Kept::New});
        row("only the tool newer", {.manifest = kManifest,
                                    .stored = {{kCliRecord, "3"}, {kDllRecord, "6"}},
                                    .announced = {S::UpdateInProgress, S::Done},
                                    .requests = {"versions.json", kCli},
                                    .records = kCurrentRecords,
                                    .cliFile = Kept::New});
        // The manifest says 7 here and 6 in most other rows, which shows that the record takes the
        // manifest's number.
        row("only the DLL newer, to 7", {.manifest = R"({"launcher": 2, "CLI": 4, "DLL": 7})",
                                         .stored = kCurrentRecords,
                                         .announced = {S::UpdateInProgress, S::Done},
                                         .requests = {"versions.json", kDll},
                                         .records = {{kCliRecord, "4"}, {kDllRecord, "7"}},
                                         .dllFile = Kept::New});
        // CLI 2 and DLL 2 are lower than the recorded 4 and 6. Only greater versions are
        // installed, so a server that falls back to an older list does not cause a downgrade; the
        // same holds for the launcher, 1 against 2.
        row("older versions on the server are not installed",
            {.manifest = R"({"launcher": 1, "CLI": 2, "DLL": 2})",
             .stored = kCurrentRecords,
             .announced = {S::Done},
             .requests = {"versions.json"},
             .records = kCurrentRecords});
        row("no callback", {.manifest = kManifest,
                            .stored = kOlderRecords,
                            .withCallback = false,
                            .announced = {S::UpdateInProgress, S::Done},
                            .requests = {"versions.json", kDll, kCli},
                            .records = kCurrentRecords,
                            .dllFile = Kept::New,
                            .cliFile = Kept::New});

        row("manifest 404: nothing touched",
            {.manifest = kManifest,
             .directives = "_status/404/",
             .stored = kOlderRecords,
             .announced = {S::FailedToCheckForUpdates},
             .requests = {"versions.json"},
             .reason = "The update server could not provide the list of versions (answer 404).",
             .records = kOlderRecords});
        row("manifest 500: nothing touched",
            {.manifest = kManifest,
             .directives = "_status/500/",
             .stored = kOlderRecords,
             .announced = {S::FailedToCheckForUpdates},
             .requests = {"versions.json"},
             .reason = "The update server could not provide the list of versions (answer 500).",
             .records = kOlderRecords});

        // A Latin-1 "é" is invalid UTF-8, and a UTF-8 "é" is invalid US-ASCII: whether the check gets past
        // the manifest shows which charset was chosen.
        const QByteArray latin1Manifest = "{\"launcher\": 2, \"CLI\": 4, \"DLL\": 6, \"note\": \"caf\xE9\"}";
        // The byte E9 of the Latin-1 manifest would start a three-byte sequence in UTF-8, but a
        // quotation mark follows. C3 and A9 are above 7F and so outside US-ASCII. In Latin-1 both
        // manifests are valid.
        const QByteArray utf8Manifest =
            "{\"launcher\": 2, \"CLI\": 4, \"DLL\": 6, \"note\": \"caf\xC3\xA9\"}";
        row("no charset: Latin-1", {.manifest = latin1Manifest,
                                    .stored = kCurrentRecords,
                                    .announced = {S::Done},
                                    .requests = {"versions.json"},
                                    .records = kCurrentRecords});
        // The percent-encoded segment stands for "application/json; charset=utf-8". The slash has
        // to be encoded as %2F, or it would end the segment.
        row("charset utf-8 with UTF-8 bytes", {.manifest = utf8Manifest,
                                               .directives = "_type/application%2Fjson%3B%20charset%3Dutf-8/",
                                               .stored = kCurrentRecords,
                                               .announced = {S::Done},
                                               .requests = {"versions.json"},
                                               .records = kCurrentRecords});
        row("charset utf-8 with Latin-1 bytes",
            {.manifest = latin1Manifest,
             .directives = "_type/application%2Fjson%3B%20charset%3DUTF-8/",
             .stored = kCurrentRecords,
             .announced = {S::FailedToCheckForUpdates},
             .requests = {"versions.json"},
             .error = "not valid UTF-8 text",
             .reason = "The update server's list of versions could not be read.",
             .records = kCurrentRecords});
        // The segment decodes to text/plain;charset="US-ASCII". The media type itself does not
        // matter; the quoted charset does, and the two bytes of the accented letter break it.
        row("charset us-ascii with UTF-8 bytes",
            {.manifest = utf8Manifest,
             .directives = "_type/text%2Fplain%3Bcharset%3D%22US-ASCII%22/",
             .stored = kCurrentRecords,
             .announced = {S::FailedToCheckForUpdates},
             .requests = {"versions.json"},
             .error = "not valid US-ASCII text",
             .reason = "The update server's list of versions could not be read.",
             .records = kCurrentRecords});
        row("unknown charset: Latin-1", {.manifest = latin1Manifest,
                                         .directives = "_type/application%2Fjson%3B%20charset%3Dutf-16/",
                                         .stored = kCurrentRecords,
                                         .announced = {S::Done},
                                         .requests = {"versions.json"},
                                         .records = kCurrentRecords});
        row("no content-type: Latin-1", {.manifest = latin1Manifest,
                                         .directives = "_type/-/",
                                         .stored = kCurrentRecords,
                                         .announced = {S::Done},
                                         .requests = {"versions.json"},
                                         .records = kCurrentRecords});
        // The header reads "application/json; charset", a parameter without a value. kManifest is
        // plain ASCII and would be readable in any charset, so it is the header alone that fails
        // the check.
        row("unparsable content-type", {.manifest = kManifest,
                                        .directives = "_type/application%2Fjson%3B%20charset/",
                                        .stored = kOlderRecords,
                                        .announced = {S::FailedToCheckForUpdates},
                                        .requests = {"versions.json"},
                                        .error = "cannot be parsed",
                                        .reason = "The update server's list of versions could not be read.",
                                        .records = kOlderRecords});

        // Both records are damaged, and the error names the tool's. The tool's record is therefore
        // read first, although the DLL is the first to be installed.
        row("stored tool version not an integer: the DLL record is not read",
            {.manifest = kManifest,
             .stored = {{kCliRecord, "4.0"}, {kDllRecord, "x"}},
             .announced = {S::FailedToCheckForUpdates},
             .requests = {"versions.json"},
             .error = "The stored installedCLIVersion is not a decimal integer",
             .reason = "The record of the installed components is damaged.",
             .records = {{kCliRecord, "4.0"}, {kDllRecord, "x"}}});
        // The tool is due for an update, 3 against 4, yet UpdateInProgress is not announced: both
        // records are read before any component is touched, so a damaged one leaves both as they
        // were.
        row("stored DLL version not an integer",
            {.manifest = kManifest,
             .stored = {{kCliRecord, "3"}, {kDllRecord, "six"}},
             .announced = {S::FailedToCheckForUpdates},
             .requests = {"versions.json"},
             .error = "The stored installedDLLVersion is not a decimal integer",
             .reason = "The record of the installed components is damaged.",
             .records = {{kCliRecord, "3"}, {kDllRecord, "six"}}});
        // The tool's 9 is newer than its record, but the missing DLL version stops the check
        // before the tool is requested. An incomplete manifest installs nothing.
        row("manifest without DLL", {.manifest = R"({"launcher": 2, "CLI": 9})",
                                     .stored = kOlderRecords,
                                     .announced = {S::FailedToCheckForUpdates},
                                     .requests = {"versions.json"},
                                     .error = "has no \"DLL\"",
                                     .reason = "The update server's list of versions could not be read.",
                                     .records = kOlderRecords});
        row("manifest without launcher", {.manifest = R"({"CLI": 9, "DLL": 9})",
                                          .stored = kOlderRecords,
                                          .announced = {S::FailedToCheckForUpdates},
                                          .requests = {"versions.json"},
                                          .error = "has no \"launcher\"",
                                          .reason = "The update server's list of versions could not be read.",
                                          .records = kOlderRecords});
        row("versions as strings", {.manifest = R"({"launcher": "2", "CLI": "9", "DLL": "9"})",
                                    .stored = kOlderRecords,
                                    .announced = {S::FailedToCheckForUpdates},
                                    .requests = {"versions.json"},
                                    .error = "\"launcher\" is not a number but a JSON string",
                                    .reason = "The update server's list of versions could not be read.",
                                    .records = kOlderRecords});
        row("component version as a string",
            {.manifest = R"({"launcher": 2, "CLI": "9", "DLL": 9})",
             .stored = kOlderRecords,
             .announced = {S::FailedToCheckForUpdates},
             .requests = {"versions.json"},
             .error = "\"CLI\" is not a number but a JSON string",
             .reason = "The update server's list of versions could not be read.",
             .records = kOlderRecords});
        row("manifest not an object", {.manifest = R"([{"launcher": 2, "CLI": 9, "DLL": 9}])",
                                       .stored = kOlderRecords,
                                       .announced = {S::FailedToCheckForUpdates},
                                       .requests = {"versions.json"},
                                       .error = "not a JSON object",
                                       .reason = "The update server's list of versions could not be read.",
                                       .records = kOlderRecords});
        row("manifest not JSON", {.manifest = "launcher=2",
                                  .stored = kOlderRecords,
                                  .announced = {S::FailedToCheckForUpdates},
                                  .requests = {"versions.json"},
                                  .error = "The versions manifest is not JSON: it cannot be read at byte 1",
                                  .reason = "The update server's list of versions could not be read.",
                                  .records = kOlderRecords});

        // Five redirects make six requests: the first one and five hops.
        const QStringList sixManifestRequests(6, QStringLiteral("versions.json"));
        // The directive is tied to versions.json, so the components are fetched without redirects
        // and appear once each after the six manifest requests.
        row("5 redirects are followed", {.manifest = kManifest,
                                         .directives = "_redirect@versions.json/5/",
                                         .stored = kOlderRecords,
                                         .announced = {S::UpdateInProgress, S::Done},
                                         .requests = sixManifestRequests + QStringList{kDll, kCli},
                                         .records = kCurrentRecords,
                                         .dllFile = Kept::New,
                                         .cliFile = Kept::New});
        // Again six requests, not seven: the sixth answer is one more redirect, and that one is
        // not followed.
        row("6 redirects fail", {.manifest = kManifest,
                                 .directives = "_redirect@versions.json/6/",
                                 .stored = kOlderRecords,
                                 .announced = {S::FailedToCheckForUpdates},
                                 .requests = sixManifestRequests,
                                 .error = "Too many redirects",
                                 .reason = "The update server redirected the launcher too often.",
                                 .records = kOlderRecords});
        // The server logs requests over plain HTTP as well, so a redirect that was followed would
        // show up as a second request.
        row("redirect from https to http refused",
            {.manifest = kManifest,
             .directives = "_tohttp/-/",
             .stored = kOlderRecords,
             .announced = {S::FailedToCheckForUpdates},
             .requests = {"versions.json"},
             .error = "Insecure redirect",
             .reason = "The update server redirected the launcher to an insecure address.",
             .records = kOlderRecords});
        // No .requests are given: the connection ends during the TLS handshake, before the updater
        // can ask for the manifest.
        row("certificate from no trusted root",
            {.manifest = kManifest,
             .stored = kOlderRecords,
             .wrongCertificate = true,
             .announced = {S::FailedToCheckForUpdates},
             .error = "SSL handshake failed",
             .reason = "The update server's certificate could not be verified.",
             .records = kOlderRecords});

        // The connection closes after a part of the body. The part must neither replace the old
        // DLL nor change its record, and because the components are installed one after the other,
        // the tool is not requested at all.
        row("DLL body cut short: old file and record kept, the tool not tried",
            {.manifest = kManifest,
             .directives = "_truncate@Kelvra.dll/1000/",
             .stored = kOlderRecords,
             .announced = {S::UpdateInProgress, S::FailedToCheckForUpdates},
             .requests = {"versions.json", kDll},
             .error = "Connection closed",
             .reason = "The connection to the update server was cut off.",
             .records = kOlderRecords});
        // Unlike a status error for the manifest, one for a component is also reported on the
        // console.
        row("DLL missing on the server",
            {.manifest = kManifest,
             .stored = kOlderRecords,
             .dll = Served::Nothing,
             .announced = {S::UpdateInProgress, S::FailedToCheckForUpdates},
             .requests = {"versions.json", kDll},
             .error = "The update server answered 404 for Kelvra.dll",
             .reason = "The update server did not provide Kelvra.dll (answer 404).",
             .records = kOlderRecords});
        row("DLL answered 503", {.manifest = kManifest,
                                 .directives = "_status@Kelvra.dll/503/",
                                 .stored = kOlderRecords,
                                 .announced = {S::UpdateInProgress, S::FailedToCheckForUpdates},
                                 .requests = {"versions.json", kDll},
                                 .error = "The update server answered 503 for Kelvra.dll",
                                 .reason = "The update server did not provide Kelvra.dll (answer 503).",
                                 .records = kOlderRecords});
        // This row and the next three differ in why the signature is not accepted. The player gets
        // the same sentence in each; the verifier's own reason goes to the console only.
        row("DLL unsigned",
            {.manifest = kManifest,
             .stored = kOlderRecords,
             .dll = Served::Unsigned,
             .announced = {S::UpdateInProgress, S::FailedToCheckForUpdates},
             .requests = {"versions.json", kDll},
             .refused = kDll,
             .reason = "Kelvra.dll from the update server is not signed by the update publisher.",
             .records = kOlderRecords});
        row("DLL tampered after signing",
            {.manifest = kManifest,
             .stored = kOlderRecords,
             .dll = Served::Tampered,
             .announced = {S::UpdateInProgress, S::FailedToCheckForUpdates},
             .requests = {"versions.json", kDll},
             .refused = kDll,
             .reason = "Kelvra.dll from the update server is not signed by the update publisher.",
             .records = kOlderRecords});
        row("DLL signed by another publisher",
            {.manifest = kManifest,
             .stored = kOlderRecords,
             .dll = Served::OtherPublisher,
             .announced = {S::UpdateInProgress, S::FailedToCheckForUpdates},
             .requests = {"versions.json", kDll},
             .refused = kDll,
             .reason = "Kelvra.dll from the update server is not signed by the update publisher.",
             .records = kOlderRecords});
        row("DLL signed by nobody's root",
            {.manifest = kManifest,
             .stored = kOlderRecords,
             .dll = Served::SelfSigned,
             .announced = {S::UpdateInProgress, S::FailedToCheckForUpdates},
             .requests = {"versions.json", kDll},
             .refused = kDll,
             .reason = "Kelvra.dll from the update server is not signed by the update publisher.",
             .records = kOlderRecords});
        // Each component is finished, file and record, before the next one starts, so the tool's
        // failure does not undo the DLL. Stored as DLL 6 and CLI 3, the state leaves just the tool
        // for the next check.
        row("tool unsigned after the DLL: the DLL stays installed and recorded",
            {.manifest = kManifest,
             .stored = kOlderRecords,
             .cli = Served::Unsigned,
             .announced = {S::UpdateInProgress, S::FailedToCheckForUpdates},
             .requests = {"versions.json", kDll, kCli},
             .refused = kCli,
             .reason = "kelvra_cli.exe from the update server is not signed by the update publisher.",
             .records = {{kCliRecord, "3"}, {kDllRecord, "6"}},
             .dllFile = Kept::New});

        // Whole numbers in any JSON form are versions, recorded as decimal integers.
        row("versions written as 2.0 and 7e0", {.manifest = R"({"launcher": 2.0, "CLI": 4, "DLL": 7e0})",
                                                .stored = kCurrentRecords,
                                                .announced = {S::UpdateInProgress, S::Done},
                                                .requests = {"versions.json", kDll},
                                                .records = {{kCliRecord, "4"}, {kDllRecord, "7"}},
                                                .dllFile = Kept::New});
        // The DLL would be due, 6 against 5, but the tool's 4.5 makes the manifest unusable, so
        // the DLL is not requested either.
        row("a fraction is no version", {.manifest = R"({"launcher": 2, "CLI": 4.5, "DLL": 6})",
                                         .stored = kOlderRecords,
                                         .announced = {S::FailedToCheckForUpdates},
                                         .requests = {"versions.json"},
                                         .error = "\"CLI\" is not a whole number",
                                         .reason = "The update server's list of versions could not be read.",
                                         .records = kOlderRecords});
        row("1e400 in a member nobody reads", {.manifest = fixtureData("json/overflowing-number.json"),
                                               .stored = kCurrentRecords,
                                               .announced = {S::Done},
                                               .requests = {"versions.json"},
                                               .records = kCurrentRecords});
        row("1e400 as the launcher's version",
            {.manifest = R"({"launcher": 1e400, "CLI": 4, "DLL": 6})",
             .stored = kOlderRecords,
             .announced = {S::FailedToCheckForUpdates},
             .requests = {"versions.json"},
             .error = "\"launcher\" is not a number",
             .reason = "The update server's list of versions could not be read.",
             .records = kOlderRecords});
        // Two times 75 000 brackets are about 150 kB, well below the size limit, so it is the
        // depth that has to stop the parser. One that recursed to the bottom first could run out
        // of stack.
        row("75 000 levels of nesting",
            {.manifest = "{\"launcher\": " + QByteArray(75000, '[') + QByteArray(75000, ']') + "}",
             .stored = kOlderRecords,
             .announced = {S::FailedToCheckForUpdates},
             .requests = {"versions.json"},
             .error = "nested deeper than 64",
             .reason = "The update server's list of versions could not be read.",
             .records = kOlderRecords});

        // A manifest of exactly 1 MiB is read; one byte more is refused, by its announced length or,
        // without one, by what arrives.
        const auto padded = [](qsizetype size) {
            // The opening is 44 bytes long and the closing quotation mark and brace take 2. For 1
            // 048 576 bytes that leaves 1 048 530 letters x, and the manifest has exactly the
            // requested size.
            const QByteArray head = "{\"launcher\": 2, \"CLI\": 4, \"DLL\": 6, \"pad\": \"";
            return head + QByteArray(size - head.size() - 2, 'x') + "\"}";
        };
        row("manifest of 1 MiB", {.manifest = padded(1024 * 1024),
                                  .stored = kCurrentRecords,
                                  .announced = {S::Done},
                                  .requests = {"versions.json"},
                                  .records = kCurrentRecords});
        row("manifest beyond 1 MiB", {.manifest = padded(1024 * 1024 + 1),
                                      .stored = kCurrentRecords,
                                      .announced = {S::FailedToCheckForUpdates},
                                      .requests = {"versions.json"},
                                      .error = "the answer is larger than 1048576 bytes",
                                      .reason = "The update server's answer is too large.",
                                      .records = kCurrentRecords});
        // Without an announced length the updater learns the size only by counting what arrives.
        // It must give up once the limit is passed instead of collecting the 8 MiB.
        row("manifest beyond 1 MiB without a length", {.manifest = padded(8 * 1024 * 1024),
                                                       .directives = "_nolength/-/",
                                                       .stored = kCurrentRecords,
                                                       .announced = {S::FailedToCheckForUpdates},
                                                       .requests = {"versions.json"},
                                                       .error = "the answer is larger than 1048576 bytes",
                                                       .reason = "The update server's answer is too large.",
                                                       .records = kCurrentRecords});
        row("a manifest without a length is read to its end", {.manifest = kManifest,
                                                               .directives = "_nolength/-/",
                                                               .stored = kCurrentRecords,
                                                               .announced = {S::Done},
                                                               .requests = {"versions.json"},
                                                               .records = kCurrentRecords});

        // Requests that stop receiving fail after the stall time like a lost connection.
        const QString stalled = QStringLiteral("The update server stopped responding.");
        // A held request waits for a file of the given name in the server's root folder. No test
        // creates one called "never", so the answer does not come and the stall time of 1 s ends
        // the request.
        row("manifest never answered", {.manifest = kManifest,
                                        .directives = "_hold/never/",
                                        .stored = kOlderRecords,
                                        .quickStall = true,
                                        .announced = {S::FailedToCheckForUpdates},
                                        .requests = {"versions.json"},
                                        .error = "nothing received for 1 s",
                                        .reason = stalled,
                                        .records = kOlderRecords});
        row("DLL never answered: old file and record kept",
            {.manifest = kManifest,
             .directives = "_hold@Kelvra.dll/never/",
             .stored = kOlderRecords,
             .quickStall = true,
             .announced = {S::UpdateInProgress, S::FailedToCheckForUpdates},
             .requests = {"versions.json", kDll},
             .error = "nothing received for 1 s",
             .reason = stalled,
             .records = kOlderRecords});
        // The first bytes have arrived when the server falls silent, so the stall time has to
        // apply during the body too, not just until the answer begins. What has arrived is
        // discarded, and the old DLL stays.
        row("DLL stops in the middle of its body",
            {.manifest = kManifest,
             .directives = "_stall@Kelvra.dll/5000/",
             .stored = kOlderRecords,
             .quickStall = true,
             .announced = {S::UpdateInProgress, S::FailedToCheckForUpdates},
             .requests = {"versions.json", kDll},
             .error = "nothing received for 1 s",
             .reason = stalled,
             .records = kOlderRecords});
        // The stall time measures the silence between arriving bytes, not the length of the whole
        // download. A slow but steady transfer therefore succeeds even with the limit of 1 s.
        row("a slow DLL that keeps coming is no stall", {.manifest = kManifest,
                                                         .directives = "_rate@Kelvra.dll/20000/",
                                                         .stored = {{kCliRecord, "4"}, {kDllRecord, "5"}},
                                                         .quickStall = true,
                                                         .announced = {S::UpdateInProgress, S::Done},
                                                         .requests = {"versions.json", kDll},
                                                         .records = kCurrentRecords,
                                                         .dllFile = Kept::New});
        row("installer never answered: not started",
            {.manifest = R"({"launcher": 3})",
             .directives = "_hold@KelvraInstaller.exe/never/",
             .quickStall = true,
             .announced = {S::LauncherUpdateRequired, S::FailedToCheckForUpdates},
             .requests = {"versions.json", kInstaller},
             .error = "nothing received for 1 s",
             .reason = stalled,
             .requiredLauncher = 3});
    }

    // Prepares the server's folder, the records and the old components, runs one updater until
    // nothing more can follow, and then compares its states, messages, requests, process calls,
    // records and files with the row. The updater begins its check when constructed, so everything
    // it reads has to be in place by then.
    void checksForUpdates() {
        QFETCH(UpdateCase, update);
        kelvra::test::TestHome home;
        const QString folder = home.supportDirectory();
        auto processes = std::make_shared<RecordingProcessStarter>(folder);
        // The services are global and keep their values after a case. Both are set for every row,
        // or a row for the installer could run with the package delivery of the one before it.
        kelvra::platform::services().processStarter = processes;
        kelvra::platform::services().launcherDelivery = update.delivery;

        // The server's side: the manifest and the files, in a folder of this case's own.
        const QString caseName = QStringLiteral("case%1").arg(++m_cases);
        // Always below the first server's root, even for the row with the foreign certificate,
        // whose server is not asked for a file.
        const QString served = m_server->root() + "/" + caseName;
        QVERIFY(QDir().mkpath(served));
        writeFile(served + "/versions.json", update.manifest);
        const QList<std::pair<QString, Served>> offered{
            {kDll, update.dll}, {kCli, update.cli}, {kInstaller, update.installer}};
        for (const auto &[name, variant] : offered) {
            // The fixture is copied under the component's own name, so the updater cannot tell a
            // variant such as Kelvra-tampered.dll by its file name.
            if (variant != Served::Nothing)
                QVERIFY(QFile::copy(fixture(name, variant), served + "/" + name));
        }
        QString directives = update.directives;
        // The name of a file that does not exist yet. The server holds the tool's request until
        // the test creates it.
        const QString release = QStringLiteral("release-%1").arg(caseName);
        if (update.holdCli)
            directives += QStringLiteral("_hold@%1/%2/").arg(kCli, release);
        const auto &server = update.wrongCertificate ? m_foreignServer : m_server;
        const QString baseUrl = server->httpsUrl() + caseName + "/" + directives;

        // The launcher's side: the records and the previously installed components.
        SettingsStore store;
        // Each write is awaited, so the records are in the store before the updater can read them.
        for (auto record = update.stored.cbegin(); record != update.stored.cend(); ++record)
            await(store.writeValue(record.key(), record.value()));
        // The old components are written for the first-start rows too, where only the records are
        // missing.
        writeFile(folder + "/" + kDll, oldContent(kDll));
        writeFile(folder + "/" + kCli, oldContent(kCli));
        // What a crash in the middle of earlier downloads left: a part file, and the temporary file a
        // part file is written through. A file of another kind stays.
        writeFile(folder + "/" + kDll + ".0123abcd.download", "part");
        writeFile(folder + "/" + kCli + ".89abcdef.download.Ab12Cd", "part");
        // Ends in .download like the leftovers, but does not begin with a component's name. A
        // clean-up that went by the ending alone would delete it.
        const QString bystander = QStringLiteral("notes.download");
        writeFile(folder + "/" + bystander, "kept");

        // Capturing starts before the updater exists, so that none of its reports are missed.
        kelvra::test::StderrCapture errors;
        States announced;
        States signalled;
        // The callback is handed to the constructor and so cannot name the updater directly. The
        // pointer is set right afterwards, which is early enough because no state is announced
        // during construction.
        AutoUpdater *observed = nullptr;
        AutoUpdater::StateCallback callback;
        if (update.withCallback) {
            callback = [&](AutoUpdaterState state) {
                // The state is set, and its signal sent, before the callback hears of it.
                QCOMPARE(observed->state(), state);
                // The slot has already added the new state, and the callback has not yet, so the
                // signals are ahead by exactly one.
                QCOMPARE(signalled.size(), announced.size() + 1);
                announced << state;
            };
        }
        const std::chrono::milliseconds stallTimeout =
            update.quickStall ? std::chrono::seconds(1) : std::chrono::seconds(30);
        AutoUpdater updater(kelvra::UpdateServer{baseUrl, stallTimeout}, callback);
        observed = &updater;
        // The first state is set by the constructor and not announced, which is why the rows do
        // not list it.
        QCOMPARE(updater.state(), AutoUpdaterState::CheckingForUpdates);
        connect(&updater, &AutoUpdater::stateChanged, this, [&] { signalled << updater.state(); });

        // Once the tool's request has arrived, the DLL's part must be over, and the held answer
        // keeps the updater from moving on while the test looks. The file and the record are
        // checked at this point because at the end of the check their order could no longer be
        // seen.
        if (update.holdCli) {
            QVERIFY(QTest::qWaitFor(
                [&] { return fileNames(server->requests("/" + caseName + "/")).contains(kCli); }, 60000));
            QCOMPARE(updater.state(), AutoUpdaterState::UpdateInProgress);
            QCOMPARE(readFile(folder + "/" + kDll), readFile(fixture(kDll, update.dll)));
            QCOMPARE(await(store.readValue(kDllRecord)), std::optional(update.records.value(kDllRecord)));
            // The empty file releases the held request, and the check runs on to its end.
            writeFile(m_server->root() + "/" + release, {});
        }

        // Tells when nothing more will happen. LauncherUpdateRequired is an end only with the
        // package; with the installer a download follows, which finishes in "exit 0" or a failure.
        // A reported error ends the wait as well, so that an unexpected one shows up in the
        // comparisons below rather than as a timeout.
        const auto ended = [&] {
            const AutoUpdaterState state = updater.state();
            const bool awaitsPackage =
                state == AutoUpdaterState::LauncherUpdateRequired && update.delivery == Delivery::Package;
            return state == AutoUpdaterState::Done || state == AutoUpdaterState::FailedToCheckForUpdates ||
                   awaitsPackage || processes->calls.contains("exit 0") ||
                   !reportedErrors(errors.text()).isEmpty();
        };
        QVERIFY(QTest::qWaitFor(ended, 60000));
        const QStringList reported = reportedErrors(errors.text());

        QString error = update.error;
        // Verifies the same fixture directly and expects the updater to report the same reason, so
        // the rows do not have to repeat the verifier's wording. The check that the verdict is
        // negative guards the fixture: were it accepted, the row would prove nothing.
        if (!update.refused.isEmpty()) {
            const Served variant = update.refused == kDll   ? update.dll
                                   : update.refused == kCli ? update.cli
                                                            : update.installer;
            const auto verdict = kelvra::platform::services().codeSignature->verify(
                std::filesystem::path(fixture(update.refused, variant).toStdString()));
            QVERIFY(!verdict.trusted);
            error = QStringLiteral("%1 from the update server is not signed by the update publisher: %2")
                        .arg(update.refused, QString::fromStdString(verdict.reason));
        }
        if (error.isEmpty()) {
            QVERIFY2(reported.isEmpty(), qPrintable(reported.join('\n')));
        } else {
            // Exactly one report: a failure must not be reported again on its way up.
            QCOMPARE(reported.size(), 1);
            QVERIFY2(reported.first().contains(error), qPrintable(reported.first()));
        }
        if (update.withCallback)
            QCOMPARE(announced, update.announced);
        // The signals are compared with or without a callback, so the row that has none still
        // checks the states.
        QCOMPARE(signalled, update.announced);
        QCOMPARE(updater.state(),
                 update.announced.isEmpty() ? AutoUpdaterState::CheckingForUpdates : update.announced.last());
        QCOMPARE(updater.failureReason(), update.reason);
        QCOMPARE(updater.requiredLauncherVersion(), update.requiredLauncher);
        // The default value means that no download is shown. It has to return after failures too,
        // or the page would keep a bar that no longer moves.
        QCOMPARE(updater.downloadProgress(), kelvra::DownloadProgress());
        // Asks the server that was used, so the row with the foreign certificate is checked
        // against that server's empty log. The prefix leaves out the requests of other cases.
        QCOMPARE(fileNames(server->requests("/" + caseName + "/")), update.requests);
        QCOMPARE(processes->calls, update.processCalls);

        // A key the row does not list must have no record at all, which is different from one that
        // holds "0".
        for (const QString &key : {kCliRecord, kDllRecord}) {
            const std::optional<QString> expected =
                update.records.contains(key) ? std::optional(update.records.value(key)) : std::nullopt;
            QCOMPARE(await(store.readValue(key)), expected);
        }

        // The folder holds the components, old or new, and no temporary file.
        QStringList expectedFiles{kDll, kCli, bystander};
        // Ties each file to its expected state and to the variant that was served, which is the
        // content a new file must have byte for byte.
        const QList<std::tuple<QString, Kept, Served>> kept{
            {kDll, update.dllFile, update.dll},
            {kCli, update.cliFile, update.cli},
            {kInstaller, update.installerFile, update.installer}};
        for (const auto &[name, state, variant] : kept) {
            const QString path = folder + "/" + name;
            if (state == Kept::Absent) {
                QVERIFY2(!QFile::exists(path), qPrintable(path));
                continue;
            }
            // The components are in the list from the start and the installer is not. Removing the
            // name before adding it keeps both from being listed twice.
            expectedFiles.removeAll(name);
            expectedFiles << name;
            QCOMPARE(readFile(path),
                     state == Kept::Old ? oldContent(name) : readFile(fixture(name, variant)));
        }
        // Hidden files are included, so that a temporary file whose name begins with a dot is
        // found too. The store's file lies in the same folder and is taken out, because not every
        // row needs to have created it. Both lists are sorted, as the comparison goes by position.
        QStringList present = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        present.removeAll(QFileInfo(home.storeFile()).fileName());
        present.sort();
        expectedFiles.sort();
        QCOMPARE(present, expectedFiles);
    }

    // A component download on a full disk ends the check red with the file system's reason on the
    // console, and leaves the old component and its record as they were, with no part file.
    void fullDiskKeepsTheOldComponent() {
        kelvra::test::TestHome home;
        kelvra::test::SmallDisk disk(256);
        // Mounting needs rights that not every machine grants, so the test is skipped there with
        // the reason.
        if (!disk.isMounted())
            QSKIP(qPrintable("a small tmpfs cannot be mounted here: " + disk.failure()));
        // Set before the support directory is asked for, so that the folder, and with it the
        // store's file and the downloads, lies on the small disk. The server's files stay on the
        // ordinary one and can still be served.
        qputenv("XDG_DATA_HOME", disk.path().toUtf8());
        const QString folder = home.supportDirectory();
        kelvra::platform::services().processStarter = std::make_shared<RecordingProcessStarter>(folder);

        const QString served = m_server->root() + "/full-disk";
        QVERIFY(QDir().mkpath(served));
        writeFile(served + "/versions.json", kManifest);
        QVERIFY(QFile::copy(fixture(kDll, Served::Signed), served + "/" + kDll));
        QVERIFY(QFile::copy(fixture(kCli, Served::Signed), served + "/" + kCli));
        SettingsStore store;
        for (auto record = kOlderRecords.cbegin(); record != kOlderRecords.cend(); ++record)
            await(store.writeValue(record.key(), record.value()));
        writeFile(folder + "/" + kDll, oldContent(kDll));
        writeFile(folder + "/" + kCli, oldContent(kCli));
        // Comes last in the preparation: the records and the old components need space themselves.
        // From here on the updater can read them but cannot store a download.
        disk.fill();

        kelvra::test::StderrCapture errors;
        // Runs without a callback; the test polls the state instead.
        AutoUpdater updater(
            kelvra::UpdateServer{m_server->httpsUrl() + "full-disk/", std::chrono::seconds(30)}, {});
        QVERIFY(QTest::qWaitFor([&] { return updater.state() == AutoUpdaterState::FailedToCheckForUpdates; },
                                60000));
        const QStringList reported = reportedErrors(errors.text());
        QCOMPARE(reported.size(), 1);
        // This is the system's text for the error ENOSPC. It has to reach the console, since the
        // reason kept for the player need not name it.
        QVERIFY2(reported.first().contains("No space left on device"), qPrintable(reported.first()));
        QVERIFY(!updater.failureReason().isEmpty());
        QCOMPARE(readFile(folder + "/" + kDll), oldContent(kDll));
        QCOMPARE(readFile(folder + "/" + kCli), oldContent(kCli));
        QCOMPARE(await(store.readValue(kDllRecord)), std::optional(kOlderRecords.value(kDllRecord)));
        QCOMPARE(await(store.readValue(kCliRecord)), std::optional(kOlderRecords.value(kCliRecord)));
        QStringList present = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        present.sort();
        // The list is sorted by character code, in which the capital K of Kelvra.dll comes before
        // the small k of kelvra_cli.exe. The store's file is expected here, as the records were
        // written to it.
        QCOMPARE(present, (QStringList{kDll, kCli, QStringLiteral("settings.dat")}));
    }

    // A launch waits for component work; that work ends, and so the wait, whether the download
    // succeeds, fails, or the server stops sending, and the wait tells which.
    void componentsSettleWhenTheirWorkEnds_data() {
        // The DLL is held in all three rows. It is then released and followed by a good or a
        // failing tool, or it is not released and runs into the stall time.
        QTest::addColumn<QString>("cliDirectives");
        QTest::addColumn<bool>("released");
        QTest::addColumn<QString>("error");
        QTest::newRow("work succeeds") << QString() << true << QString();
        QTest::newRow("work fails") << QStringLiteral("_status@kelvra_cli.exe/500/") << true
                                    << QStringLiteral("answered 500");
        // Nothing releases the DLL here, so the wait of 1 s is what ends the work. The other rows
        // use 30 s, to keep the hold itself from counting as a stall.
        QTest::newRow("the server stops sending")
            << QString() << false << QStringLiteral("nothing received for 1 s");
    }

    void componentsSettleWhenTheirWorkEnds() {
        QFETCH(QString, cliDirectives);
        QFETCH(bool, released);
        QFETCH(QString, error);
        kelvra::test::TestHome home;
        const QString caseName = QStringLiteral("case%1").arg(++m_cases);
        const QString served = m_server->root() + "/" + caseName;
        QVERIFY(QDir().mkpath(served));
        writeFile(served + "/versions.json", kManifest);
        QVERIFY(QFile::copy(fixture(kDll, Served::Signed), served + "/" + kDll));
        QVERIFY(QFile::copy(fixture(kCli, Served::Signed), served + "/" + kCli));
        const QString release = QStringLiteral("release-%1").arg(caseName);

        kelvra::test::StderrCapture errors;
        const std::chrono::milliseconds stallTimeout =
            released ? std::chrono::milliseconds(std::chrono::seconds(30)) : std::chrono::seconds(1);
        AutoUpdater updater(kelvra::UpdateServer{m_server->httpsUrl() + caseName + "/" + cliDirectives +
                                                     QStringLiteral("_hold@%1/%2/").arg(kDll, release),
                                                 stallTimeout},
                            {});
        // Nothing is being replaced while the manifest is awaited.
        QVERIFY(!updater.componentWorkInProgress());
        // With no component work under way the wait is over at once and reports success, so a
        // launch is not held up by the manifest.
        QVERIFY(await(updater.componentsSettled()));

        // The request for the DLL is the sign that component work has begun. It cannot end before
        // the test acts or the stall time passes.
        QVERIFY(QTest::qWaitFor(
            [&] { return fileNames(m_server->requests("/" + caseName + "/")).contains(kDll); }, 60000));
        QVERIFY(updater.componentWorkInProgress());
        bool settled = false;
        bool completed = false;
        // The captured references belong to the lambda object, not to the coroutine, so waiter has
        // to stay alive until the coroutine has finished. Calling it as a temporary would leave
        // the code after co_await with dangling captures.
        auto waiter = [&]() -> QCoro::Task<> {
            completed = co_await updater.componentsSettled();
            settled = true;
        };
        // A QCoro task starts running when called, so the coroutine is already waiting at its
        // co_await when this line is done.
        auto waiting = waiter();
        // The DLL cannot arrive before its release, so the work cannot have ended.
        QCoreApplication::processEvents();
        QVERIFY(!settled);
        if (released)
            writeFile(m_server->root() + "/" + release, {});

        QVERIFY(QTest::qWaitFor([&] { return settled; }, 60000));
        // The wait returns true only when the component work succeeded; a failed tool and a
        // stalled DLL both give false.
        QCOMPARE(completed, error.isEmpty());
        QVERIFY(!updater.componentWorkInProgress());
        // Holds for the failing tool as well: the DLL was finished before the tool was requested.
        if (released)
            QCOMPARE(readFile(home.supportDirectory() + "/" + kDll), readFile(fixture(kDll, Served::Signed)));
        // The wait for the components may end before the updater has set its final state or
        // reported the error, so both are awaited separately.
        if (error.isEmpty()) {
            QVERIFY(QTest::qWaitFor([&] { return updater.state() == AutoUpdaterState::Done; }, 60000));
        } else {
            QVERIFY(QTest::qWaitFor([&] { return !reportedErrors(errors.text()).isEmpty(); }, 60000));
            QVERIFY(reportedErrors(errors.text()).first().contains(error));
            QCOMPARE(updater.state(), AutoUpdaterState::FailedToCheckForUpdates);
        }
        // The failure belonged to the work that has ended. A later wait finds nothing in progress
        // and succeeds at once, also after the rows that failed.
        QVERIFY(await(updater.componentsSettled()));
    }

    // A failed check runs again on request, from the start; any other state ignores the request.
    void checksAgainAfterAFailure() {
        // The served folder holds both components but no versions.json, so the first check fails
        // with 404. Adding the manifest is all it takes for the second one to succeed.
        kelvra::test::TestHome home;
        const QString caseName = QStringLiteral("case%1").arg(++m_cases);
        const QString served = m_server->root() + "/" + caseName;
        QVERIFY(QDir().mkpath(served));
        QVERIFY(QFile::copy(fixture(kDll, Served::Signed), served + "/" + kDll));
        QVERIFY(QFile::copy(fixture(kCli, Served::Signed), served + "/" + kCli));

        kelvra::test::StderrCapture errors;
        States announced;
        AutoUpdater updater(kelvra::UpdateServer{m_server->httpsUrl() + caseName + "/"},
                            [&](AutoUpdaterState state) { announced << state; });
        QVERIFY(QTest::qWaitFor([&] { return !announced.isEmpty(); }, 60000));
        QCOMPARE(announced, States{AutoUpdaterState::FailedToCheckForUpdates});
        QCOMPARE(updater.failureReason(),
                 "The update server could not provide the list of versions (answer 404).");

        // The server has its manifest now.
        writeFile(served + "/versions.json", kManifest);
        QList<kelvra::DownloadProgress> progress;
        // Connected after the first check has failed, so the list holds the progress of the second
        // check alone.
        connect(&updater, &AutoUpdater::downloadProgressChanged, this,
                [&] { progress << updater.downloadProgress(); });
        // The state changes and the old reason goes away within this call, before the event loop
        // runs, so the page shows the new check at once.
        updater.checkAgain();
        QCOMPARE(updater.state(), AutoUpdaterState::CheckingForUpdates);
        QCOMPARE(updater.failureReason(), QString());
        QVERIFY(QTest::qWaitFor([&] { return updater.state() == AutoUpdaterState::Done; }, 60000));
        // A repeated check does announce CheckingForUpdates, unlike the first, which begins in
        // that state.
        QCOMPARE(announced,
                 (States{AutoUpdaterState::FailedToCheckForUpdates, AutoUpdaterState::CheckingForUpdates,
                         AutoUpdaterState::UpdateInProgress, AutoUpdaterState::Done}));
        QCOMPARE(await(SettingsStore().readValue(kDllRecord)), std::optional<QString>("6"));

        // Each component's download is reported from nothing to its whole length, DLL first, each with
        // its place among the update's two.
        const qint64 dllSize = QFileInfo(fixture(kDll, Served::Signed)).size();
        const qint64 cliSize = QFileInfo(fixture(kCli, Served::Signed)).size();
        using P = kelvra::DownloadProgress;
        // The values are the file, the bytes received, the total, the place and the number of
        // downloads. The total is -1 until the answer tells the length, so each download begins
        // with 0 of -1 and ends with its size twice. That makes at least four reports for two
        // files; how many lie between them depends on how the data arrives.
        QVERIFY(progress.size() >= 4);
        QCOMPARE(progress.first(), (P{kDll, 0, -1, 1, 2}));
        QVERIFY(progress.contains(P{kDll, dllSize, dllSize, 1, 2}));
        QVERIFY(progress.contains(P{kCli, 0, -1, 2, 2}));
        QVERIFY(progress.contains(P{kCli, cliSize, cliSize, 2, 2}));
        // The DLL has to be complete before the tool's download is first reported.
        QVERIFY(progress.indexOf(P{kDll, dllSize, dllSize, 1, 2}) < progress.indexOf(P{kCli, 0, -1, 2, 2}));
        QCOMPARE(progress.last(), kelvra::DownloadProgress());

        // Once the check is done, the request changes nothing, not even for a moment.
        updater.checkAgain();
        QCOMPARE(updater.state(), AutoUpdaterState::Done);
        // The first check did fail, but a status error for the manifest is kept as the player's
        // reason and not reported on the console.
        QVERIFY(reportedErrors(errors.text()).isEmpty());
    }

    // The installer of another launcher version is refused as an unsigned one is: the check fails, the
    // installer is not started and not kept, and a check run again on request downloads it once more;
    // once the server offers the announced launcher's installer, that one starts.
    void triesAgainAfterTheInstallerOfAnotherVersion() {
        kelvra::test::TestHome home;
        const QString folder = home.supportDirectory();
        auto processes = std::make_shared<RecordingProcessStarter>(folder);
        kelvra::platform::services().processStarter = processes;
        // Set explicitly, because the value is global and an earlier test may have left the
        // package delivery in place.
        kelvra::platform::services().launcherDelivery = Delivery::Installer;
        const QString caseName = QStringLiteral("case%1").arg(++m_cases);
        const QString served = m_server->root() + "/" + caseName;
        QVERIFY(QDir().mkpath(served));
        writeFile(served + "/versions.json", R"({"launcher": 3})");
        QVERIFY(QFile::copy(fixture(kInstaller, Served::Installer2), served + "/" + kInstaller));

        kelvra::test::StderrCapture errors;
        States announced;
        AutoUpdater updater(kelvra::UpdateServer{m_server->httpsUrl() + caseName + "/"},
                            [&](AutoUpdaterState state) { announced << state; });
        using S = AutoUpdaterState;
        const QString reason = QStringLiteral(
            "The update server offers the installer of version 2.0, not of version 3. Try again "
            "later.");
        // Both rounds meet the same wrong installer, and the counts of failures and reports have
        // to grow by one each time. Only the first round asks for another check; the one after the
        // second waits until the server's file has been exchanged.
        for (int check = 1; check <= 2; ++check) {
            QVERIFY(
                QTest::qWaitFor([&] { return announced.count(S::FailedToCheckForUpdates) == check; }, 60000));
            QCOMPARE(updater.failureReason(), reason);
            QCOMPARE(reportedErrors(errors.text()).size(), check);
            QVERIFY(reportedErrors(errors.text())
                        .last()
                        .contains("is the installer of version 2.0, not of version 3"));
            QCOMPARE(processes->calls, QStringList());
            // A refused installer must not stay under its name, where it could be mistaken for the
            // right one.
            QVERIFY(!QFile::exists(folder + "/" + kInstaller));
            if (check == 1)
                updater.checkAgain();
        }

        // The server has the installer of version 3 now.
        QVERIFY(QFile::remove(served + "/" + kInstaller));
        // QFile::copy does not overwrite, so the wrong installer had to be removed first.
        QVERIFY(QFile::copy(fixture(kInstaller, Served::Signed), served + "/" + kInstaller));
        updater.checkAgain();
        QVERIFY(QTest::qWaitFor([&] { return processes->calls.contains("exit 0"); }, 60000));
        QCOMPARE(processes->calls, (QStringList{"start KelvraInstaller.exe ()", "exit 0"}));
        // The third round stops at LauncherUpdateRequired: after the installer has started and the
        // exit has been asked for, no further state follows.
        QCOMPARE(announced,
                 (States{S::LauncherUpdateRequired, S::FailedToCheckForUpdates, S::CheckingForUpdates,
                         S::LauncherUpdateRequired, S::FailedToCheckForUpdates, S::CheckingForUpdates,
                         S::LauncherUpdateRequired}));
        // Three manifests and three installers: each check begins with the manifest and downloads
        // the installer afresh.
        QCOMPARE(fileNames(m_server->requests("/" + caseName + "/")),
                 (QStringList{"versions.json", kInstaller, "versions.json", kInstaller, "versions.json",
                              kInstaller}));
        QCOMPARE(readFile(folder + "/" + kInstaller), readFile(fixture(kInstaller, Served::Signed)));
        // One report for each refused installer, and none for the round that worked.
        QCOMPARE(reportedErrors(errors.text()).size(), 2);
    }

    // Where the launcher comes from the package, a newer launcher ends the check: the player is told
    // how to get it and may check again, as often as wanted, without anything being downloaded; a
    // check that then finds the launcher current goes on to the components. While the installer of the
    // Windows way is downloading, a request to check again is ignored.
    void checksAgainWhileALauncherIsRequired() {
        kelvra::test::TestHome home;
        auto processes = std::make_shared<RecordingProcessStarter>(home.supportDirectory());
        kelvra::platform::services().processStarter = processes;
        kelvra::platform::services().launcherDelivery = Delivery::Package;
        const QString caseName = QStringLiteral("case%1").arg(++m_cases);
        const QString served = m_server->root() + "/" + caseName;
        QVERIFY(QDir().mkpath(served));
        writeFile(served + "/versions.json", R"({"launcher": 3, "CLI": 4, "DLL": 6})");
        // The installer is served as well, so that its absence from the requests is the updater's
        // own choice and not due to a missing file.
        for (const QString &name : {kDll, kCli, kInstaller})
            QVERIFY(QFile::copy(fixture(name, Served::Signed), served + "/" + name));
        // The records equal the manifest's versions, so the check that finds the launcher current
        // can go straight to Done without downloading a component.
        await(SettingsStore().writeValue(kCliRecord, "4"));
        await(SettingsStore().writeValue(kDllRecord, "6"));

        kelvra::test::StderrCapture errors;
        States announced;
        AutoUpdater updater(kelvra::UpdateServer{m_server->httpsUrl() + caseName + "/"},
                            [&](AutoUpdaterState state) { announced << state; });
        QCOMPARE(updater.launcherDelivery(), Delivery::Package);
        // A request while the check runs is ignored.
        updater.checkAgain();
        QVERIFY(QTest::qWaitFor([&] { return !announced.isEmpty(); }, 60000));
        QCOMPARE(announced, States{AutoUpdaterState::LauncherUpdateRequired});
        QCOMPARE(updater.requiredLauncherVersion(), 3);

        updater.checkAgain();
        QCOMPARE(updater.state(), AutoUpdaterState::CheckingForUpdates);
        // The launcher required until the check says otherwise, so that the page keeps its guide.
        QCOMPARE(updater.requiredLauncherVersion(), 3);
        // The third state is the second LauncherUpdateRequired, after the CheckingForUpdates of
        // the repeated check. The count is awaited because the state alone would not tell the
        // second time from the first.
        QVERIFY(QTest::qWaitFor([&] { return announced.size() == 3; }, 60000));
        QCOMPARE(updater.requiredLauncherVersion(), 3);

        // The player has installed the package and the server has moved on.
        writeFile(served + "/versions.json", R"({"launcher": 2, "CLI": 4, "DLL": 6})");
        updater.checkAgain();
        QVERIFY(QTest::qWaitFor([&] { return updater.state() == AutoUpdaterState::Done; }, 60000));
        // The requirement is dropped only when a check finds the launcher current.
        QCOMPARE(updater.requiredLauncherVersion(), 0);
        using S = AutoUpdaterState;
        QCOMPARE(announced, (States{S::LauncherUpdateRequired, S::CheckingForUpdates,
                                    S::LauncherUpdateRequired, S::CheckingForUpdates, S::Done}));
        // One manifest for each of the three checks that ran, and no component or installer.
        QCOMPARE(fileNames(m_server->requests("/" + caseName + "/")),
                 (QStringList{"versions.json", "versions.json", "versions.json"}));
        QCOMPARE(processes->calls, QStringList());
        QVERIFY(!QFile::exists(home.supportDirectory() + "/" + kInstaller));
        updater.checkAgain(); // up to date: nothing to check again
        QCOMPARE(updater.state(), AutoUpdaterState::Done);

        // The Windows way: the installer's download is under way, held by the server.
        kelvra::platform::services().launcherDelivery = Delivery::Installer;
        const QString release = QStringLiteral("release-%1").arg(caseName);
        writeFile(served + "/versions.json", R"({"launcher": 3})");
        // A second updater, created after the delivery was changed. The directive holds the
        // installer's answer, so the download stays under way until the release file is written.
        AutoUpdater installing(kelvra::UpdateServer{m_server->httpsUrl() + caseName + "/" +
                                                    QStringLiteral("_hold@%1/%2/").arg(kInstaller, release)},
                               {});
        // The state is announced when the download starts, not when it ends, which gives the test
        // a moment in which the installer is on its way.
        QVERIFY(QTest::qWaitFor(
            [&] { return installing.state() == AutoUpdaterState::LauncherUpdateRequired; }, 60000));
        installing.checkAgain();
        QCOMPARE(installing.state(), AutoUpdaterState::LauncherUpdateRequired);
        writeFile(m_server->root() + "/" + release, {});
        QVERIFY(QTest::qWaitFor([&] { return processes->calls.contains("exit 0"); }, 60000));
        QCOMPARE(processes->calls, (QStringList{"start KelvraInstaller.exe ()", "exit 0"}));
        // Three manifests from the updater above and one from this one. A fifth would mean that
        // the request to check again had been heeded during the download.
        QCOMPARE(fileNames(m_server->requests("/" + caseName + "/")).count("versions.json"), 4);
        QVERIFY(reportedErrors(errors.text()).isEmpty());
    }

    // What the page says where the launcher comes from the package: the required version, this
    // launcher's version, the package, the command that upgrades it on Debian, and the download page.
    void guidesToThePackage() {
        // The argument is the required version; the 2 in the instructions is the running
        // launcher's own.
        const kelvra::autoupdate::LauncherPackageGuide guide = kelvra::autoupdate::launcherPackageGuide(3);
        QCOMPARE(guide.headline, "Kelvra Launcher 3 is required");
        QCOMPARE(guide.instructions,
                 "This is version 2. On this computer the launcher comes from the kelvra-launcher package. "
                 "Install version 3 with your system's software manager or, on Debian and Ubuntu, with:");
        QCOMPARE(guide.upgradeCommand, "sudo apt install --only-upgrade kelvra-launcher");
        QCOMPARE(guide.downloadHint,
                 "It can also be downloaded from https://kelvra.example/launcher/. Then start the launcher "
                 "again.");
        QCOMPARE(guide.downloadPage, QUrl("https://kelvra.example/launcher/"));
    }

private:
    // Created in initTestCase() and released in cleanupTestCase(). A pointer is needed because the
    // constructor starts the process and can throw.
    std::unique_ptr<kelvra::test::LocalUpdateServer> m_server;
    std::unique_ptr<kelvra::test::LocalUpdateServer> m_foreignServer;
    QTemporaryDir m_foreignPki;
    // Counted up before use, so that every case gets a folder name of its own. The names must not
    // repeat: the request log is not cleared between cases, and copying onto an existing file
    // would fail.
    int m_cases = 0;
};

// The tests need an event loop for the network and the timers, but no window, so the main function
// creates a QCoreApplication. The class with Q_OBJECT is defined in this source file, which is why
// the generated code is included after it.
QTEST_GUILESS_MAIN(TestAutoUpdate)
#include "test_autoupdate.moc"
