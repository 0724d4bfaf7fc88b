#include "await.h"
#include "launcher.h"
#include "mainwindow.h"
#include "stderrcapture.h"
#include "store/settingsstore.h"
#include "testhome.h"

#include <QDir>
#include <QFile>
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
        QTest::addColumn<int>("store"); // 0 empty, 1 game folder stored, 2 store unreadable, 3 damaged
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("failure"); // the store's failure in the default error report
        QTest::addColumn<int>("reports");     // how often it is reported
        const QString unreadable = QStringLiteral("Unhandled error: Cannot read the settings file");
        const QString damaged = QStringLiteral("Unhandled error: Failure on unprotecting data");
        QTest::newRow("first run") << 0 << "setupPage" << unreadable << 0;
        QTest::newRow("game folder stored") << 1 << "homePage" << unreadable << 0;
        QTest::newRow("store fails") << 2 << "loadingPage" << unreadable << 2;
        // The failed read deletes the damaged file; asked again, the store is empty as at a first run.
        QTest::newRow("damaged store") << 3 << "setupPage" << damaged << 1;
    }

    void startupRouting() {
        QFETCH(int, store);
        QFETCH(QString, page);
        QFETCH(QString, failure);
        QFETCH(int, reports);
        kelvra::test::TestHome home;
        if (store == 1) // a folder that no longer holds the game still leads home
            await(kelvra::store::SettingsStore().writeValue("battlebornPath", home.path() + "/gone"));
        if (store == 2)
            QDir().mkpath(home.storeFile());
        if (store == 3) {
            QFile damaged(home.storeFile());
            QVERIFY(QDir().mkpath(home.supportDirectory()) && damaged.open(QIODevice::WriteOnly));
            damaged.write("not a protected store");
        }

        kelvra::test::StderrCapture errors;
        QQmlApplicationEngine engine;
        kelvra::addModuleImportPath(engine);
        engine.load(QUrl(QStringLiteral("qrc:/Kelvra/KelvraLauncher.qml")));
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *pages = engine.rootObjects().constFirst()->findChild<QQuickItem *>("pages");
        QVERIFY(pages);
        const auto current = [&] {
            auto *item = pages->property("currentItem").value<QQuickItem *>();
            return item ? item->objectName() : QString();
        };
        if (store == 2)
            QTest::qWait(300);
        QTRY_COMPARE_WITH_TIMEOUT(current(), page, 5000);
        QTRY_COMPARE(pages->property("busy").toBool(), false);
        QCOMPARE(pages->property("depth").toInt(), 1);
        QTRY_COMPARE(errors.text().count(failure), reports);
    }
};

QTEST_MAIN(TestShell)
#include "test_shell.moc"
