/*
 * Checks that a launch writes the game's configuration file, starts the companion tool and, when a
 * step fails, tells the player and the log why. The tests set up a home and a game folder, replace
 * entries of the shared services() where needed, and then call writeConfiguration directly or
 * drive a GameLaunch. The doubles record calls or fail on demand, so a test can compare the exact
 * order of music calls, phases and starts. GameLaunch works in the background, so its results are
 * awaited with qWaitFor, which keeps the event loop running. The services and the Notifications
 * instance are shared by the whole process, so what one test leaves there could reach the next.
 */
#include "autoupdate/autoupdater.h"
#include "await.h"
#include "files.h"
#include "launch/gamelaunch.h"
#include "media/mediaplayers.h"
#include "notifications/notifications.h"
#include "platform/qprocessstarter.h"
#include "platform/services.h"
#include "smalldisk.h"
#include "stderrcapture.h"
#include "store/settingsstore.h"
#include "testhome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

#include <atomic>

using kelvra::Notifications;
using kelvra::launch::Selection;
using kelvra::store::SettingsStore;
using kelvra::test::await;
using kelvra::test::failureOf;
using kelvra::test::makeFile;
using kelvra::test::readAll;

namespace {

/// Records what the launch asks of the menu music.
class RecordingMusic : public kelvra::media::MenuMusicPlayer {
public:
    // Volume, looping and play leave no entry in calls, so a comparison of calls sees stop and
    // release alone, in the order they came.
    void setVolume(double) override {}
    void setLooping(bool) override {}
    void play(const QString &) override {}
    void stop() override { calls << "stop"; }
    void release() override { calls << "release"; }
    QStringList calls;
};

/// A game folder holding the game executable, stored as the game folder.
QString makeGameFolder(const QString &home, const QString &name) {
    const QString folder = home + "/" + name;
    makeFile(folder + "/Binaries/Win64/Battleborn.exe");
    // Awaited, so that the path is in the store before the caller starts anything that reads it.
    // The caller builds the path of config.json from the returned folder.
    await(SettingsStore().writeValue("battlebornPath", folder));
    return folder;
}

// The map comes first, then the character: they end up as mapToLoad and characterToLoad in the
// configuration file.
const Selection kFirstChoice{"PvE_Prologue_P", "ModernSoldier"};

/// The real data protection, but every read of the store from the given one on fails as an unreadable
/// store does.
class FailingFromRead : public kelvra::platform::DataProtection {
public:
    // Shares ownership of the real protection, which therefore lives on after this object has
    // taken its place in the services. failingRead counts from 1.
    FailingFromRead(std::shared_ptr<kelvra::platform::DataProtection> real, int failingRead)
        : m_real(std::move(real)), m_failingRead(failingRead) {}
    std::string protect(const std::string &plain) const override { return m_real->protect(plain); }
    std::string unprotect(const std::string &blob) const override {
        // The count rises before the comparison: with failingRead 2 the first read gives 1 and
        // passes, the second gives 2 and throws, and so does every later one. With 1 no read
        // succeeds.
        if (++m_reads >= m_failingRead)
            throw kelvra::platform::DataProtectionError("The settings cannot be read", 13);
        return m_real->unprotect(blob);
    }

private:
    std::shared_ptr<kelvra::platform::DataProtection> m_real;
    int m_failingRead;
    // Mutable because unprotect is const and still has to count; atomic so that reads from
    // different threads are counted correctly.
    mutable std::atomic<int> m_reads = 0;
};

/// Starts nothing: counts the starts, and says that the program has started only once told so. The
/// launch asks from a background thread.
class HeldStarter : public kelvra::platform::ProcessStarter {
public:
    // An arbitrary id that belongs to no process started here. The log line expected when the
    // bound passes names it, so the two must change together.
    static constexpr qint64 kProcessId = 4242;
    qint64 startDetached(const QString &, const QStringList &) override {
        ++starts;
        return kProcessId;
    }
    // The answer is the same for any process, but a question counts only when it names the id that
    // startDetached returned and the path of the tool. A test that waits for questions thereby
    // also checks that the launch asks about the right process.
    bool hasStarted(qint64 processId, const QString &program) const override {
        if (processId == kProcessId && program.endsWith("/kelvra_cli.exe"))
            ++questions;
        return started;
    }
    // Does nothing, so that a request to exit cannot end the test process.
    void exitLauncher(int) override {}

