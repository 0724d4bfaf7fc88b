#include "await.h"
#include "core/errorreport.h"
#include "files.h"
#include "home/homepagestate.h"
#include "home/updaterfactory.h"
#include "homedoubles.h"
#include "localupdateserver.h"
#include "log/logfile.h"
#include "platform/services.h"
#include "stderrcapture.h"
#include "store/settingsstore.h"
#include "testhome.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <stdexcept>

using kelvra::LogFile;
using kelvra::test::await;

namespace {

QByteArray contentOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestLog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { kelvra::test::useHomeDoubles(); }

    // Diagnostics, unhandled errors and Qt's own warnings all reach the file, each after its UTC time,
    // in $XDG_STATE_HOME/<company>/<product>.
    void consoleLinesReachTheFileWithTheirTime() {
        kelvra::test::TestHome home;
        const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
        // Written before the log is opened (the first test: it is not open yet), as a failed service
        // registration at start is.
        kelvra::diagnostic(QStringLiteral("Settings store: a diagnostic line with ü"));
        kelvra::startLogFile();
        const QString log = home.path() + QStringLiteral("/state/Kelvra/Kelvra Launcher/launcher.log");
        kelvra::reportError(std::make_exception_ptr(std::runtime_error("the update check failed")));
        qWarning("a warning of Qt's own");

        const QStringList lines =
            QString::fromUtf8(contentOf(log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QStringList expected{QStringLiteral("Settings store: a diagnostic line with ü"),
                                   QStringLiteral("Unhandled error: the update check failed"),
                                   QStringLiteral("a warning of Qt's own")};
        QCOMPARE(lines.size(), expected.size());
        for (int i = 0; i < lines.size(); ++i) {
            const qsizetype space = lines[i].indexOf(QLatin1Char(' '));
            const QDateTime time = QDateTime::fromString(lines[i].left(space), Qt::ISODateWithMs);
            QVERIFY2(time.isValid() && time.timeSpec() == Qt::UTC &&
                         lines[i].at(space - 1) == QLatin1Char('Z'),
                     qPrintable(lines[i]));
            QVERIFY(time >= before && time <= QDateTime::currentDateTimeUtc());
            QCOMPARE(lines[i].mid(space + 1), expected[i]);
        }
    }

    // The log may be sent to anyone: a store that cannot be read, or a stored setting that is not a
    // number, is named in it, but nothing of what the store holds.
    void settingValuesNeverReachTheFile() {
        kelvra::test::TestHome home;
        kelvra::startLogFile();
        const QString log = home.path() + QStringLiteral("/state/Kelvra/Kelvra Launcher/launcher.log");
        kelvra::store::SettingsStore store;
        const std::string damaged = R"({"battlebornPath":"/home/secret-player/games","FOV":)";
        kelvra::test::makeFile(
            home.storeFile(),
            QByteArray::fromStdString(kelvra::platform::services().dataProtection->protect(damaged)));
        QVERIFY(!kelvra::test::failureOf(store.hasKey("battlebornPath")).isEmpty());

        await(store.writeValue("FOV", QStringLiteral("secret-not-a-number")));
        kelvra::home::HomePageState state;
        kelvra::test::StderrCapture errors;
        state.start();
        QVERIFY(QTest::qWaitFor([&] { return errors.text().contains("FOV"); }));
        // The page's store work ends here, not in the next test's log: the other settings' defaults
        // are written once all its reads are done.
        QVERIFY(QTest::qWaitFor([&] {
            for (const char *key : {"mouseSensitivityX", "mouseSensitivityY", "subtitles", "menuMusic"})
                if (!await(store.hasKey(QString::fromLatin1(key))))
                    return false;
            return true;
        }));
        kelvra::store::SettingsStore::waitForPendingOperations();
        // And so does its update check, which finds no server: a check still waiting for the server's
        // answer would go on in the page's updater after the page has gone.
        QVERIFY(QTest::qWaitFor([&] {
            return state.autoUpdater()->state() == kelvra::AutoUpdaterState::FailedToCheckForUpdates;
        }));

        const QByteArray written = contentOf(log);
        QVERIFY2(written.contains("FOV holds a text that is not a decimal number"), written.constData());
        QVERIFY2(written.contains("not JSON"), written.constData());
        QVERIFY2(!written.contains("secret"), written.constData());
    }

    // A start over a store in which every key holds a marker, one of them a version record that is no
    // number: the home page reads each setting and the updater, against a real update server, reads the
    // records. The log names what it could not use by its key, and holds no marker.
    void storedValuesNeverReachTheFile_data() {
        QTest::addColumn<QString>("damagedRecord");
        QTest::addColumn<QString>("otherRecord");
        // The other record is read too when it comes first: a number that appears nowhere else.
        QTest::newRow("the tool's record")
            << QStringLiteral("installedCLIVersion") << QStringLiteral("installedDLLVersion");
        QTest::newRow("the library's record")
            << QStringLiteral("installedDLLVersion") << QStringLiteral("installedCLIVersion");
    }
    void storedValuesNeverReachTheFile() {
        QFETCH(QString, damagedRecord);
        QFETCH(QString, otherRecord);
        kelvra::test::TestHome home;
        kelvra::startLogFile();
        const QString log = home.path() + QStringLiteral("/state/Kelvra/Kelvra Launcher/launcher.log");
        const QString pki = QStringLiteral(KELVRA_TEST_PKI_DIR);
        kelvra::test::LocalUpdateServer server(pki + "/tls.pem", pki + "/tls.key");
        kelvra::test::makeFile(server.root() + "/versions.json", R"({"launcher": 1, "CLI": 1, "DLL": 1})");
        kelvra::home::updaterFactory() =
            [url = server.httpsUrl()](kelvra::AutoUpdater::StateCallback onChanged) {
                return std::make_unique<kelvra::AutoUpdater>(kelvra::UpdateServer{url}, std::move(onChanged));
            };
        const auto restore = qScopeGuard([] { kelvra::test::useHomeDoubles(); });

        kelvra::store::SettingsStore store;
        for (const char *key :
             {"battlebornPath", "FOV", "mouseSensitivityX", "mouseSensitivityY", "subtitles", "menuMusic"})
            await(store.writeValue(QString::fromLatin1(key), QStringLiteral("marker-%1").arg(key)));
        await(store.writeValue(damagedRecord,
                               QStringLiteral("marker-record ") + QString(4000, QLatin1Char('m'))));
        const QString otherVersion = QStringLiteral("987654321");
        await(store.writeValue(otherRecord, otherVersion));

        kelvra::home::HomePageState state;
        state.start();
        QVERIFY(QTest::qWaitFor(
            [&] { return state.autoUpdater()->state() == kelvra::AutoUpdaterState::FailedToCheckForUpdates; },
            60000));
        kelvra::store::SettingsStore::waitForPendingOperations();

        const QByteArray written = contentOf(log);
        QVERIFY2(written.contains(damagedRecord.toUtf8()), written.constData());
        QVERIFY2(written.contains("FOV holds a text that is not a decimal number"), written.constData());
        QVERIFY2(!written.contains("marker"), written.constData());
        QVERIFY2(!written.contains(otherVersion.toUtf8()), written.constData());
    }

    // The file never grows past 1 MiB: the line that would take it past is the first of a new file, and
    // one old file is kept.
    void rotatesAtOneMebibyte() {
        QTemporaryDir folder;
        LogFile &log = LogFile::instance();
        log.open(folder.path());
        const QString path = folder.filePath(QStringLiteral("launcher.log"));
        const QString line(200, QLatin1Char('x'));
        const qint64 entry = qint64(QByteArray("2026-01-01T00:00:00.000Z ").size() + line.size() + 1);
        const qint64 fitting = LogFile::kRotationSize / entry;
        for (qint64 i = 0; i < fitting; ++i)
            log.append(line);
        QVERIFY(!QFile::exists(path + QStringLiteral(".1")));
        const qint64 full = QFileInfo(path).size();
        QCOMPARE(full, fitting * entry);

        const QString next =
            QStringLiteral("the first line of the next file ").leftJustified(line.size(), '.');
        log.append(next);
        QCOMPARE(QFileInfo(path + QStringLiteral(".1")).size(), full);
        QCOMPARE(QFileInfo(path).size(), entry);
        QVERIFY(contentOf(path).endsWith((QLatin1Char(' ') + next + QLatin1Char('\n')).toUtf8()));

        for (qint64 i = 0; i < fitting; ++i)
            log.append(line);
        QVERIFY(QFileInfo(path).size() <= LogFile::kRotationSize);
        QVERIFY(contentOf(path + QStringLiteral(".1")).contains("the first line of the next file"));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 2);
    }

    // A folder the log cannot be written in costs one line on standard error; the console lines go on.
    void unwritableFolderChangesNothingElse() {
        QTemporaryDir folder;
        const QString blocked = folder.filePath(QStringLiteral("launcher.log"));
        QVERIFY(QDir().mkpath(blocked)); // a folder where the file should be
        kelvra::test::StderrCapture errors;
        LogFile::instance().open(folder.path());
        kelvra::diagnostic(QStringLiteral("a line after the log was given up"));
        kelvra::reportError(std::make_exception_ptr(std::runtime_error("an error after it")));
        const QString captured = errors.text();
        QCOMPARE(captured.count(QStringLiteral("cannot be written")), 1);
        QVERIFY(captured.contains(QStringLiteral("Unhandled error: an error after it")));
        QVERIFY(QFileInfo(blocked).isDir());
    }
};

QTEST_GUILESS_MAIN(TestLog)
#include "test_log.moc"
