#include "await.h"
#include "files.h"
#include "home/downloadicon.h"
#include "home/homepagestate.h"
#include "home/numbertext.h"
#include "homedoubles.h"
#include "launcher.h"
#include "store/settingsstore.h"
#include "testhome.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cmath>
#include <memory>

Q_IMPORT_QML_PLUGIN(KelvraPlugin)

using kelvra::AutoUpdaterState;
using kelvra::home::HomePageState;
using kelvra::store::SettingsStore;
using kelvra::test::await;

namespace {

QPointF centreOf(const QQuickItem *item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

/// Whether everything drawn on the black image is drawn in colour: each pixel is the colour laid over
/// black at some coverage (antialiased edges are partly covered), and some pixels are fully covered.
bool drawnOnlyIn(const QImage &image, const QColor &colour) {
    const int brightest = std::max({colour.red(), colour.green(), colour.blue()});
    bool fullyCovered = false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const double coverage = std::max({pixel.red(), pixel.green(), pixel.blue()}) / double(brightest);
            const auto off = [&](int drawn, int full) { return std::abs(drawn - coverage * full) > 16; };
            if (off(pixel.red(), colour.red()) || off(pixel.green(), colour.green()) ||
                off(pixel.blue(), colour.blue()))
                return false;
            fullyCovered = fullyCovered || coverage > 0.95;
        }
    return fullyCovered;
}

} // namespace

