/*
 * Checks how the launcher recognises, starts and watches a Windows program under Wine, from single
 * helper functions up to whole launches. Tables of rows drive the checks of path translation, PE
 * recognition and the locale handed to Wine, while the process checks watch real children through
 * /proc. The two launch tests build a test home with the game, the tool and the library, store the
 * game's path in the settings, and then run GameLaunch until it stops: once with Wine, reading
 * back what the tool recorded, and once with a PATH that holds no programs. These tests change
 * process-wide state, namely environment variables and the shared notification, so the order of
 * their steps matters.
 */
#include "autoupdate/autoupdater.h"
#include "await.h"
#include "files.h"
#include "launch/gamelaunch.h"
#include "media/mediaplayers.h"
#include "notifications/notifications.h"
#include "platform/posix/processrun.h"
#include "platform/posix/windowsprogram.h"
#include "platform/posix/wineprocessstarter.h"
#include "platform/services.h"
#include "stderrcapture.h"
#include "store/settingsstore.h"
#include "testhome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

using kelvra::Notifications;
using kelvra::platform::WineProcessStarter;
using kelvra::test::await;
using kelvra::test::makeFile;
using kelvra::test::readAll;

namespace {

/// The first word of process processId's command line.
QByteArray firstWordOf(qint64 processId) {
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(processId));
    if (!commandLine.open(QIODevice::ReadOnly))
        return {};
    // The words in cmdline are separated by NUL bytes. An empty command line still splits into one
    // empty element, so first() has something to return.
    return commandLine.readAll().split('\0').first();
}

/// A DOS header whose PE header offset (at 0x3C) is offset, followed by filler up to size bytes.
QByteArray dosHeader(quint32 offset, int size) {
    // The buffer has at least 0x40 bytes even when size is smaller, so that the offset field at
    // 0x3C to 0x3F can be written without leaving it; left() then cuts it back to size.
    QByteArray bytes(qMax(size, 0x40), '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    // The offset is stored with its lowest byte first: 0x1000 becomes 00 10 00 00.
    for (int i = 0; i < 4; ++i)
        bytes[0x3C + i] = static_cast<char>(offset >> (8 * i) & 0xFF);
    return bytes.left(size);
}

} // namespace

