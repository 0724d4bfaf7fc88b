#include "home/homepagestate.h"
#include "home/updaterfactory.h"
#include "homedoubles.h"
#include "launcher.h"
#include "launcherwindow.h"
#include "localupdateserver.h"
#include "notifications/notifications.h"
#include "platform/services.h"
#include "testhome.h"
#include "ui/style.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(KelvraPlugin)

using kelvra::AutoUpdaterState;
using kelvra::home::HomePageState;

namespace {

void writeFile(const QString &path, const QByteArray &content) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(content), content.size());
}

} // namespace

/// Stands in for the desktop's web browser: keeps the addresses it is asked to open.
class RecordingBrowser : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl &url) { opened << url; }

public:
    QList<QUrl> opened;
};

// The launcher-update page where the launcher comes from the system's package, over a home page whose
// updater checks against the real local HTTPS update server announcing a newer launcher: the page says
// which version is required and how to get it, opens the download page, and checks again; nothing is
// downloaded or started.
class TestLauncherPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        kelvra::ui::useLauncherStyle();
        m_home = std::make_unique<kelvra::test::TestHome>();
        kelvra::test::useHomeDoubles();
        const QString pki = QStringLiteral(KELVRA_TEST_PKI_DIR);
        m_server = std::make_unique<kelvra::test::LocalUpdateServer>(pki + "/tls.pem", pki + "/tls.key");
        const QString baseUrl = m_server->httpsUrl() + "page/";
        kelvra::home::updaterFactory() = [baseUrl](kelvra::AutoUpdater::StateCallback onStateChanged) {
            return std::make_unique<kelvra::AutoUpdater>(kelvra::UpdateServer{baseUrl},
                                                         std::move(onStateChanged));
        };
        QVERIFY(QDir().mkpath(served()));
        writeFile(served() + "/versions.json", R"({"launcher": 3, "CLI": 1, "DLL": 1})");
        QVERIFY(QFile::copy(QStringLiteral(KELVRA_COMPANIONS_DIR "/signed/KelvraInstaller.exe"),
                            served() + "/KelvraInstaller.exe"));
    }

    void guidesThePlayerToThePackage() {
        // The platform's own registration: on Linux the launcher comes from its package.
        QCOMPARE(kelvra::platform::services().launcherDelivery, kelvra::platform::LauncherDelivery::Package);
        HomePageState state;
        QSignalSpy withdrawn(&state, &HomePageState::launcherUpdateWithdrawn);
        QQuickView view;
        kelvra::addModuleImportPath(*view.engine());
        view.setInitialProperties({{"homeState", QVariant::fromValue(&state)}});
        view.setSource(QUrl(QStringLiteral("qrc:/Kelvra/autoupdate/LauncherUpdateRequiredPage.qml")));
        QCOMPARE(view.status(), QQuickView::Ready);
        view.resize(910, 540);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        m_view = &view;
        state.start();
        kelvra::AutoUpdater *updater = state.autoUpdater();
        QVERIFY(QTest::qWaitFor([&] { return state.launcherFromPackage(); }, 60000));
        QCOMPARE(updater->state(), AutoUpdaterState::LauncherUpdateRequired);
        // The first check, too, shows as running for its moment.
        QVERIFY(QTest::qWaitFor([&] { return !state.updateCheckShown(); }, 5000));

        QCOMPARE(text("launcherUpdateHeadline"), "Kelvra Launcher 3 is required");
        QVERIFY(text("launcherPackageInstructions").startsWith("This is version 2."));
        QCOMPARE(text("launcherUpgradeCommand"), "sudo apt install --only-upgrade kelvra-launcher");
        QVERIFY(text("launcherDownloadHint").contains("https://kelvra.example/launcher/"));
        for (const char *shown : {"launcherPackageInstructions", "launcherUpgradeCommand",
                                  "launcherDownloadHint", "openDownloadPageButton", "checkAgainButton"})
            QVERIFY2(item(shown)->isVisible(), shown);
        for (const char *hidden : {"launcherUpdateFailure", "tryAgainButton", "launcherUpdateBusy"})
            QVERIFY2(!item(hidden)->isVisible(), hidden);
        // The command is set in a monospace font, as a terminal shows what the player types.
        const QStringList outside = kelvra::test::textsOutsideTheTypeface(
            *view.contentItem(), {QStringLiteral("launcherUpgradeCommand")});
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join("; ")));

        // "Open download page" hands the build's home page to the desktop's browser.
        RecordingBrowser browser;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
        click(item("openDownloadPageButton"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QCOMPARE(browser.opened, QList<QUrl>{QUrl("https://kelvra.example/launcher/")});

        // "Check again" checks; meanwhile the page shows that it is busy and takes no second request.
        QList<AutoUpdaterState> announced;
        connect(updater, &kelvra::AutoUpdater::stateChanged, this, [&] { announced << updater->state(); });
        click(item("checkAgainButton"));
        QCOMPARE(updater->state(), AutoUpdaterState::CheckingForUpdates);
        QVERIFY(item("launcherUpdateBusy")->isVisible());
        QVERIFY(!item("checkAgainButton")->isEnabled());
        QVERIFY(!item("lastUpdateCheck")->isVisible());
        QCOMPARE(text("launcherUpdateHeadline"), "Kelvra Launcher 3 is required");
        QVERIFY(QTest::qWaitFor([&] { return announced.size() == 2; }, 60000));
        QCOMPARE(announced,
                 (QList{AutoUpdaterState::CheckingForUpdates, AutoUpdaterState::LauncherUpdateRequired}));
        // A check that ends as before still shows as running for a moment, and then when it ended.
        QCOMPARE(item("launcherUpdateBusy")->isVisible(), state.updateCheckShown());
        QVERIFY(QTest::qWaitFor([&] { return !state.updateCheckShown(); }, 5000));
        QVERIFY(!item("launcherUpdateBusy")->isVisible());
        QVERIFY(item("checkAgainButton")->isEnabled());
        QVERIFY(item("lastUpdateCheck")->isVisible());
        QVERIFY2(QRegularExpression("^Last checked at \\d\\d:\\d\\d:\\d\\d$")
                     .match(text("lastUpdateCheck"))
                     .hasMatch(),
                 qPrintable(text("lastUpdateCheck")));

        // A check that fails says why, and the guide stays.
        QVERIFY(QFile::remove(served() + "/versions.json"));
        click(item("checkAgainButton"));
        QVERIFY(QTest::qWaitFor([&] { return updater->state() == AutoUpdaterState::FailedToCheckForUpdates; },
                                60000));
        // The failure line follows once the check has shown as running for its moment.
        QCOMPARE(item("launcherUpdateFailure")->isVisible(), !state.updateCheckShown());
        QVERIFY(QTest::qWaitFor([&] { return item("launcherUpdateFailure")->isVisible(); }, 5000));
        QCOMPARE(text("launcherUpdateFailure"),
                 "The check failed. The update server could not provide the list of versions (answer 404).");
        QCOMPARE(text("launcherUpdateHeadline"), "Kelvra Launcher 3 is required");
        QVERIFY(!item("tryAgainButton")->isVisible());
        QVERIFY(item("checkAgainButton")->isVisible() && item("checkAgainButton")->isEnabled());

        // Once the server no longer requires a newer launcher, the page is withdrawn.
        writeFile(served() + "/versions.json", R"({"launcher": 2, "CLI": 0, "DLL": 0})");
        click(item("checkAgainButton"));
        QVERIFY(QTest::qWaitFor([&] { return updater->state() == AutoUpdaterState::Done; }, 60000));
        QCOMPARE(withdrawn.size(), 1);
        QVERIFY(!state.launcherFromPackage());

        // Nothing but the list of versions was asked for, and nothing was kept or started.
        QCOMPARE(m_server->requests("/page/"), QStringList(4, QStringLiteral("/page/versions.json")));
        QVERIFY(!QFile::exists(m_home->supportDirectory() + "/KelvraInstaller.exe"));
        m_view = nullptr;
    }

    // Without a browser to open, the player is told the address instead.
    void namesTheDownloadPageWithoutABrowser() {
        writeFile(served() + "/versions.json", R"({"launcher": 4, "CLI": 0, "DLL": 0})");
        HomePageState state;
        state.start();
        QVERIFY(QTest::qWaitFor([&] { return state.launcherFromPackage(); }, 60000));
        state.openLauncherDownloadPage();
        // The offscreen platform has no browser to hand the address to.
        QCOMPARE(kelvra::Notifications::instance().message(),
                 "No web browser could be opened. The download page is https://kelvra.example/launcher/");
    }

private:
    QString served() const { return m_server->root() + "/page"; }

    QQuickItem *item(const char *name) const {
        auto *found = m_view->rootObject()->findChild<QQuickItem *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no item %s", name);
        return found;
    }

    QString text(const char *name) const { return item(name)->property("text").toString(); }

    void click(QQuickItem *target) {
        QVERIFY(target->isVisible());
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(m_view, Qt::LeftButton, {}, centre.toPoint());
    }

    std::unique_ptr<kelvra::test::TestHome> m_home;
    std::unique_ptr<kelvra::test::LocalUpdateServer> m_server;
    QQuickView *m_view = nullptr;
};

QTEST_MAIN(TestLauncherPage)
#include "test_launcherpage.moc"