// The home page as the launcher shows it: the real application root, routed to the home page by a
// stored game folder, with recording media players and an updater whose server does not answer.
class TestHomePage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        m_home = std::make_unique<kelvra::test::TestHome>();
        m_gameFolder = m_home->path() + "/Battleborn";
        kelvra::test::makeFile(m_gameFolder + "/Binaries/Win64/Battleborn.exe"); // a launch looks for it
        await(SettingsStore().writeValue("battlebornPath", m_gameFolder));
        kelvra::test::useHomeDoubles();

        kelvra::addModuleImportPath(m_engine);
        m_engine.load(QUrl(QStringLiteral("qrc:/Kelvra/KelvraLauncher.qml")));
        QCOMPARE(m_engine.rootObjects().size(), 1);
        m_window = qobject_cast<QQuickWindow *>(m_engine.rootObjects().constFirst());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QVERIFY(QTest::qWaitFor([&] { return (m_state = m_window->findChild<HomePageState *>()); }));
        QVERIFY(QTest::qWaitFor([&] { return !item("pages")->property("busy").toBool(); }));
    }

    void cleanupTestCase() { m_engine.clearComponentCache(); }

    void playShowsTheMainPanel() {
        QQuickItem *title = item("login");
        QQuickItem *main = item("main");
        QVERIFY(title->isVisible());
        QVERIFY(!main->isVisible());
        // The video layer was handed to the video.
        QVERIFY(kelvra::test::videoOf(*m_state).output);

        click(item("playButton"));
        QVERIFY(QTest::qWaitFor([&] { return !title->isVisible() && main->x() == 0; }));
        QCOMPARE(m_state->currentHomePageState(), HomePageState::CurrentHomePageState::MainPage);
        QCOMPARE(accessibleName(item("updateStatusIcon")), m_state->getCurrentDownloadIcon().description);
    }

    // The bar's buttons, pressed one after the other: each sets the content and the bar's height.
    void navigation_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<HomePageState::MainPageState>("content");
        QTest::addColumn<double>("barHeight"); // share of the page's height

        using M = HomePageState::MainPageState;
        QTest::newRow("Settings from the empty content") << "settingsButton" << M::Settings << 1.0;
        QTest::newRow("PLAY PvE from settings") << "playPveButton" << M::PvE << 1.0;
        QTest::newRow("Home from PvE") << "homeButton" << M::None << 0.15;
        QTest::newRow("Home again") << "homeButton" << M::None << 0.15;
        QTest::newRow("PLAY PvE from the empty content") << "playPveButton" << M::PvE << 1.0;
        QTest::newRow("Settings from PvE") << "settingsButton" << M::Settings << 1.0;
    }

    void navigation() {
        QFETCH(QString, button);
        QFETCH(HomePageState::MainPageState, content);
        QFETCH(double, barHeight);

        click(item(button));
        QCOMPARE(m_state->mainPageState(), content);
        QQuickItem *bar = item("topBar");
        const qreal page = item("homePage")->height();
        QVERIFY(QTest::qWaitFor([&] { return qAbs(bar->height() - page * barHeight) < 0.5; }));
        QQuickItem *settings = item("Settings");
        QQuickItem *pve = item("PvE");
        QVERIFY(QTest::qWaitFor([&] {
            return settings->opacity() == (content == HomePageState::MainPageState::Settings ? 1.0 : 0.0) &&
                   pve->opacity() == (content == HomePageState::MainPageState::PvE ? 1.0 : 0.0);
        }));
        QCOMPARE(settings->isVisible(), content == HomePageState::MainPageState::Settings);
        QCOMPARE(pve->isVisible(), content == HomePageState::MainPageState::PvE);
    }

    // The bar's buttons are reached with Tab and pressed with Enter or Space, like any button.
    void keyboardPressesTheBarButtons() {
        QQuickItem *home = item("homeButton");
        for (int presses = 0; presses < 20 && !home->hasActiveFocus(); ++presses)
            QTest::keyClick(m_window, Qt::Key_Tab);
        QVERIFY(home->hasActiveFocus());
        QTest::keyClick(m_window, Qt::Key_Space);
        QCOMPARE(m_state->mainPageState(), HomePageState::MainPageState::None);
        QTest::keyClick(m_window, Qt::Key_Tab);
        QVERIFY(item("settingsButton")->hasActiveFocus());
        QTest::keyClick(m_window, Qt::Key_Return);
        QCOMPARE(m_state->mainPageState(), HomePageState::MainPageState::Settings);
    }

    void sliderDragged() {
        showContent("settingsButton");
        QQuickItem *slider = item("Mouse Sensitivity X slider");
        const QPointF start = centreOf(slider);
        const QPointF end = slider->mapToScene(QPointF(slider->width() * 0.3, slider->height() / 2));
        QTest::mousePress(m_window, Qt::LeftButton, {}, start.toPoint());
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(m_window, (start + (end - start) * step / 10.0).toPoint());
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, end.toPoint());

        const double value = m_state->mouseSensitivityXValue();
        QVERIFY2(value > 1.0 && value < 40.0, qPrintable(QString::number(value)));
        QCOMPARE(slider->property("value").toDouble(), value);
        QCOMPARE(item("Mouse Sensitivity X field")->property("text").toString(),
                 kelvra::home::roundedText(value));
        QCOMPARE(await(SettingsStore().readValue("mouseSensitivityX")), kelvra::home::numberText(value));
    }

    void fieldTypedInto() {
        showContent("settingsButton");
        QQuickItem *field = item("Field of View (FoV) field");
        QQuickItem *slider = item("Field of View (FoV) slider");
        click(field);
        QVERIFY(field->hasActiveFocus());
        QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(m_window, Qt::Key_Backspace);
        type("7");
        QCOMPARE(m_state->fovValue(), 90.0);
        type("5");
        QCOMPARE(m_state->fovValue(), 75.0);
        QCOMPARE(slider->property("value").toDouble(), 75.0);
        QTest::keyClick(m_window, Qt::Key_Return);
        QCOMPARE(field->property("text").toString(), "75");

        // Letters are not applied, and Enter puts the value back; the live path is not taken by that.
        QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
        type("abc");
        QCOMPARE(m_state->fovController()->text(), "abc");
        QTest::keyClick(m_window, Qt::Key_Return);
        QCOMPARE(field->property("text").toString(), "75");
        QCOMPARE(m_state->fovValue(), 75.0);
        QCOMPARE(await(SettingsStore().readValue("FOV")), "75.0");
    }

    void menuMusicSwitched() {
        showContent("settingsButton");
        auto &music = kelvra::test::musicOf(*m_state);
        music.volumes.clear();
        click(item("Menu Music switch"));
        QCOMPARE(m_state->menuMusicEnabled(), false);
        click(item("Menu Music switch"));
        QCOMPARE(m_state->menuMusicEnabled(), true);
        const QList<double> volumes{0.0, 0.075};
        QCOMPARE(music.volumes, volumes);
        QCOMPARE(await(SettingsStore().readValue("menuMusic")), "true");
    }

    void tilesTapped_data() {
        QTest::addColumn<QString>("strip");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("icon");

        QTest::newRow("7th mission") << "missionStrip" << 6 << "missionLabel"
                                     << "Selected PvE Mission: Story Mission 6: The Experiment"
                                     << "qrc:/assets/mapIcons/Observatory_p.png";
        QTest::newRow("27th character") << "characterStrip" << 26 << "characterLabel"
                                        << "Selected Character: Shayne & Aurox"
                                        << "qrc:/assets/characterIcons/CharSelIcon_BoyAndDjinn.png";
    }

    void tilesTapped() {
        QFETCH(QString, strip);
        QFETCH(int, index);
        QFETCH(QString, label);
        QFETCH(QString, text);
        QFETCH(QString, icon);

        showContent("playPveButton");
        QQuickItem *view = item(strip);
        QMetaObject::invokeMethod(view, "positionViewAtIndex", Q_ARG(int, index),
                                  Q_ARG(int, 4 /* ListView.Contain */));
        QQuickItem *tile = nullptr;
        QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, tile), Q_ARG(int, index));
        QVERIFY(tile);
        QCOMPARE(tile->width(), view->height());
        QCOMPARE(tile->height(), view->height());
        QCOMPARE(tile->property("iconSource").toUrl().toString(), icon);
        const qreal scrolled = view->property("contentX").toReal();
        QVERIFY(scrolled > 0);

        click(tile);
        QCOMPARE(item(label)->property("text").toString(), text);
        QCOMPARE(view->property("contentX").toReal(), scrolled);
        QCOMPARE(view->property("count").toInt(), strip == "missionStrip" ? 14 : 30);
    }

    // A plain mouse wheel scrolls a strip sideways, by the wheel's turn.
    void wheelScrollsAStrip() {
        showContent("playPveButton");
        QQuickItem *view = item("characterStrip");
        QMetaObject::invokeMethod(view, "positionViewAtBeginning");
        const QPointF at = centreOf(view);
        QWheelEvent turn(at, m_window->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(m_window, &turn);
        QCOMPARE(view->property("contentX").toReal(), 120.0);
    }

    void launchPressed() {
        showContent("playPveButton");
        const auto &music = kelvra::test::musicOf(*m_state);
        click(item("launchButton"));
        QVERIFY(QTest::qWaitFor([&] {
            return music.calls.mid(music.calls.size() - 2) == QStringList{"stop", "release"};
        }));
        QFile config(m_gameFolder + "/Binaries/Win64/config.json");
        QVERIFY(config.open(QIODevice::ReadOnly));
        const QByteArray written = config.readAll();
        QVERIFY2(written.contains(R"("mapToLoad":"Observatory_p","characterToLoad":"BoyAndDjinn")"), written);
    }

    // Last: the update page stays over the home page for the rest of the run.
    void launcherUpdatePushesTheUpdatePage() {
        QQuickItem *pages = item("pages");
        QCOMPARE(pages->property("depth").toInt(), 1);
        m_state->autoUpdaterStateChanged(AutoUpdaterState::LauncherUpdateRequired);
        QCOMPARE(pages->property("depth").toInt(), 2);
        auto *top = pages->property("currentItem").value<QQuickItem *>();
        QCOMPARE(top->objectName(), "launcherUpdateRequiredPage");
        QVERIFY(QTest::qWaitFor([&] { return top->x() == 0 && top->isVisible(); }));
        QVERIFY(item("homePage"));
    }

    // The update-status icon for each state of the updater, drawn on black.
    void statusIcon_data() {
        QTest::addColumn<std::optional<AutoUpdaterState>>("state");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("symbol");

        const QColor white(0xFF, 0xFF, 0xFF), red(0xF4, 0x43, 0x36), green(0x4C, 0xAF, 0x50);
        using S = AutoUpdaterState;
        QTest::newRow("no updater") << std::optional<S>() << "No update check" << red << "struck";
        QTest::newRow("checking") << std::optional<S>(S::CheckingForUpdates) << "Checking for updates"
                                  << white << "update";
        QTest::newRow("failed") << std::optional<S>(S::FailedToCheckForUpdates) << "Update check failed"
                                << red << "struck";
        QTest::newRow("in progress") << std::optional<S>(S::UpdateInProgress) << "Downloading updates"
                                     << white << "download";
        QTest::newRow("done") << std::optional<S>(S::Done) << "Up to date" << green << "check";
        QTest::newRow("launcher update")
            << std::optional<S>(S::LauncherUpdateRequired) << "Launcher update required" << red << "struck";
    }

    void statusIcon() {
        QFETCH(std::optional<AutoUpdaterState>, state);
        QFETCH(QString, name);
        QFETCH(QColor, colour);
        QFETCH(QString, symbol);

        QQuickView view;
        view.setColor(Qt::black);
        view.setInitialProperties({{"icon", QVariant::fromValue(kelvra::home::downloadIconFor(state))}});
        view.setSource(QUrl(QStringLiteral("qrc:/Kelvra/autoupdate/UpdateStatusIcon.qml")));
        QCOMPARE(view.status(), QQuickView::Ready);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.rootObject()->width(), 24);
        QCOMPARE(accessibleName(view.rootObject()), name);

        const QImage image = view.grabWindow();
        QVERIFY(!image.isNull());
        QVERIFY(drawnOnlyIn(image, colour));

        // The same symbol looks the same whatever state shows it; different symbols look different.
        QImage shape = image.convertToFormat(QImage::Format_Grayscale8);
        if (m_symbols.contains(symbol))
            QCOMPARE(shape, m_symbols.value(symbol));
        for (auto other = m_symbols.cbegin(); other != m_symbols.cend(); ++other)
            if (other.key() != symbol)
                QVERIFY2(shape != other.value(), qPrintable(symbol + " looks like " + other.key()));
        m_symbols.insert(symbol, shape);
    }

