#include "await.h"
#include "launcher.h"
#include "mainwindow.h"
#include "store/settingsstore.h"
#include "testhome.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

using kelvra::test::await;

class TestShell : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Material")); }

    void windowIsFixedAndNormal_data() {
        QTest::addColumn<Qt::WindowState>("hostState");
        QTest::newRow("normal") << Qt::WindowNoState;
        QTest::newRow("maximised") << Qt::WindowMaximized;
        QTest::newRow("minimised") << Qt::WindowMinimized;
        QTest::newRow("full-screen") << Qt::WindowFullScreen;
    }

    void windowIsFixedAndNormal() {
        QFETCH(Qt::WindowState, hostState);
        QQuickWindow window;
        window.setWindowState(hostState);
        kelvra::applyWindowOptions(window, kelvra::WindowOptions{});
        QCOMPARE(window.windowStates(), Qt::WindowNoState);
        QCOMPARE(window.size(), QSize(910, 540));
        QCOMPARE(window.minimumSize(), QSize(910, 540));
        QCOMPARE(window.maximumSize(), QSize(910, 540));
        QCOMPARE(window.title(), QStringLiteral("Kelvra Launcher"));
        QVERIFY(!window.flags().testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(window.flags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(window.flags().testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!window.flags().testFlag(Qt::Tool)); // shown in the taskbar
        QCOMPARE(window.color(), QColor(0, 0, 0, 0));
    }

    void startupRouting_data() {
        QTest::addColumn<int>("store"); // 0 empty, 1 game folder stored, 2 store unreadable
        QTest::addColumn<QString>("page");
        QTest::newRow("first run") << 0 << "setupPage";
        QTest::newRow("game folder stored") << 1 << "homePage";
        QTest::newRow("store fails") << 2 << "loadingPage";
    }

    void startupRouting() {
        QFETCH(int, store);
        QFETCH(QString, page);
        kelvra::test::TestHome home;
        if (store == 1) // a folder that no longer holds the game still leads home
            await(kelvra::store::SettingsStore().writeValue("battlebornPath", home.path() + "/gone"));
        if (store == 2)
            QDir().mkpath(home.storeFile());

        QQmlApplicationEngine engine;
        kelvra::addModuleImportPath(engine);
        engine.load(QUrl(QStringLiteral("qrc:/Kelvra/KelvraLauncher.qml")));
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        QVERIFY(window);
        auto *pages = window->findChild<QQuickItem *>("pages");
        QVERIFY(pages);
        const auto current = [&] {
            auto *item = pages->property("currentItem").value<QQuickItem *>();
            return item ? item->objectName() : QString();
        };

        // Nothing is asked of the store, and no other page is loaded, before the loading page has
        // been drawn.
        QTest::qWait(300);
        QCOMPARE(current(), QStringLiteral("loadingPage"));
        kelvra::showWindow(*window);
        if (store == 2)
            QTest::qWait(300);
        QTRY_COMPARE_WITH_TIMEOUT(current(), page, 5000);
        QTRY_COMPARE(pages->property("busy").toBool(), false);
        QCOMPARE(pages->property("depth").toInt(), 1);
        // A replaced loading page is gone, with its busy indicator, rather than hidden and turning.
        if (page != QStringLiteral("loadingPage"))
            QTRY_VERIFY(!window->findChild<QQuickItem *>(QStringLiteral("loadingPage")));
    }
};

QTEST_MAIN(TestShell)
#include "test_shell.moc"