    // Atomic because two threads meet here: the launch raises starts and questions while the test
    // reads them, and the test sets started while the launch reads it.
    std::atomic<int> starts = 0;
    mutable std::atomic<int> questions = 0;
    std::atomic<bool> started = false;
};

} // namespace

using StoredSettings = QList<QPair<QString, QString>>;
// The alias is needed by the macros: written out, the comma inside QPair would be taken as a
// separator between macro arguments, here and in QFETCH.
Q_DECLARE_METATYPE(StoredSettings)

class TestLaunch : public QObject {
    Q_OBJECT

private slots:
    void configurationFile_data() {
        QTest::addColumn<StoredSettings>("stored");
        QTest::addColumn<Selection>("selection");
        // Compared byte for byte, so the order of the members, the missing spaces and the quotes
        // around numbers are all part of the expectation.
        QTest::addColumn<QByteArray>("expected");

        // With an empty store every setting falls back to its default: 90.0 for the field of view,
        // 50.0 for both sensitivities and false for the subtitles.
        QTest::newRow("nothing stored")
            << StoredSettings{} << kFirstChoice
            << QByteArray("{\"FOV\":\"90.0\",\"MouseSensitivityX\":\"50.0\",\"MouseSensitivityY\":\"50.0\","
                          "\"subtitles\":\"false\","
                          "\"mapToLoad\":\"PvE_Prologue_P\",\"characterToLoad\":\"ModernSoldier\"}");
        // The settings are stored in another order than the file lists them, and FOV is stored as
        // 90, which must not turn into 90.0 on the way.
        QTest::newRow("stored texts copied unchanged, in member order")
            << StoredSettings{{"subtitles", "true"},
                              {"mouseSensitivityY", "37.85"},
                              {"FOV", "90"},
                              {"mouseSensitivityX", "1.0"}}
            << Selection{"Observatory_p", "BoyAndDjinn"}
            << QByteArray("{\"FOV\":\"90\",\"MouseSensitivityX\":\"1.0\",\"MouseSensitivityY\":\"37.85\","
                          "\"subtitles\":\"true\","
                          "\"mapToLoad\":\"Observatory_p\",\"characterToLoad\":\"BoyAndDjinn\"}");
        QTest::newRow("escaped and non-ASCII texts")
            << StoredSettings{{"FOV", "95.0"}, {"subtitles", "a\"b\\c"}, {"mouseSensitivityX", "größe"}}
            << kFirstChoice
            << QByteArray("{\"FOV\":\"95.0\",\"MouseSensitivityX\":\"größe\",\"MouseSensitivityY\":\"50.0\","
                          "\"subtitles\":\"a\\\"b\\\\c\",\"mapToLoad\":\"PvE_Prologue_P\","
                          "\"characterToLoad\":\"ModernSoldier\"}");
    }

    void configurationFile() {
        QFETCH(StoredSettings, stored);
        QFETCH(Selection, selection);
        QFETCH(QByteArray, expected);
        kelvra::test::TestHome home;
        const QString game = makeGameFolder(home.path(), "Battleborn");
        for (const auto &[key, value] : stored)
            await(SettingsStore().writeValue(key, value));
        // An existing file with other content is replaced whole.
        const QString config = game + "/Binaries/Win64/config.json";
        // The old content is longer than any expected text, so a write that did not truncate or
        // replace the file would leave a tail of x and fail the comparison.
        makeFile(config, QByteArray(4096, 'x'));

        await(kelvra::launch::writeConfiguration(selection));
        QCOMPARE(readAll(config), expected);
    }

