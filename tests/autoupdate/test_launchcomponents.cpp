#include "autoupdate/autoupdater.h"
#include "files.h"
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
#include <QTest>

using kelvra::AutoUpdater;
using kelvra::AutoUpdaterState;
using kelvra::Notifications;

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

private:
    std::unique_ptr<kelvra::test::LocalUpdateServer> m_server;
};

QTEST_GUILESS_MAIN(TestLaunchComponents)
#include "test_launchcomponents.moc"
