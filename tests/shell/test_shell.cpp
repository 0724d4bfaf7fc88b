#include "await.h"
#include "launcher.h"
#include "launcherwindow.h"
#include "mainwindow.h"
#include "notifications/notifications.h"
#include "platform/services.h"
#include "scriptedpicker.h"
#include "setup/gamefolder.h"
#include "stderrcapture.h"
#include "store/settingsstore.h"
#include "store/storefile.h"
#include "testhome.h"
#include "ui/style.h"

#include <QDir>
#include <QFile>
#include <QJSValue>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

#include <deque>

using kelvra::test::await;

class TestShell : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { kelvra::ui::useLauncherStyle(); }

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

    // Each state of the store at start: the page it leads to, how often its failure is reported, and
    // what the player is told about it on that page.
    void startupRouting_data() {
        QTest::addColumn<int>(
            "store"); // 0 empty, 1 game folder stored, 2 store unreadable, 3 damaged, 4 unusable key
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("failure"); // the store's failure in the default error report
        QTest::addColumn<int>("reports");     // how often it is reported
        QTest::addColumn<QString>(
            "told"); // a pattern; <support> stands for the support folder; empty: nothing
        const QString unreadable = QStringLiteral("Unhandled error: Cannot read the settings file");
        const QString damaged = QStringLiteral("Unhandled error: Failure on unprotecting data");
        const QString reset = QStringLiteral("Your settings could not be read and were reset\\. The old file "
                                             "was kept as <support>/settings\\.dat");
        QTest::newRow("first run") << 0 << "setupPage" << unreadable << 0 << "";
        QTest::newRow("game folder stored") << 1 << "homePage" << unreadable << 0 << "";
        QTest::newRow("store fails") << 2 << "loadingPage" << unreadable << 2 << "";
        // The failed read sets the damaged file aside; asked again, the store is empty as at a first run.
        QTest::newRow("damaged store")
            << 3 << "setupPage" << damaged << 1 << reset + "\\.damaged-\\d{8}-\\d{6}";
        // The settings go aside with the key they were protected under, without a failure.
        QTest::newRow("unusable key")
            << 4 << "setupPage" << damaged << 0 << reset + "\\.unusable-\\d{8}-\\d{6}";
    }

    void startupRouting() {
        QFETCH(int, store);
        QFETCH(QString, page);
        QFETCH(QString, failure);
        QFETCH(int, reports);
        QFETCH(QString, told);
        kelvra::test::TestHome home;
        kelvra::Notifications::instance().dismiss();
        if (store == 1 || store == 4) // a folder that no longer holds the game still leads home
            await(kelvra::store::SettingsStore().writeValue("battlebornPath", home.path() + "/gone"));
        if (store == 2)
            QDir().mkpath(home.storeFile());
        if (store == 3) {
            QFile damaged(home.storeFile());
            QVERIFY(QDir().mkpath(home.supportDirectory()) && damaged.open(QIODevice::WriteOnly));
            damaged.write("not a protected store");
        }
        if (store == 4) {
            QFile key(home.path() + "/config/Kelvra/Kelvra Launcher/data-protection.key");
            QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
            key.write("cut short");
        }

        kelvra::test::StderrCapture errors;
        QQmlApplicationEngine engine;
        kelvra::addModuleImportPath(engine);
        engine.load(QUrl(QStringLiteral("qrc:/Kelvra/KelvraLauncher.qml")));
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        QVERIFY(window);
        const auto current = [&] { return kelvra::test::shownPage(*window); };

        // Nothing is asked of the store, and neither the page stack nor any page in it is loaded,
        // before the loading page has been drawn.
        QTest::qWait(300);
        QCOMPARE(current(), QStringLiteral("loadingPage"));
        QVERIFY(!window->findChild<QQuickItem *>(QStringLiteral("pages")));
        kelvra::showWindow(*window);
        if (store == 2)
            QTest::qWait(300);
        QTRY_COMPARE_WITH_TIMEOUT(current(), page, 5000);
        QTRY_COMPARE(errors.text().count(failure), reports);
        if (page != QStringLiteral("loadingPage")) {
            auto *pages = kelvra::test::namedItem(*window, QStringLiteral("pages"));
            QTRY_COMPARE(pages->property("busy").toBool(), false);
            QCOMPARE(pages->property("depth").toInt(), 1);
            // A covered loading page is gone, with its turning ring, rather than hidden and turning.
            QTRY_VERIFY(!window->findChild<QQuickItem *>(QStringLiteral("loadingPage")));
        }

        const kelvra::Notifications &notifications = kelvra::Notifications::instance();
        if (told.isEmpty()) {
            QVERIFY2(!notifications.isShown(), qPrintable(notifications.message()));
            return;
        }
        QVERIFY(notifications.isShown());
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(
            QString(told).replace("<support>", QRegularExpression::escape(home.supportDirectory()))));
        QVERIFY2(pattern.match(notifications.message()).hasMatch(), qPrintable(notifications.message()));
        QCOMPARE(notifications.actionText(), "Open folder");
        // The old file is where the sentence says, whole.
        const QString keptAs = notifications.message().section(" kept as ", 1);
        QVERIFY2(QFile::exists(keptAs), qPrintable(keptAs));
        // Once: a second start finds nothing set aside.
        QVERIFY(!kelvra::store::takeSetAsideStore());
        kelvra::Notifications::instance().dismiss();
    }

    // The setup page's message stays on one line; one too wide for the window is set smaller, never
    // below 9 px, so that the card keeps 20 px from each side of the window.
    void setupMessageFitsTheWindow_data() {
        QTest::addColumn<QString>("answer"); // a folder below the home, or "" to cancel
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("smaller");
        QTest::newRow("short message at its size") << "" << kelvra::setup::kNoFolderMessage << false;
        QTest::newRow("long message made smaller") << "/empty" << kelvra::setup::kNoGameMessage << true;
    }

    void setupMessageFitsTheWindow() {
        QFETCH(QString, answer);
        QFETCH(QString, message);
        QFETCH(bool, smaller);
        kelvra::test::TestHome home;
        QDir().mkpath(home.path() + "/empty");
        using A = kelvra::test::PickerAnswer;
        kelvra::platform::services().folderPicker = std::make_shared<kelvra::test::ScriptedPicker>(
            std::deque<A>{answer.isEmpty() ? A{A::Cancel, {}} : A{A::Folder, answer}}, home.path());

        QQmlApplicationEngine engine;
        kelvra::addModuleImportPath(engine);
        engine.load(QUrl(QStringLiteral("qrc:/Kelvra/KelvraLauncher.qml")));
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        QVERIFY(window);
        window->show();
        QTRY_COMPARE_WITH_TIMEOUT(kelvra::test::shownPage(*window), QStringLiteral("setupPage"), 5000);
        auto *pages = kelvra::test::namedItem(*window, QStringLiteral("pages"));
        const auto page = [&] { return pages->property("currentItem").value<QQuickItem *>(); };
        QTRY_VERIFY(!pages->property("busy").toBool()); // the page has slid into place
        auto *button = page()->findChild<QQuickItem *>("selectFolderButton");
        QVERIFY(button);
        QMetaObject::invokeMethod(button, "clicked");

        auto *card = page()->findChild<QQuickItem *>("errorCard");
        auto *text = page()->findChild<QQuickItem *>("errorText");
        QTRY_VERIFY(card->isVisible());
        QCOMPARE(text->property("text").toString(), message);
        QTRY_VERIFY(text->width() > 100);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTest::qWait(100); // a frame or two for the layout to settle
        const QRectF onWindow = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
        QVERIFY2(onWindow.left() >= 20 && onWindow.right() <= window->width() - 20,
                 qPrintable(QString("card from %1 to %2").arg(onWindow.left()).arg(onWindow.right())));
        const int size = text->property("fontInfo").value<QJSValue>().property("pixelSize").toInt();
        auto *fullSizeText = page()->findChild<QQuickItem *>("errorTextAtFullSize");
        QVERIFY(fullSizeText);
        const int fullSize = fullSizeText->property("font").value<QFont>().pixelSize();
        QVERIFY(size >= 9);
        QCOMPARE(size < fullSize, smaller);
        QVERIFY(text->property("contentWidth").toReal() <= text->width() + 0.5); // one line, all of it
        QCOMPARE(text->property("lineCount").toInt(), 1);
        const QStringList outside = kelvra::test::textsOutsideTheTypeface(*window->contentItem());
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join("; ")));
    }
};

QTEST_MAIN(TestShell)
#include "test_shell.moc"