private:
    QQuickItem *item(const QString &name) const {
        auto *found = m_window->findChild<QQuickItem *>(name);
        if (!found)
            qFatal("no item %s", qPrintable(name));
        return found;
    }

    static QString accessibleName(QQuickItem *item) {
        QObject *attached = nullptr;
        for (QObject *child : item->children())
            if (QByteArray(child->metaObject()->className()).contains("QQuickAccessibleAttached"))
                attached = child;
        return attached ? attached->property("name").toString() : QString();
    }

    void click(QQuickItem *target) {
        QVERIFY(target->isVisible());
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centreOf(target).toPoint());
    }

    /// Types text into the item with the focus, one key at a time.
    void type(const char *text) {
        for (const char *key = text; *key; ++key)
            QTest::keyClick(m_window, *key);
    }

    void showContent(const QString &button) {
        click(item(button));
        QVERIFY(QTest::qWaitFor([&] {
            return item(button == "settingsButton" ? "Settings" : "PvE")->opacity() == 1.0 &&
                   item("topBar")->height() == item("homePage")->height();
        }));
    }

    std::unique_ptr<kelvra::test::TestHome> m_home;
    QString m_gameFolder;
    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window = nullptr;
    HomePageState *m_state = nullptr;
    QHash<QString, QImage> m_symbols;
};

QTEST_MAIN(TestHomePage)
#include "test_homepage.moc"
