#include "autoupdate/autoupdater.h"
#include "files.h"
#include "home/updaterfactory.h"
#include "homedoubles.h"
#include "launch/gamelaunch.h"
#include "launcherwindow.h"
#include "localupdateserver.h"
#include "notifications/notifications.h"
#include "platform/processstarter.h"
#include "platform/services.h"
#include "stderrcapture.h"
#include "testhome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

using kelvra::AutoUpdater;
using kelvra::AutoUpdaterState;
using kelvra::Notifications;
using kelvra::home::HomePageState;

namespace {

/// Records the programs a launch starts instead of starting them.
class RecordingProcessStarter : public kelvra::platform::ProcessStarter {
public:
    qint64 startDetached(const QString &program, const QStringList &) override {
        started << program;
        return 0;
    }
    void exitLauncher(int) override {}
    QStringList started;
};

void serveComponents(const QString &folder) {
    const QString companions = QStringLiteral(KELVRA_COMPANIONS_DIR "/signed/");
    QVERIFY(QDir().mkpath(folder));
    for (const char *name : {"Kelvra.dll", "kelvra_cli.exe"})
        QVERIFY(QFile::copy(companions + name, folder + "/" + name));
    kelvra::test::makeFile(folder + "/versions.json", R"({"launcher": 2, "CLI": 3, "DLL": 5})");
}

} // namespace