    void failedReadKeepsTheOldFile_data() {
        QTest::addColumn<int>("failingRead");
        // The game folder is read first, then FOV, the two sensitivities and the subtitles.
        QTest::newRow("game folder") << 1;
        QTest::newRow("FOV") << 2;
        QTest::newRow("subtitles, the last setting") << 5;
    }

    void failedReadKeepsTheOldFile() {
        QFETCH(int, failingRead);
        kelvra::test::TestHome home;
        const QString game = makeGameFolder(home.path(), "Battleborn");
        await(SettingsStore().writeValue("FOV", "95.0"));
        const QString config = game + "/Binaries/Win64/config.json";
        const QByteArray old = "{\"FOV\":\"70.0\",\"from\":\"the last launch\"}";
        makeFile(config, old);
        // A reference to the entry in the services, so the assignment below changes what the
        // launch itself uses. The swap comes after the game folder and FOV are stored; otherwise
        // reads made while setting up could use up the count, and the wrong read would fail.
        auto &protection = kelvra::platform::services().dataProtection;
        protection = std::make_shared<FailingFromRead>(protection, failingRead);

        QVERIFY(!failureOf(kelvra::launch::writeConfiguration(kFirstChoice)).isEmpty());
        QCOMPARE(readAll(config), old);
        // Nothing else is left behind in the game's folder.
        QCOMPARE(QDir(game + "/Binaries/Win64").entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"Battleborn.exe", "config.json"}));
    }

    // A game folder on a full disk: the launch fails with the file system's reason and the last
    // launch's configuration stays whole.
    void fullDiskKeepsTheOldFile() {
        kelvra::test::TestHome home;
        kelvra::test::SmallDisk disk;
        if (!disk.isMounted())
            QSKIP(qPrintable("a small tmpfs cannot be mounted here: " + disk.failure()));
        // The game folder lies on the small disk while the settings stay in the test home, so
        // filling the disk hits the writing of the configuration and not the reading of the store.
        const QString game = makeGameFolder(disk.path(), "Battleborn");
        const QString config = game + "/Binaries/Win64/config.json";
        const QByteArray old = "{\"FOV\":\"70.0\",\"from\":\"the last launch\"}";
        makeFile(config, old);
        // Filled last, because the executable and the old configuration need room on the same
        // disk.
        disk.fill();

        const QString failure = failureOf(kelvra::launch::writeConfiguration(kFirstChoice));
        QVERIFY2(failure.contains("No space left on device"), qPrintable(failure));
        QCOMPARE(readAll(config), old);
        // A temporary file left beside config.json would show up here as a third name, even a
        // hidden one.
        QCOMPARE(QDir(game + "/Binaries/Win64").entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"Battleborn.exe", "config.json"}));
    }

    // QTest runs this before every test function and every data row, so a notification left by one
    // row cannot pass for the result of the next.
    void init() { Notifications::instance().dismiss(); }

    // Every failure ends the launch, goes to the default error report as one line, and is told to the
    // player in words of the game and its files, never in a system call's; a missing game comes with
    // the way to choose the folder again, a failure that only the log explains with the way to the log.
    void failures_data() {
        QTest::addColumn<QString>(
            "game"); // "not stored", "no Win64", "no executable", "present", "config is a folder"
        QTest::addColumn<QString>("tool"); // "recorder", "missing", "not a program"
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("told"); // a pattern; <game> and <support> stand for the folders
        QTest::addColumn<QString>("action");
        // The calls expected on the player, in order; empty for a launch that fails before it
        // tries to start the tool.
        QTest::addColumn<QStringList>("music");
        QTest::addColumn<bool>("configWritten");

        // The told texts are regular expressions, so a full stop is written with two backslashes,
        // which leave one in the pattern; unescaped it would match any character.
        const QString notFound = "The game was not found in <game>\\. Choose the game folder again\\.";
        QTest::newRow("no game folder stored") << "not stored"
                                               << "recorder"
                                               << "No game folder"
                                               << "No game folder is set\\. Choose the game folder\\."
                                               << "Choose folder" << QStringList{} << false;
        QTest::newRow("game folder moved away")
            << "no Win64"
            << "recorder"
            << "Battleborn.exe is missing" << notFound << "Choose folder" << QStringList{} << false;
        QTest::newRow("game executable gone")
            << "no executable"
            << "recorder"
            << "Battleborn.exe is missing" << notFound << "Choose folder" << QStringList{} << false;
        // Without an updater there is no check to run again; the file is named instead.
        QTest::newRow("tool not downloaded") << "present"
                                             << "missing"
                                             << "kelvra_cli.exe is missing: no download of it has completed"
                                             << "A file the game needs is missing: <support>/kelvra_cli\\.exe"
                                             << "" << QStringList{} << true;
        // The latest of the failures: the configuration is already written by then, and the music
        // is stopped and released although no game comes up.
        QTest::newRow("tool cannot be started")
            << "present"
            << "not a program"
            << "Could not start"
            << "The game could not be started\\. The log has the details\\."
            << "Open log folder" << QStringList{"stop", "release"} << true;
        // configWritten is true here although no file was written: QFile::exists also answers true
        // for a folder, and the folder named config.json is still there.
        QTest::newRow("configuration cannot be written")
            << "config is a folder"
            << "recorder"
            << "Cannot write"
            << "The game's configuration file could not be written, so the game was not started\\. The file "
               "is "
               "<game>/Binaries/Win64/config\\.json"
            << "Open log folder" << QStringList{} << true;
    }

    void failures() {
        QFETCH(QString, game);
        QFETCH(QString, tool);
        QFETCH(QString, error);
        QFETCH(QString, told);
        QFETCH(QString, action);
        QFETCH(QStringList, music);
        QFETCH(bool, configWritten);
        kelvra::test::TestHome home;
        // The real starter, so that the row whose tool is not a program fails in the system's own
        // attempt to start it.
        kelvra::platform::services().processStarter = std::make_shared<kelvra::platform::QProcessStarter>();
        const QString folder = home.path() + "/Battle born";
        const QString support = home.supportDirectory();
        if (game != "not stored")
            await(SettingsStore().writeValue("battlebornPath", folder));
        if (game == "no executable")
            QDir().mkpath(folder + "/Binaries/Win64");
        if (game == "present" || game == "config is a folder")
            makeFile(folder + "/Binaries/Win64/Battleborn.exe");
        // The inner folder keeps config.json from being empty, so it can be neither overwritten as
        // a file nor replaced by renaming a file onto it.
        if (game == "config is a folder")
            QDir().mkpath(folder + "/Binaries/Win64/config.json/inside");
        // Present in every row, so that a row about the tool fails because of the tool and not
        // because of this library.
        makeFile(support + "/Kelvra.dll");
        // The copy writes its arguments beside itself, to kelvra_cli.exe.args. That this file is
        // absent at the end shows that the tool never ran.
        if (tool == "recorder")
            QVERIFY(QFile::copy(ARGV_RECORDER, support + "/kelvra_cli.exe"));
        if (tool == "not a program")
            makeFile(support + "/kelvra_cli.exe", "neither a program of this system nor a Windows one");

        // Declared before the launch, which is given its address, and so destroyed after it.
        RecordingMusic player;
        int chooserRuns = 0;
        kelvra::launch::GameLaunch launch([&] { ++chooserRuns; });
        QList<bool> running;
        connect(&launch, &kelvra::launch::GameLaunch::runningChanged, this,
                [&] { running << launch.isRunning(); });
        // Set up before the start, so that nothing the launch reports is missed.
        kelvra::test::StderrCapture report;
        launch.start(kFirstChoice, &player, nullptr);
        QVERIFY(QTest::qWaitFor([&] { return !launch.isRunning(); }, 5000));
        QCOMPARE(running, (QList<bool>{true, false}));
        QVERIFY(QTest::qWaitFor([&] { return report.text().contains(error); }, 5000));
        QCOMPARE(report.text().count('\n'), 1); // one line in the default error report
        QCOMPARE(player.calls, music);
        QCOMPARE(QFile::exists(folder + "/Binaries/Win64/config.json"), configWritten);
        QVERIFY(!QFile::exists(support + "/kelvra_cli.exe.args"));

        const Notifications &notifications = Notifications::instance();
        QVERIFY(notifications.isShown());
        // The folders are escaped before they go into the pattern, since a path may hold
        // characters with a meaning there. The anchors make the whole message match, so surplus
        // words fail too. told is copied because replace changes the string it is called on.
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(
            QString(told)
                .replace("<game>", QRegularExpression::escape(QDir::toNativeSeparators(folder)))
                .replace("<support>", QRegularExpression::escape(QDir::toNativeSeparators(support)))));
        QVERIFY2(pattern.match(notifications.message()).hasMatch(), qPrintable(notifications.message()));
        // The player reads no system call's words; those are in the report.
        QVERIFY2(!notifications.message().contains("execv") &&
                     !notifications.message().contains("Could not start"),
                 qPrintable(notifications.message()));
        QCOMPARE(notifications.actionText(), action);
        // Where a folder can be chosen, the action must run the chooser once. Where the action has
        // no text, triggering it must run nothing. Either way the notification closes.
        if (action != "Open log folder") {
            Notifications::instance().triggerAction();
            QCOMPARE(chooserRuns, action.isEmpty() ? 0 : 1);
            QVERIFY(!notifications.isShown());
        }
    }

    // The launch lasts until the tool has really started, or until the bound has passed, which the log
    // then tells; presses meanwhile start nothing, and the music plays on until the launch ends.
    void launchLastsUntilTheToolHasStarted_data() {
        QTest::addColumn<bool>("toolStarts");
        QTest::addColumn<int>("boundMs");
        QTest::addColumn<QString>("logged");
        // Ten minutes is far beyond the ten seconds the test waits for the end, so a launch that
        // ends in this row ended because the tool started. The other row's 300 ms appear in the
        // log as 0.3 s.
        QTest::newRow("the tool starts") << true << 600000 << QString();
        QTest::newRow("the bound passes")
            << false << 300
            << "kelvra_cli.exe (process 4242) has not started within 0.3 s; the launch ends without waiting "
               "for it any longer";
    }

    void launchLastsUntilTheToolHasStarted() {
        QFETCH(bool, toolStarts);
        QFETCH(int, boundMs);
        QFETCH(QString, logged);
        using kelvra::launch::LaunchPhase;
        kelvra::test::TestHome home;
        makeGameFolder(home.path(), "Battleborn");
        makeFile(home.supportDirectory() + "/kelvra_cli.exe");
        makeFile(home.supportDirectory() + "/Kelvra.dll");
        // Held here as well as in the services, so that the test can read the counters and release
        // the launch while it runs.
        auto starter = std::make_shared<HeldStarter>();
        kelvra::platform::services().processStarter = starter;

        RecordingMusic player;
        kelvra::launch::GameLaunch launch([] {});
        launch.setStartBound(std::chrono::milliseconds(boundMs));
        QList<LaunchPhase> phases;
        connect(&launch, &kelvra::launch::GameLaunch::phaseChanged, this, [&] { phases << launch.phase(); });
        // Captures standard output, where this log line is expected, unlike the error report of
        // the failure tests.
        kelvra::test::StderrCapture log(stdout);
        launch.start(kFirstChoice, &player, nullptr);
        QVERIFY(QTest::qWaitFor([&] { return starter->starts == 1; }));
        if (toolStarts) {
            // Asked again and again, the launch goes on waiting, and presses start nothing.
            QVERIFY(QTest::qWaitFor([&] { return starter->questions >= 3; }));
            launch.start(kFirstChoice, &player, nullptr);
            launch.start(kFirstChoice, &player, nullptr);
            QCOMPARE(launch.phase(), LaunchPhase::StartingGame);
            QVERIFY(player.calls.isEmpty());
            // Ends the waiting: the next question about the process is answered with yes. In the
            // row where the bound passes, this is never set.
            starter->started = true;
        }

        QVERIFY(QTest::qWaitFor([&] { return !launch.isRunning(); }, 10000));
        // Checked after the launch has ended, so a start caused late by one of the extra presses
        // would be counted as well.
        QCOMPARE(starter->starts, 1);
        // Each phase appears once. A press that had begun a second launch would have added phases
        // to the list.
        QCOMPARE(phases,
                 (QList<LaunchPhase>{LaunchPhase::Preparing, LaunchPhase::StartingGame, LaunchPhase::Idle}));
        QCOMPARE(player.calls, (QStringList{"stop", "release"}));
        const QString text = log.text();
        if (logged.isEmpty())
            QVERIFY2(!text.contains("has not started"), qPrintable(text));
        else
            QVERIFY2(text.contains(QDir::toNativeSeparators(home.supportDirectory()) + "/" + logged),
                     qPrintable(text));
        // Holds for both rows: a tool that is slow to start is noted in the log, but the player is
        // not told of a failure.
        QVERIFY(!Notifications::instance().isShown());
    }

    void toolGetsTwoArguments() {
        kelvra::test::TestHome home;
        kelvra::platform::services().processStarter = std::make_shared<kelvra::platform::QProcessStarter>();
        // Quotes, spaces, a backslash and non-ASCII letters in one folder name: each path must
        // still reach the tool as a single argument, neither split nor altered.
        const QString game = makeGameFolder(home.path(), "Games \"Battle\" born ü 'x' \\ 游戏");
        const QString support = home.supportDirectory();
        QVERIFY(QFile::copy(ARGV_RECORDER, support + "/kelvra_cli.exe"));
        makeFile(support + "/Kelvra.dll");

        RecordingMusic player;
        kelvra::launch::GameLaunch launch([] {});
        QList<bool> running;
        connect(&launch, &kelvra::launch::GameLaunch::runningChanged, this,
                [&] { running << launch.isRunning(); });
        launch.start(kFirstChoice, &player, nullptr);
        launch.start(kFirstChoice, &player, nullptr); // a second press while the first runs is ignored
        const QString record = support + "/kelvra_cli.exe.args";
        // Existence alone is not enough, because the recorder creates the file before it writes
        // the array into it; an early read would find it empty.
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(record) && !readAll(record).isEmpty(); }, 5000));
        // The recorder leaves out its own path, so the list must be exactly the game's executable
        // followed by the library.
        QCOMPARE(QJsonDocument::fromJson(readAll(record)).array().toVariantList(),
                 (QVariantList{game + "/Binaries/Win64/Battleborn.exe", support + "/Kelvra.dll"}));
        QVERIFY(QTest::qWaitFor([&] { return !launch.isRunning(); }, 5000));
        // One change to running and one back: the second press added no run of its own.
        QCOMPARE(running, (QList<bool>{true, false}));
        QCOMPARE(player.calls, (QStringList{"stop", "release"}));
        QVERIFY(!Notifications::instance().isShown()); // a launch that works says nothing
    }
};

// Runs with a QCoreApplication, which gives the event loop that qWaitFor needs without requiring a
// display.
QTEST_GUILESS_MAIN(TestLaunch)
#include "test_launch.moc"