// Qt Test runs the private slots as tests, once for each row of the matching _data slot where
// there is one.
class TestWine : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test and every row. The notification is one shared instance, so one left
    // by an earlier launch would otherwise be seen by the next launch's checks.
    void init() { Notifications::instance().dismiss(); }

    void windowsPaths_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("game executable")
            << "/home/me/Games/Battleborn/Binaries/Win64/Battleborn.exe"
            << "Z:\\home\\me\\Games\\Battleborn\\Binaries\\Win64\\Battleborn.exe";
        QTest::newRow("spaces stay inside")
            << "/home/me/.local/share/Kelvra/Kelvra Launcher/Kelvra.dll"
            << "Z:\\home\\me\\.local\\share\\Kelvra\\Kelvra Launcher\\Kelvra.dll";
        QTest::newRow("characters beyond ASCII kept") << "/srv/Spiele/Köln/O'Brien/游戏"
                                                      << "Z:\\srv\\Spiele\\Köln\\O'Brien\\游戏";
        QTest::newRow("root") << "/"
                              << "Z:\\";
        QTest::newRow("trailing separator") << "/mnt/games/"
                                            << "Z:\\mnt\\games\\";
        // Only input that begins with a slash is translated. Launch arguments that are no paths,
        // such as this one, must come through unchanged, and a relative path keeps even its
        // forward slashes.
        QTest::newRow("not a path: left alone") << "PvE_Prologue_P"
                                                << "PvE_Prologue_P";
        QTest::newRow("relative path: left alone") << "Binaries/Win64"
                                                   << "Binaries/Win64";
        QTest::newRow("empty") << ""
                               << "";
    }

    void windowsPaths() {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(QString::fromStdString(kelvra::platform::windowsPathOf(path.toStdString())), expected);
    }

    void windowsPrograms_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("windows");
        // The header is exactly 0x80 bytes long, so the signature appended to it lands at the
        // offset the header names. The explicit length of 4 keeps the two NUL bytes, at which a
        // plain C string would end.
        QByteArray pe = dosHeader(0x80, 0x80) + QByteArray("PE\0\0", 4) + QByteArray(64, '\0');
        QTest::newRow("PE header where 0x3C points") << pe << true;
        QTest::newRow("PE header at a large offset")
            << dosHeader(0x1000, 0x1000) + QByteArray("PE\0\0", 4) << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("MZ alone") << QByteArray("MZ") << false;
        // At 0x3E bytes the file ends in the middle of the four offset bytes, after 0x3C and 0x3D.
        QTest::newRow("DOS header cut before the offset") << dosHeader(0x40, 0x3E) << false;
        QTest::newRow("offset beyond the end") << dosHeader(0x400, 0x80) << false;
        QTest::newRow("PE signature cut short") << dosHeader(0x40, 0x40) + QByteArray("PE\0", 3) << false;
        QTest::newRow("other signature") << dosHeader(0x40, 0x40) + QByteArray("NE\0\0", 4) << false;
        // Everything but the first two bytes is that of the valid file, so the swapped letters
        // alone must decide.
        QTest::newRow("PE without MZ") << QByteArray("ZM") + pe.mid(2) << false;
        // The literal is in two pieces because E is a hexadecimal digit and would be taken into
        // the \x7F escape. With the zeros the file is 204 bytes long, so it does have a field at
        // 0x3C and is not turned down for its length.
        QTest::newRow("ELF") << QByteArray("\x7F"
                                           "ELF") +
                                    QByteArray(200, '\0')
                             << false;
        QTest::newRow("shell script") << QByteArray("#!/bin/sh\necho hello\n") << false;
    }

    void windowsPrograms() {
        QFETCH(QByteArray, content);
        QFETCH(bool, windows);
        QTemporaryDir dir;
        const QString path = dir.path() + "/program";
        makeFile(path, content);
        QCOMPARE(kelvra::platform::isWindowsProgram(path.toStdString()), windows);
    }

    void servedToolIsAWindowsProgram() {
        QVERIFY(kelvra::platform::isWindowsProgram(SERVED_TOOL));
        // A file that does not exist counts as no Windows program.
        QVERIFY(!kelvra::platform::isWindowsProgram(std::string(SERVED_TOOL) + ".missing"));
    }

    // What a process runs, as /proc tells it, with real processes: a shell waits for its cue and then
    // execs into a program under the first word given, as Wine's loader hands its process over to the
    // Windows program and puts that first.
    void processRun_data() {
        QTest::addColumn<QString>("firstWord");
        QTest::addColumn<bool>("named");
        QTest::newRow("Linux path") << "/home/me/.local/share/Kelvra/Kelvra Launcher/kelvra_cli.exe" << true;
        QTest::newRow("Windows path") << "Z:\\home\\me\\kelvra_cli.exe" << true;
        QTest::newRow("bare name") << "kelvra_cli.exe" << true;
        QTest::newRow("Wine's loader") << "/usr/lib/wine/wine64" << false;
        // The whole last component must match: this path ends with the name sought, so comparing
        // only the end of the word would accept it.
        QTest::newRow("a longer name") << "/opt/old_kelvra_cli.exe" << false;
        QTest::newRow("the name as a folder") << "/opt/kelvra_cli.exe/run" << false;
    }

    void processRun() {
        QFETCH(QString, firstWord);
        QFETCH(bool, named);
        using kelvra::platform::ProcessRun;
        const std::string name = "kelvra_cli.exe";
        QTemporaryDir dir;
        const QString cue = dir.path() + "/cue";
        QProcess process;
        // The word after the script becomes $0, so cue is $1 and firstWord is $2. exec keeps the
        // process id, which lets the same id be asked about before and after the change of
        // program; sleep 60 keeps the process alive for the checks.
        process.start("bash", {"-c", R"(while [ ! -e "$1" ]; do sleep 0.01; done; exec -a "$2" sleep 60)",
                               "bash", cue, firstWord});
        QVERIFY(process.waitForStarted());
        const qint64 id = process.processId();
        // The shell already carries firstWord as its last argument, so in the rows that name the
        // tool its name is somewhere in the command line. Only the first word, here bash, may
        // count.
        QCOMPARE(kelvra::platform::processRun(id, name), ProcessRun::OtherProgram);

        makeFile(cue);
        // The cue file only lets the shell go on; the exec happens some time later, so the check
        // waits until /proc shows the new first word.
        QVERIFY(QTest::qWaitFor([&] { return firstWordOf(id) == firstWord.toUtf8(); }));
        QCOMPARE(kelvra::platform::processRun(id, name),
                 named ? ProcessRun::NamedProgram : ProcessRun::OtherProgram);

        process.kill();
        // Waiting also reaps the child, which removes its entry from /proc. This is the other way
        // to have ended than the one in the next test.
        QVERIFY(process.waitForFinished());
        QCOMPARE(kelvra::platform::processRun(id, name), ProcessRun::Ended);
    }

    // A process that has ended but is not reaped yet still has its entry in /proc: it has ended all
    // the same.
    void processRunOfAnUnreapedProcess() {
        // The child leaves through _exit, which skips the exit handlers and the flushing of stdio
        // buffers it has copied from the test process.
        const pid_t child = fork();
        if (child == 0)
            _exit(0);
        QVERIFY(child > 0);
        // The child is reaped only when the test returns, so it stays a zombie during the check.
        // The guard comes after the check of child, so waitpid is not called with the -1 of a
        // failed fork.
        const auto reap = qScopeGuard([child] { waitpid(child, nullptr, 0); });
        // In stat the state letter follows the program name in parentheses, so ") Z " marks a
        // zombie. Without this wait the child might still be running when it is asked about.
        QVERIFY(QTest::qWaitFor([&] {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
            return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ");
        }));
        QCOMPARE(kelvra::platform::processRun(child, "kelvra_cli.exe"), kelvra::platform::ProcessRun::Ended);
    }

    // Only the character set changes, and only when it is not UTF-8 already.
    void wineGetsAUtf8Locale_data() {
        QTest::addColumn<QStringList>("player"); // NAME=value, as set
        QTest::addColumn<QStringList>("wine");   // what changes for Wine
        QTest::newRow("LANG=C") << QStringList{"LANG=C"} << QStringList{"LC_CTYPE=C.UTF-8"};
        QTest::newRow("nothing set") << QStringList{} << QStringList{"LC_CTYPE=C.UTF-8"};
        QTest::newRow("Latin-1 language")
            << QStringList{"LANG=de_DE.ISO-8859-1"} << QStringList{"LC_CTYPE=C.UTF-8"};
        QTest::newRow("UTF-8 kept") << QStringList{"LANG=de_DE.UTF-8"} << QStringList{};
        QTest::newRow("utf8 spelled short, with a modifier")
            << QStringList{"LANG=de_DE.utf8@euro"} << QStringList{};
        QTest::newRow("LC_CTYPE decides before LANG")
            << QStringList{"LANG=C", "LC_CTYPE=fr_FR.UTF-8"} << QStringList{};
        QTest::newRow("a Latin-1 LC_CTYPE under a UTF-8 LANG")
            << QStringList{"LANG=fr_FR.UTF-8", "LC_CTYPE=fr_FR.ISO-8859-1"}
            << QStringList{"LC_CTYPE=C.UTF-8"};
        // LC_ALL overrides LC_CTYPE, so adding LC_CTYPE here would have no effect; LC_ALL itself
        // has to change.
        QTest::newRow("LC_ALL=C decides over all")
            << QStringList{"LANG=de_DE.UTF-8", "LC_ALL=C"} << QStringList{"LC_ALL=C.UTF-8"};
        QTest::newRow("an empty LC_ALL is unset") << QStringList{"LANG=C.UTF-8", "LC_ALL="} << QStringList{};
    }

    void wineGetsAUtf8Locale() {
        QFETCH(QStringList, player);
        QFETCH(QStringList, wine);
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin"));
        // The name is the part before the first equals sign and the value is all that follows, so
        // "LC_ALL=" inserts an empty value rather than nothing.
        for (const QString &setting : player)
            environment.insert(setting.section('=', 0, 0), setting.section('=', 1));
        // Starting from a copy of the input makes the comparison cover the whole environment: PATH
        // and the player's other settings must come through untouched.
        QProcessEnvironment expected = environment;
        for (const QString &setting : wine)
            expected.insert(setting.section('=', 0, 0), setting.section('=', 1));
        QCOMPARE(kelvra::platform::wineEnvironment(environment).toStringList(), expected.toStringList());
    }

    // The real companion tool, as the update server serves it, started by a real launch through Wine,
    // with a player's UTF-8 locale and with LANG=C: "Köln" arrives whole either way.
    void toolGetsTheArgumentsThroughWine_data() {
        QTest::addColumn<QByteArray>("lang");
        QTest::newRow("LANG=C.UTF-8") << QByteArray("C.UTF-8");
        QTest::newRow("LANG=C") << QByteArray("C");
    }

    void toolGetsTheArgumentsThroughWine() {
        QFETCH(QByteArray, lang);
        const QByteArray playerLang = qgetenv("LANG");
        qputenv("LANG", lang);
        // Either of these two would decide before LANG and hide the value under test.
        qunsetenv("LC_ALL");
        qunsetenv("LC_CTYPE");
        const auto restore = qScopeGuard([&] { qputenv("LANG", playerLang); });
        kelvra::test::TestHome home;
        // The folder name brings together a space, an apostrophe and a letter beyond ASCII, each
        // of which could be damaged on the way through a command line.
        const QString game = home.path() + "/Games/Battle born O'Brien Köln";
        makeFile(game + "/Binaries/Win64/Battleborn.exe");
        await(kelvra::store::SettingsStore().writeValue("battlebornPath", game));
        const QString support = home.supportDirectory();
        QVERIFY(QFile::copy(SERVED_TOOL, support + "/kelvra_cli.exe"));
        makeFile(support + "/Kelvra.dll");

        // The launch lasts until Wine has loaded the tool, which may first have to set up its prefix; the
        // bound is only there to catch a launch that would never see it.
        kelvra::launch::GameLaunch launch([] {});
        launch.setStartBound(std::chrono::minutes(10));
        // Here the capture is given standard output, while withoutWine uses its default.
        kelvra::test::StderrCapture log(stdout);
        launch.start({"PvE_Prologue_P", "ModernSoldier"}, nullptr, nullptr);
        QVERIFY(QTest::qWaitFor([&] { return !launch.isRunning(); }, 180000));
        QVERIFY2(!log.text().contains("has not started"), qPrintable(log.text()));
        QVERIFY2(!Notifications::instance().isShown(), qPrintable(Notifications::instance().message()));

        const QString record = support + "/kelvra_cli.exe.args";
        // The tool writes its record on its own time, after the launch may already be over. Two
        // line ends mean that both arguments are there in full.
        QVERIFY(QTest::qWaitFor([&] { return readAll(record).count('\n') == 2; }, 180000));
        // replace() changes the string it is called on, so it works on copies; game and support
        // are const.
        const QByteArray expected = "Z:" + QString(game).replace('/', '\\').toUtf8() +
                                    "\\Binaries\\Win64\\Battleborn.exe\n" +
                                    "Z:" + QString(support).replace('/', '\\').toUtf8() + "\\Kelvra.dll\n";
        QCOMPARE(readAll(record), expected);
    }

    void withoutWine() {
        kelvra::test::TestHome home;
        const QString game = home.path() + "/Battleborn";
        makeFile(game + "/Binaries/Win64/Battleborn.exe");
        await(kelvra::store::SettingsStore().writeValue("battlebornPath", game));
        QVERIFY(QFile::copy(SERVED_TOOL, home.supportDirectory() + "/kelvra_cli.exe"));
        makeFile(home.supportDirectory() + "/Kelvra.dll");
        const QByteArray path = qgetenv("PATH");
        QTemporaryDir noWine;
        // PATH now names an empty folder, so no Wine can be found through it. Game, tool and
        // library are all in place, which leaves Wine as the one thing the launch lacks.
        qputenv("PATH", noWine.path().toUtf8());

        kelvra::launch::GameLaunch launch([] {});
        kelvra::test::StderrCapture report;
        launch.start({"PvE_Prologue_P", "ModernSoldier"}, nullptr, nullptr);
        QVERIFY(QTest::qWaitFor([&] { return !launch.isRunning(); }, 10000));
        // PATH is put back once the launch has stopped, since later code in this process would
        // otherwise search the empty folder.
        qputenv("PATH", path);

        const QString sentence = WineProcessStarter::kWineMissing;
        QVERIFY(QTest::qWaitFor([&] { return report.text().contains(sentence); }, 5000));
        // The missing Wine is reported in exactly one line, not once for each step that it stops.
        QCOMPARE(report.text().count('\n'), 1);
        QCOMPARE(Notifications::instance().message(), sentence);
        // The notification carries the sentence alone and offers no action.
        QCOMPARE(Notifications::instance().actionText(), QString());
    }
};

// This main creates a QCoreApplication, so the tests need no display, yet qWaitFor still has an
// event loop to run. The moc output is included below because the Q_OBJECT class is defined in a
// source file.
QTEST_GUILESS_MAIN(TestWine)
#include "test_wine.moc"