// A launch on a first run, before any component has been downloaded, with the real updater against
// the local update server: the player is told in words why the game cannot start yet, and a way on
// runs the check again and then the launch.
class TestLaunchComponents : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        const QString pki = QStringLiteral(KELVRA_TEST_PKI_DIR);
        m_server = std::make_unique<kelvra::test::LocalUpdateServer>(pki + "/tls.pem", pki + "/tls.key");
    }

    void init() { Notifications::instance().dismiss(); }

    // The check failed: the launch says why in the updater's words, and "Try again" checks again,
    // downloads the components and starts the game.
    void tryAgainChecksAndLaunches() {
        kelvra::test::TestHome home;
        kelvra::test::storeGameFolder(home);
        auto starter = std::make_shared<RecordingProcessStarter>();
        kelvra::platform::services().processStarter = starter;
        const QString served = m_server->root() + "/failed-first";
        QVERIFY(QDir().mkpath(served)); // with no list of versions yet: answered 404
        AutoUpdater updater(kelvra::UpdateServer{m_server->httpsUrl() + "failed-first/"}, {});
        QVERIFY(
            QTest::qWaitFor([&] { return updater.state() == AutoUpdaterState::FailedToCheckForUpdates; }));

        kelvra::launch::GameLaunch launch([] {});
        kelvra::test::StderrCapture report;
        launch.start({"PvE_Prologue_P", "ModernSoldier"}, nullptr, &updater);
        QVERIFY(QTest::qWaitFor([&] { return !launch.isRunning(); }));
        Notifications &notifications = Notifications::instance();
        QCOMPARE(notifications.message(),
                 "The game's files have not been downloaded yet. The update server could "
                 "not provide the list of versions (answer 404).");
        QCOMPARE(notifications.actionText(), "Try again");
        QVERIFY(starter->started.isEmpty());
        QVERIFY(QTest::qWaitFor([&] { return report.text().contains("kelvra_cli.exe is missing"); }));

        serveComponents(served);
        notifications.triggerAction();
        QVERIFY(launch.isRunning()); // from the press on, while the check runs
        QVERIFY(QTest::qWaitFor([&] { return !starter->started.isEmpty(); }, 60000));
        QCOMPARE(starter->started, QStringList{home.supportDirectory() + "/kelvra_cli.exe"});
        QCOMPARE(updater.state(), AutoUpdaterState::Done);
        QVERIFY(QTest::qWaitFor([&] { return !launch.isRunning(); }));
        QVERIFY2(!notifications.isShown(), qPrintable(notifications.message()));
    }

    // A launch while the first check still runs waits for it, rather than failing on files that the
    // check is about to bring.
    void launchWaitsForTheRunningCheck() {
        kelvra::test::TestHome home;
        kelvra::test::storeGameFolder(home);
        auto starter = std::make_shared<RecordingProcessStarter>();
        kelvra::platform::services().processStarter = starter;
        const QString served = m_server->root() + "/held";
        serveComponents(served);
        AutoUpdater updater(
            kelvra::UpdateServer{m_server->httpsUrl() + "_hold@versions.json/release-held/held/"}, {});

        kelvra::launch::GameLaunch launch([] {});
        launch.start({"PvE_Prologue_P", "ModernSoldier"}, nullptr, &updater);
        QVERIFY(QTest::qWaitFor([&] { return m_server->requests("/_hold").size() == 1; }));
        QVERIFY(launch.isRunning());
        QVERIFY(starter->started.isEmpty());
        kelvra::test::makeFile(m_server->root() + "/release-held");

        QVERIFY(QTest::qWaitFor([&] { return !starter->started.isEmpty(); }, 60000));
        QCOMPARE(updater.state(), AutoUpdaterState::Done);
        QVERIFY(QTest::qWaitFor([&] { return !launch.isRunning(); }));
        QVERIFY2(!Notifications::instance().isShown(), qPrintable(Notifications::instance().message()));
    }

    // A launch while a component downloads waits for it, and its button says so with the download's
    // progress. A download that breaks off leaves the old tool in place: the launch starts that one
    // and the player is told.
    void launchWaitsForTheDownload_data() {
        QTest::addColumn<int>("cutAtPercent"); // where the download breaks off; -1: it completes
        QTest::newRow("the download completes") << -1;
        QTest::newRow("the download breaks off at 49 %") << 49;
    }

    void launchWaitsForTheDownload() {
        QFETCH(int, cutAtPercent);
        kelvra::test::TestHome home;
        kelvra::test::storeGameFolder(home);
        auto starter = std::make_shared<RecordingProcessStarter>();
        kelvra::platform::services().processStarter = starter;
        // The DLL is current; the tool in place is an older one.
        const QString support = home.supportDirectory();
        const QByteArray oldTool = "the tool of version 2";
        kelvra::test::makeFile(support + "/kelvra_cli.exe", oldTool);
        QVERIFY(QFile::copy(KELVRA_COMPANIONS_DIR "/signed/Kelvra.dll", support + "/Kelvra.dll"));
        kelvra::test::await(kelvra::store::SettingsStore().writeValue("installedDLLVersion", "5"));
        kelvra::test::await(kelvra::store::SettingsStore().writeValue("installedCLIVersion", "2"));

        const QString caseName = QStringLiteral("download-cut-at-%1").arg(cutAtPercent);
        serveComponents(m_server->root() + "/" + caseName);
        const qint64 size = QFileInfo(KELVRA_COMPANIONS_DIR "/signed/kelvra_cli.exe").size();
        QString directives = "_hold@kelvra_cli.exe/release-" + caseName + "/";
        if (cutAtPercent >= 0) // the fewest bytes that make cutAtPercent, rounded down
            directives +=
                QStringLiteral("_truncate@kelvra_cli.exe/%1/").arg((size * cutAtPercent + 99) / 100);
        const QString base = m_server->httpsUrl() + directives + caseName + "/";
        kelvra::test::useHomeDoubles();
        kelvra::home::updaterFactory() = [base](AutoUpdater::StateCallback onStateChanged) {
            return std::make_unique<AutoUpdater>(kelvra::UpdateServer{base}, std::move(onStateChanged));
        };

        HomePageState state;
        state.setMinimumCheckingTime(std::chrono::milliseconds(0));
        QStringList texts;
        connect(&state, &HomePageState::launchButtonTextChanged, this, [&] {
            if (texts.isEmpty() || texts.last() != state.launchButtonText())
                texts << state.launchButtonText();
        });
        state.start();
        QVERIFY(QTest::qWaitFor([&] {
            return m_server->requests("/" + directives)
                       .filter(QRegularExpression("/kelvra_cli\\.exe$"))
                       .size() == 1;
        }));
        QCOMPARE(state.launchButtonText(), "Launch PvE!");
        state.launchGame();
        QVERIFY(QTest::qWaitFor(
            [&] { return state.launchButtonText().startsWith("Waiting for the game's update"); }));
        QCOMPARE(state.launchButtonDescription(),
                 "Busy until the game has started; pressing again starts nothing.");
        state.launchGame(); // starts nothing
        kelvra::test::makeFile(m_server->root() + "/release-" + caseName);

        QVERIFY(QTest::qWaitFor([&] { return !state.launchInProgress(); }, 60000));
        QCOMPARE(starter->started, QStringList{support + "/kelvra_cli.exe"});
        QCOMPARE(texts.first(), "Launching…");
        QCOMPARE(texts.mid(texts.size() - 2), (QStringList{"Starting the game…", "Launch PvE!"}));
        // In between, what the launch waits for, with the download's progress as far as it is known.
        const QRegularExpression waiting(QRegularExpression::anchoredPattern(
            "Waiting for the game's update(…| — \\d+ %| — \\d+\\.\\d MB)"));
        for (const QString &text : texts.mid(1, texts.size() - 3))
            QVERIFY2(waiting.match(text).hasMatch(), qPrintable(texts.join(" | ")));
        QCOMPARE(state.launchButtonDescription(), QString());

        const Notifications &notifications = Notifications::instance();
        if (cutAtPercent < 0) {
            QCOMPARE(state.autoUpdater()->state(), AutoUpdaterState::Done);
            QVERIFY(kelvra::test::readAll(support + "/kelvra_cli.exe") != oldTool);
            QVERIFY2(!notifications.isShown(), qPrintable(notifications.message()));
        } else {
            QVERIFY2(texts.contains(QStringLiteral("Waiting for the game's update — %1 %").arg(cutAtPercent)),
                     qPrintable(texts.join(" | ")));
            QCOMPARE(state.autoUpdater()->state(), AutoUpdaterState::FailedToCheckForUpdates);
            QCOMPARE(kelvra::test::readAll(support + "/kelvra_cli.exe"), oldTool);
            QCOMPARE(notifications.message(),
                     "The game's update could not be finished, so the game starts with the files it had.");
            QCOMPARE(notifications.actionText(), QString());
        }
    }

private:
    std::unique_ptr<kelvra::test::LocalUpdateServer> m_server;
};

QTEST_GUILESS_MAIN(TestLaunchComponents)
#include "test_launchcomponents.moc"
