#include "await.h"
#include "files.h"
#include "home/downloadicon.h"
#include "home/homepagestate.h"
#include "home/numbertext.h"
#include "homedoubles.h"
#include "launcher.h"
#include "launcherwindow.h"
#include "notifications/notifications.h"
#include "store/settingsstore.h"
#include "testhome.h"
#include "ui/style.h"

#include <QClipboard>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cmath>
#include <functional>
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
        kelvra::ui::useLauncherStyle();
        m_home = std::make_unique<kelvra::test::TestHome>();
        m_gameFolder = kelvra::test::storeGameFolder(*m_home); // a launch looks for the game in it
        // Components as a finished download leaves them; the tool is a program that ends at once.
        kelvra::test::makeFile(m_home->supportDirectory() + "/Kelvra.dll");
        QVERIFY(QFile::copy("/bin/true", m_home->supportDirectory() + "/kelvra_cli.exe"));
        kelvra::test::useHomeDoubles();

        QVERIFY((m_window = kelvra::test::showLauncherHome(m_engine)));
        m_state = m_window->findChild<HomePageState *>();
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
        QCOMPARE(accessible(item("updateStatusIcon"), "name").toString(),
                 m_state->getCurrentDownloadIcon().label);
        QCOMPARE(accessible(item("updateStatusIcon"), "description").toString(),
                 m_state->getCurrentDownloadIcon().description);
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
        // The keyboard's step does not snap a drag: 30 % of the way along the track is no whole number.
        QVERIFY2(value != std::round(value), qPrintable(QString::number(value)));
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

    // Each key press is one move of the slider by the value's own arithmetic, so whole numbers stay
    // whole, and the field and the store follow as for a drag.
    void sliderKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("presses");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");

        QTest::newRow("Right from 10") << int(Qt::Key_Right) << 1 << 10.0 << 11.0;
        QTest::newRow("five times Right from 10") << int(Qt::Key_Right) << 5 << 10.0 << 15.0;
        QTest::newRow("Up from 10") << int(Qt::Key_Up) << 1 << 10.0 << 11.0;
        QTest::newRow("Left from 10") << int(Qt::Key_Left) << 1 << 10.0 << 9.0;
        QTest::newRow("Down from a half") << int(Qt::Key_Down) << 1 << 10.5 << 9.5;
        QTest::newRow("Page Up from 10") << int(Qt::Key_PageUp) << 1 << 10.0 << 20.0;
        QTest::newRow("Page Down from 50") << int(Qt::Key_PageDown) << 1 << 50.0 << 40.0;
        QTest::newRow("Page Down stops at the minimum") << int(Qt::Key_PageDown) << 1 << 5.0 << 1.0;
        QTest::newRow("Page Up stops at the maximum") << int(Qt::Key_PageUp) << 1 << 95.0 << 100.0;
        QTest::newRow("Home") << int(Qt::Key_Home) << 1 << 37.85 << 1.0;
        QTest::newRow("End") << int(Qt::Key_End) << 1 << 37.85 << 100.0;
        QTest::newRow("Right at the maximum") << int(Qt::Key_Right) << 1 << 100.0 << 100.0;
        QTest::newRow("Home at the minimum") << int(Qt::Key_Home) << 1 << 1.0 << 1.0;
    }

    void sliderKeys() {
        QFETCH(int, key);
        QFETCH(int, presses);
        QFETCH(double, from);
        QFETCH(double, to);

        showContent("settingsButton");
        using Setting = HomePageState::Setting;
        m_state->sliderMoved(Setting::MouseSensitivityX, from);
        QQuickItem *slider = item("Mouse Sensitivity X slider");
        slider->forceActiveFocus(Qt::TabFocusReason);
        QSignalSpy moves(m_state, &HomePageState::mouseSensitivityXValueChanged);
        for (int press = 0; press < presses; ++press)
            QTest::keyClick(m_window, Qt::Key(key));

        QCOMPARE(m_state->mouseSensitivityXValue(), to); // exactly: 10.0 and a step are 11.0
        QCOMPARE(moves.count(), from == to ? 0 : presses);
        QCOMPARE(slider->property("value").toDouble(), to);
        QCOMPARE(item("Mouse Sensitivity X field")->property("text").toString(),
                 kelvra::home::roundedText(to));
        QCOMPARE(await(SettingsStore().readValue("mouseSensitivityX")), kelvra::home::numberText(to));
    }

    // A long number shows its start while the field rests; the caret goes where a click lands, or
    // after the text when Tab brings the focus.
    void fieldShowsItsStart() {
        showContent("settingsButton");
        using Setting = HomePageState::Setting;
        item("homeButton")->forceActiveFocus();
        const QString stored = "10.499999999999998";
        m_state->textEdited(Setting::MouseSensitivityX, stored);
        QQuickItem *field = item("Mouse Sensitivity X field");
        QCOMPARE(field->property("text").toString(), stored);
        const auto firstCharacterX = [&] {
            QRectF rectangle;
            QMetaObject::invokeMethod(field, "positionToRectangle", Q_RETURN_ARG(QRectF, rectangle),
                                      Q_ARG(int, 0));
            return rectangle.x();
        };
        QCOMPARE(firstCharacterX(), 0.0);

        item("Mouse Sensitivity X slider")->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_window, Qt::Key_Tab);
        QVERIFY(field->hasActiveFocus());
        QCOMPARE(field->property("cursorPosition").toInt(), stored.size());
        QVERIFY(firstCharacterX() < 0.0);

        // Leaving shows the start again; a click near the left edge puts the caret there.
        QTest::keyClick(m_window, Qt::Key_Tab);
        QVERIFY(!field->hasActiveFocus());
        QCOMPARE(firstCharacterX(), 0.0);
        const QPointF nearTheStart =
            field->mapToScene(QPointF(field->property("leftPadding").toReal() + 12, field->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, nearTheStart.toPoint());
        QVERIFY(field->hasActiveFocus());
        const int caret = field->property("cursorPosition").toInt();
        QVERIFY2(caret >= 1 && caret <= 3, qPrintable(QString::number(caret)));
        m_state->sliderMoved(Setting::MouseSensitivityX, 50.0);
    }

    // Leaving a field completes its edit as Enter does: a number in the range, limits included, is
    // taken; anything else gives way to the value.
    void leavingAFieldCompletesTheEdit_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("byTab"); // else by a click on the Y field
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");

        QTest::newRow("the maximum, left with Tab") << "100" << true << 100.0 << "100";
        QTest::newRow("the minimum, left with a click") << "1" << false << 1.0 << "1";
        QTest::newRow("NaN, left with Tab") << "NaN" << true << 50.0 << "50";
        QTest::newRow("letters, left with a click") << "abc" << false << 50.0 << "50";
        // On the way to 101 the live path took 10.
        QTest::newRow("above the maximum, left with Tab") << "101" << true << 10.0 << "10";
    }

    void leavingAFieldCompletesTheEdit() {
        QFETCH(QString, typed);
        QFETCH(bool, byTab);
        QFETCH(double, value);
        QFETCH(QString, text);

        showContent("settingsButton");
        m_state->sliderMoved(HomePageState::Setting::MouseSensitivityX, 50.0);
        QQuickItem *field = item("Mouse Sensitivity X field");
        click(field);
        QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
        type(qPrintable(typed));
        if (byTab)
            QTest::keyClick(m_window, Qt::Key_Tab);
        else
            click(item("Mouse Sensitivity Y field"));
        QVERIFY(!field->hasActiveFocus());

        QCOMPARE(m_state->mouseSensitivityXValue(), value);
        QCOMPARE(field->property("text").toString(), text);
        QCOMPARE(item("Mouse Sensitivity X slider")->property("value").toDouble(), value);
        QCOMPARE(await(SettingsStore().readValue("mouseSensitivityX")), kelvra::home::numberText(value));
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

    // A strip is one Tab stop; the arrow keys, Home and End move the focus from tile to tile, the
    // focused tile is scrolled fully into view, and Enter or Space selects it. Focus alone selects
    // nothing.
    void stripKeys_data() {
        QTest::addColumn<QString>("strip");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("focused");
        QTest::addColumn<QString>("selected"); // the label afterwards; empty: as before

        const int right = Qt::Key_Right, left = Qt::Key_Left;
        QTest::newRow("mission: on past the third tile")
            << "missionStrip" << QList<int>{right, right, right, right} << 4 << "";
        QTest::newRow("mission: the last with arrows, Enter selects")
            << "missionStrip" << QList<int>(13, right) + QList<int>{Qt::Key_Return} << 13
            << "Selected PvE Mission: Operation 5: Pheobe and the Heart of Ekkunar";
        QTest::newRow("mission: past the last stays there")
            << "missionStrip" << QList<int>(20, right) << 13 << "";
        QTest::newRow("mission: Left on the first stays there")
            << "missionStrip" << QList<int>{left} << 0 << "";
        QTest::newRow("mission: back with Left, Space selects")
            << "missionStrip" << QList<int>{right, right, left, Qt::Key_Space} << 1
            << "Selected PvE Mission: Story Mission 1: The Algorithm";
        QTest::newRow("character: the 30th with arrows")
            << "characterStrip" << QList<int>(29, right) << 29 << "";
        QTest::newRow("character: End, then Enter selects")
            << "characterStrip" << QList<int>{Qt::Key_End, Qt::Key_Enter} << 29
            << "Selected Character: Whiskey Foxtrot";
        QTest::newRow("character: Home")
            << "characterStrip" << QList<int>{right, right, Qt::Key_Home} << 0 << "";
    }

    void stripKeys() {
        QFETCH(QString, strip);
        QFETCH(QList<int>, keys);
        QFETCH(int, focused);
        QFETCH(QString, selected);

        showContent("playPveButton");
        QQuickItem *view = viewOf(strip);
        // Tab lands on the selected tile: the first here.
        m_state->selectMission(0);
        m_state->selectCharacter(0);
        QMetaObject::invokeMethod(view, "positionViewAtBeginning");
        const QString label = strip == "missionStrip" ? "missionLabel" : "characterLabel";
        const QString before = item(label)->property("text").toString();

        // The strip before is one Tab stop away: the mission strip follows the bar's last button.
        (strip == "missionStrip" ? item("playPveButton") : viewOf("missionStrip"))
            ->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_window, Qt::Key_Tab);
        QVERIFY(tileOf(strip, 0)->hasActiveFocus());
        for (int key : keys)
            QTest::keyClick(m_window, Qt::Key(key));

        QQuickItem *tile = tileOf(strip, focused);
        QVERIFY(tile->hasActiveFocus());
        QVERIFY(tile->findChild<QQuickItem *>("focusRing")->isVisible());
        QVERIFY2(ringInView(strip, tile), qPrintable(strip));
        QCOMPARE(item(label)->property("text").toString(), selected.isEmpty() ? before : selected);

        // Tab goes on to the next control, not to the next tile.
        QTest::keyClick(m_window, Qt::Key_Tab);
        QVERIFY(!view->hasActiveFocus());
        QVERIFY(!tile->findChild<QQuickItem *>("focusRing")->isVisible());
    }

    // Tab into a strip lands on the selected tile wherever the strip was scrolled, scrolls it into view
    // and shows its full name in a tooltip over the art, clear of the labels; hovering a tile shows its
    // name too. Nothing marks the selected tile once the focus has gone.
    void tabLandsOnTheSelectedTile_data() {
        QTest::addColumn<QString>("strip");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("hovered");
        QTest::addColumn<QString>("hoveredName");

        QTest::newRow("the default character, out of view at the start")
            << "characterStrip" << 21 << "Oscar Mike" << 20 << "Orendi";
        QTest::newRow("the last mission")
            << "missionStrip" << 13 << "Operation 5: Pheobe and the Heart of Ekkunar" << 12
            << "Operation 4: Montana and the Demon Bear";
    }

    void tabLandsOnTheSelectedTile() {
        QFETCH(QString, strip);
        QFETCH(int, selected);
        QFETCH(QString, name);
        QFETCH(int, hovered);
        QFETCH(QString, hoveredName);

        showContent("playPveButton");
        strip == "missionStrip" ? m_state->selectMission(selected) : m_state->selectCharacter(selected);
        QQuickItem *view = viewOf(strip);
        QMetaObject::invokeMethod(view, "positionViewAtBeginning");
        (strip == "missionStrip" ? item("playPveButton") : viewOf("missionStrip"))
            ->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_window, Qt::Key_Tab);

        QQuickItem *tile = tileOf(strip, selected);
        QVERIFY(tile->hasActiveFocus());
        QVERIFY2(ringInView(strip, tile), qPrintable(strip));
        auto *toolTip = tile->findChild<QObject *>("tileToolTip");
        QVERIFY(QTest::qWaitFor([&] { return toolTip->property("opened").toBool(); }));
        QCOMPARE(toolTip->property("text").toString(), name);
        const auto sceneRect = [](QQuickItem *shown) {
            return shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height()));
        };
        const QRectF shownAt = sceneRect(toolTip->property("background").value<QQuickItem *>());
        QVERIFY(sceneRect(tile).contains(shownAt));
        for (const char *label : {"missionLabel", "characterLabel"})
            QVERIFY2(!shownAt.intersects(sceneRect(item(label))), label);

        // The pointer's tooltip, after a moment.
        QQuickItem *other = tileOf(strip, hovered);
        auto *otherToolTip = other->findChild<QObject *>("tileToolTip");
        QTest::mouseMove(m_window, centreOf(other).toPoint());
        QVERIFY(QTest::qWaitFor([&] { return otherToolTip->property("opened").toBool(); }));
        QCOMPARE(otherToolTip->property("text").toString(), hoveredName);
        QTest::mouseMove(m_window, QPoint(m_window->width() - 2, m_window->height() - 2));

        QTest::keyClick(m_window, Qt::Key_Tab);
        QVERIFY(QTest::qWaitFor([&] { return !toolTip->property("visible").toBool(); }));
        QVERIFY(!tile->findChild<QQuickItem *>("focusRing")->isVisible());
        QCOMPARE(tile->findChild<QQuickItem *>("stateLayer")->opacity(), 0.0);
    }

    // The focus ring: a 2 px white band between two 1 px black ones, 2 px outside the art, around its
    // rounded corners or its disc. A click does not show it.
    void focusRing_data() {
        QTest::addColumn<QString>("strip");
        QTest::addColumn<QRectF>("ring"); // in the tile
        QTest::addColumn<double>("radius");

        // Mission art: 180 px with 22 px corners, 6 px inside the 192 px tile.
        QTest::newRow("mission") << "missionStrip" << QRectF(0, 0, 192, 192) << 28.0;
        // Character art: a disc of 84 px, 2 px inside the 88 px tile (its icon drawn at half size).
        QTest::newRow("character") << "characterStrip" << QRectF(-4, -4, 96, 96) << 48.0;
    }

    void focusRing() {
        QFETCH(QString, strip);
        QFETCH(QRectF, ring);
        QFETCH(double, radius);

        showContent("playPveButton");
        QQuickItem *view = viewOf(strip);
        QMetaObject::invokeMethod(view, "positionViewAtBeginning");
        QQuickItem *tile = tileOf(strip, 1);
        QQuickItem *focusRing = tile->findChild<QQuickItem *>("focusRing");
        item("homeButton")->forceActiveFocus();
        click(tile);
        QVERIFY(!tile->hasActiveFocus());
        QVERIFY(!focusRing->isVisible());

        strip == "missionStrip" ? m_state->selectMission(0) : m_state->selectCharacter(0);
        view->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_window, Qt::Key_Right);
        QVERIFY(focusRing->isVisible());
        QCOMPARE(focusRing->mapRectToItem(tile, QRectF(0, 0, focusRing->width(), focusRing->height())), ring);
        QCOMPARE(focusRing->property("radius").toDouble(), radius);
        const auto border = [](QQuickItem *band) { return band->property("border").value<QObject *>(); };
        QCOMPARE(border(focusRing)->property("width").toInt(), 4);
        QCOMPARE(border(focusRing)->property("color").value<QColor>(), QColor(Qt::black));
        QQuickItem *lightBand = focusRing->childItems().constFirst();
        QCOMPARE(lightBand->mapRectToItem(tile, QRectF(0, 0, lightBand->width(), lightBand->height())),
                 ring.adjusted(1, 1, -1, -1));
        QCOMPARE(border(lightBand)->property("width").toInt(), 2);
        QCOMPARE(border(lightBand)->property("color").value<QColor>(), QColor(Qt::white));

        // Hovering lights the art in its own shape, over it: the ring's shape less the ring's distance.
        QQuickItem *stateLayer = tile->findChild<QQuickItem *>("stateLayer");
        QCOMPARE(stateLayer->mapRectToItem(tile, QRectF(0, 0, stateLayer->width(), stateLayer->height())),
                 ring.adjusted(6, 6, -6, -6));
        QCOMPARE(stateLayer->property("radius").toDouble(), radius - 6);
        QTest::mouseMove(m_window, centreOf(tile).toPoint());
        QVERIFY(QTest::qWaitFor([&] { return stateLayer->opacity() > 0; }));
        const QList<QQuickItem *> layers = tile->childItems(); // drawn in this order
        QVERIFY(layers.indexOf(stateLayer) >
                layers.indexOf(tile->property("contentItem").value<QQuickItem *>()));
    }

    // What assistive technology reads: every control's role and name.
    void accessibleRolesAndNames_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");

        using A = QAccessible;
        QTest::newRow("bar button") << "settingsButton"
                                    << "homeButton" << int(A::Button) << "Home";
        QTest::newRow("filled bar button") << "settingsButton"
                                           << "playPveButton" << int(A::Button) << "PLAY PvE";
        QTest::newRow("slider") << "settingsButton"
                                << "Mouse Sensitivity X slider" << int(A::Slider) << "Mouse Sensitivity X";
        QTest::newRow("field") << "settingsButton"
                               << "Field of View (FoV) field" << int(A::EditableText)
                               << "Field of View (FoV)";
        QTest::newRow("switch") << "settingsButton"
                                << "Menu Music switch" << int(A::CheckBox) << "Menu Music";
        QTest::newRow("mission strip") << "playPveButton"
                                       << "missionStrip view" << int(A::List) << "Missions";
        QTest::newRow("mission tile") << "playPveButton"
                                      << "missionStrip 2" << int(A::Button) << "Story Mission 2: Void's Edge";
        QTest::newRow("character tile") << "playPveButton"
                                        << "characterStrip 26" << int(A::Button) << "Shayne & Aurox";
        QTest::newRow("launch button") << "playPveButton"
                                       << "launchButton" << int(A::Button) << "Launch PvE!";
    }

    void accessibleRolesAndNames() {
        QFETCH(QString, content);
        QFETCH(QString, control);
        QFETCH(int, role);
        QFETCH(QString, name);

        showContent(content);
        QQuickItem *target = nullptr;
        if (control.endsWith(" view")) {
            target = viewOf(control.section(u' ', 0, 0));
        } else if (control.contains("Strip ")) {
            const QString strip = control.section(u' ', 0, 0);
            const int index = control.section(u' ', 1).toInt();
            QMetaObject::invokeMethod(viewOf(strip), "positionViewAtIndex", Q_ARG(int, index),
                                      Q_ARG(int, 4 /* ListView.Contain */));
            target = tileOf(strip, index);
        } else {
            target = item(control);
        }
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(target);
        QVERIFY(accessible);
        QCOMPARE(int(accessible->role()), role);
        QCOMPARE(accessible->text(QAccessible::Name), name);
    }

    // Every text of the home page (the title panel, the bar, both panels) and of the snackbar is set in
    // the launcher's typeface, in a weight it carries: the machine's own fonts play no part.
    void everyTextInTheTypeface() {
        showContent("playPveButton");
        const QStringList outside = kelvra::test::textsOutsideTheTypeface(*m_window->contentItem());
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join("; ")));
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
        QQuickItem *view = viewOf(strip);
        QMetaObject::invokeMethod(view, "positionViewAtIndex", Q_ARG(int, index),
                                  Q_ARG(int, 4 /* ListView.Contain */));
        QQuickItem *tile = tileOf(strip, index);
        QCOMPARE(tile->width(), item(strip)->height());
        QCOMPARE(tile->height(), item(strip)->height());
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
        QQuickItem *view = viewOf("characterStrip");
        QMetaObject::invokeMethod(view, "positionViewAtBeginning");
        const qreal start = view->property("contentX").toReal();
        // At rest the first tile leaves its focus ring room at the strip's start.
        QVERIFY(ringInView("characterStrip", tileOf("characterStrip", 0)));
        const QPointF at = centreOf(view);
        QWheelEvent turn(at, m_window->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(m_window, &turn);
        QCOMPARE(view->property("contentX").toReal(), start + 120.0);
    }

    // The name on a focused tile goes with the tile: it hides once the wheel has scrolled the tile
    // out of the strip, and comes back with it.
    void tileNameFollowsItsTile() {
        showContent("playPveButton");
        const int selected = m_state->pveMissions()->indexOf(m_state->mapToLoad());
        const auto restore = qScopeGuard([&] { m_state->selectMission(selected); });
        m_state->selectMission(0);
        QQuickItem *view = viewOf("missionStrip");
        QMetaObject::invokeMethod(view, "positionViewAtBeginning");
        item("playPveButton")->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_window, Qt::Key_Tab);
        QQuickItem *tile = tileOf("missionStrip", 0);
        QVERIFY(tile->hasActiveFocus());
        auto *toolTip = tile->findChild<QObject *>("tileToolTip");
        QVERIFY(QTest::qWaitFor([&] { return toolTip->property("opened").toBool(); }));

        const auto turn = [&](int degrees) {
            const QPointF at = centreOf(view);
            QWheelEvent wheel(at, m_window->mapToGlobal(at), {}, QPoint(0, degrees * 8), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(m_window, &wheel);
        };
        turn(-15); // 120 px: the name's tooltip would now reach past the strip's start
        QVERIFY(QTest::qWaitFor([&] { return !toolTip->property("visible").toBool(); }));
        turn(-60);
        QVERIFY(!toolTip->property("visible").toBool());
        QVERIFY(tile->hasActiveFocus());
        turn(75);
        QCOMPARE(view->property("contentX").toReal(), view->property("originX").toReal());
        QVERIFY(QTest::qWaitFor([&] { return toolTip->property("opened").toBool(); }));
        QTest::keyClick(m_window, Qt::Key_Tab);
    }

    // The button shows what the launch does, and says that it is busy, until the tool has started.
    void launchPressed() {
        showContent("playPveButton");
        const auto &music = kelvra::test::musicOf(*m_state);
        QQuickItem *button = item("launchButton");
        QStringList shown;
        connect(m_state, &HomePageState::launchButtonTextChanged, this, [&] {
            shown << button->property("text").toString() + " / " +
                         accessible(button, "description").toString();
        });
        click(button);
        QVERIFY(QTest::qWaitFor([&] { return !m_state->launchInProgress(); }));
        const QString busy = "Busy until the game has started; pressing again starts nothing.";
        QCOMPARE(shown,
                 (QStringList{"Launching… / " + busy, "Starting the game… / " + busy, "Launch PvE! / "}));
        QVERIFY(QTest::qWaitFor([&] {
            return music.calls.mid(music.calls.size() - 2) == QStringList{"stop", "release"};
        }));
        QFile config(m_gameFolder + "/Binaries/Win64/config.json");
        QVERIFY(config.open(QIODevice::ReadOnly));
        const QByteArray written = config.readAll();
        QVERIFY2(written.contains(R"("mapToLoad":"Observatory_p","characterToLoad":"BoyAndDjinn")"), written);
    }

    // The snackbar keeps to one line below "Launch PvE!", covering no control and no label; a sentence
    // too long for it is cut short and given whole in its tooltip and its accessible description.
    void snackbarCoversNothing_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("actionText");
        QTest::addColumn<bool>("shortened");

        QTest::newRow("short, no action") << "Game folder set to /home/me/Games"
                                          << "" << false;
        QTest::newRow("long, with an action") << "The game's files have not been downloaded yet. The update "
                                                 "server could not provide the list of "
                                                 "versions (answer 404)."
                                              << "Try again" << true;
        QTest::newRow("a long path") << "The log folder could not be opened: "
                                        "/home/someone/.local/state/Kelvra/Kelvra Launcher/and a folder "
                                        "name long enough to need more than one line of the snackbar"
                                     << "" << true;
    }

    void snackbarCoversNothing() {
        QFETCH(QString, message);
        QFETCH(QString, actionText);
        QFETCH(bool, shortened);

        showContent("playPveButton");
        kelvra::Notifications::instance().show(
            message, actionText, actionText.isEmpty() ? std::function<void()>() : [] {});
        QQuickItem *snackbar = item("snackbar");
        QVERIFY(QTest::qWaitFor(
            [&] { return snackbar->opacity() == 1.0 && snackbar->y() + 64 == m_window->height(); }));
        QCOMPARE(snackbar->height(), 48.0);
        const auto sceneRect = [](QQuickItem *shown) {
            return shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height()));
        };
        for (const char *other :
             {"launchButton", "missionLabel", "characterLabel", "missionStrip", "characterStrip"})
            QVERIFY2(!sceneRect(snackbar).intersects(sceneRect(item(other))), other);
        QCOMPARE(snackbar->property("shortened").toBool(), shortened);
        // It shows from the start of the sentence.
        QRectF firstCharacter;
        QMetaObject::invokeMethod(item("snackbarText"), "positionToRectangle",
                                  Q_RETURN_ARG(QRectF, firstCharacter), Q_ARG(int, 0));
        QCOMPARE(firstCharacter.x(), 0.0);
        QCOMPARE(item("snackbarEllipsis")->isVisible(), shortened);
        QCOMPARE(accessible(snackbar, "name").toString(), message);
        QCOMPARE(accessible(snackbar, "description").toString(), message);

        // The pointer on a shortened sentence brings its tooltip, above the snackbar and whole.
        auto *toolTip = snackbar->findChild<QObject *>("snackbarToolTip");
        QTest::mouseMove(m_window, centreOf(item("snackbarText")).toPoint());
        if (shortened) {
            QVERIFY(QTest::qWaitFor([&] { return toolTip->property("opened").toBool(); }));
            QCOMPARE(toolTip->property("text").toString(), message);
            const QRectF tip = sceneRect(toolTip->property("background").value<QQuickItem *>());
            QVERIFY(tip.bottom() <= sceneRect(snackbar).top());
        } else {
            QTest::qWait(700);
            QVERIFY(!toolTip->property("visible").toBool());
        }
        QTest::mouseMove(m_window, QPoint(2, 2));
        kelvra::Notifications::instance().dismiss();
    }

    // The sentence, its action and the close button are reached with Tab; the buttons show the focus
    // ring and take Enter as well as Space; the sentence can be selected and copied whole.
    void snackbarByKeyboard_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }

    void snackbarByKeyboard() {
        QFETCH(int, key);
        const QString message =
            "The log folder could not be opened: /home/me/.local/state/Kelvra/Kelvra Launcher";
        int actions = 0;
        kelvra::Notifications::instance().show(message, "Open log folder", [&] { ++actions; });
        QQuickItem *text = item("snackbarText");
        QQuickItem *action = item("snackbarAction");
        QQuickItem *close = item("snackbarClose");
        QVERIFY(QTest::qWaitFor([&] { return item("snackbar")->opacity() == 1.0; }));

        item("launchButton")->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_window, Qt::Key_Tab);
        QVERIFY(text->hasActiveFocus());
        QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(m_window, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), message);

        QTest::keyClick(m_window, Qt::Key_Tab);
        QVERIFY(action->hasActiveFocus());
        QVERIFY(action->findChild<QQuickItem *>("focusRing")->isVisible());
        QTest::keyClick(m_window, Qt::Key_Tab);
        QVERIFY(close->hasActiveFocus());
        QVERIFY(close->findChild<QQuickItem *>("focusRing")->isVisible());
        QVERIFY(!action->findChild<QQuickItem *>("focusRing")->isVisible());
        QCOMPARE(accessible(close, "name").toString(), "Dismiss");

        QTest::keyClick(m_window, Qt::Key_Backtab);
        QVERIFY(action->hasActiveFocus());
        QTest::keyClick(m_window, Qt::Key(key));
        QCOMPARE(actions, 1);
        QVERIFY(!kelvra::Notifications::instance().isShown());

        kelvra::Notifications::instance().show(message);
        close->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_window, Qt::Key(key));
        QVERIFY(!kelvra::Notifications::instance().isShown());
        QCOMPARE(actions, 1);
    }

    // The failure icon runs the check again on a click, on Enter and on Space; the tooltip says why it
    // failed. The updater's server does not answer, so every check fails.
    void failureIconRetries() {
        QQuickItem *icon = item("updateStatusIcon");
        kelvra::AutoUpdater *updater = m_state->autoUpdater();
        // The failure symbol, and with it the retry, comes once the check's symbol has had its least time.
        const auto failed = [&] {
            return updater->state() == AutoUpdaterState::FailedToCheckForUpdates &&
                   m_state->getCurrentDownloadIcon().retryable;
        };
        QVERIFY(QTest::qWaitFor(failed));
        QCOMPARE(accessible(icon, "name").toString(),
                 "The update server could not be reached. Click to try again.");

        // The states in the order announced: with the server refusing at once, the new check may have
        // failed again by the time the click or key press has been handled.
        QList<AutoUpdaterState> announced;
        QObject recording;
        connect(updater, &kelvra::AutoUpdater::stateChanged, &recording,
                [&] { announced << updater->state(); });
        const auto checksAgain = [&](const std::function<void()> &press) {
            const qsizetype before = announced.size();
            press();
            QVERIFY(announced.size() > before);
            QCOMPARE(announced.at(before), AutoUpdaterState::CheckingForUpdates);
            QVERIFY(QTest::qWaitFor(failed));
        };
        checksAgain([&] { click(icon); });
        icon->forceActiveFocus();
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
            if (QTest::currentTestFailed())
                return;
            checksAgain([&] { QTest::keyClick(m_window, key); });
        }
        // Each check that failed the same way is told apart by its time, under the sentence.
        auto *toolTip = icon->findChild<QObject *>("statusToolTip");
        QVERIFY(QTest::qWaitFor([&] { return toolTip->property("opened").toBool(); }));
        QCOMPARE(toolTip->property("text").toString(),
                 "The update server could not be reached. Click to try again.");
        const QString shown = toolTip->findChild<QObject *>("toolTipText")->property("text").toString();
        QVERIFY2(
            shown.startsWith("The update server could not be reached. Click to try again.\nLast checked at "),
            qPrintable(shown));
    }

    // The download's figure lies right of the square in which the Windows runs judge the icon's colour
    // (x 70 to 110 of the window), clear of the progress ring.
    void progressFigureBesideTheIcon() {
        QQuickItem *icon = item("updateStatusIcon");
        auto *figure = icon->findChild<QQuickItem *>("progressText");
        QVERIFY(figure);
        QVERIFY2(figure->mapToScene({0, 0}).x() > 112,
                 qPrintable(QString::number(figure->mapToScene({0, 0}).x())));
        QVERIFY(!figure->isVisible());
    }

    // Last: the update page stays over the home page for the rest of the run. When the update fails it
    // says why and offers "Try again", which runs the check again without a new page; while the update
    // runs there is no button.
    void launcherUpdatePushesTheUpdatePage() {
        QQuickItem *pages = item("pages");
        QCOMPARE(pages->property("depth").toInt(), 1);
        m_state->autoUpdaterStateChanged(AutoUpdaterState::LauncherUpdateRequired);
        QCOMPARE(pages->property("depth").toInt(), 2);
        auto *top = pages->property("currentItem").value<QQuickItem *>();
        QCOMPARE(top->objectName(), "launcherUpdateRequiredPage");
        QVERIFY(QTest::qWaitFor([&] { return top->x() == 0 && top->isVisible(); }));
        QVERIFY(item("homePage"));

        // The updater's server does not answer: the check has failed.
        kelvra::AutoUpdater *updater = m_state->autoUpdater();
        QVERIFY(
            QTest::qWaitFor([&] { return updater->state() == AutoUpdaterState::FailedToCheckForUpdates; }));
        auto *failure = top->findChild<QQuickItem *>("launcherUpdateFailure");
        auto *tryAgain = top->findChild<QQuickItem *>("tryAgainButton");
        QVERIFY(failure && tryAgain);
        QVERIFY(QTest::qWaitFor([&] { return failure->isVisible() && tryAgain->isVisible(); }));
        QCOMPARE(failure->property("text").toString(),
                 "The update failed. The update server could not be reached.");
        QCOMPARE(tryAgain->property("text").toString(), "Try again");

        click(tryAgain);
        QCOMPARE(updater->state(), AutoUpdaterState::CheckingForUpdates);
        QVERIFY(!failure->isVisible());
        QVERIFY(!tryAgain->isVisible());
        QVERIFY(QTest::qWaitFor([&] { return tryAgain->isVisible(); }));
        QCOMPARE(pages->property("depth").toInt(), 2);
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
        QTest::newRow("checking") << std::optional<S>(S::CheckingForUpdates) << "Checking for updates…"
                                  << white << "update";
        QTest::newRow("failed") << std::optional<S>(S::FailedToCheckForUpdates)
                                << "The update check failed. Click to try again." << red << "struck";
        QTest::newRow("in progress") << std::optional<S>(S::UpdateInProgress) << "Updating game components…"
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
        kelvra::addModuleImportPath(*view.engine());
        view.setColor(Qt::black);
        view.setInitialProperties({{"icon", QVariant::fromValue(kelvra::home::downloadIconFor(state))}});
        view.setSource(QUrl(QStringLiteral("qrc:/Kelvra/autoupdate/UpdateStatusIcon.qml")));
        QCOMPARE(view.status(), QQuickView::Ready);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.rootObject()->width(), 24);
        QCOMPARE(accessible(view.rootObject(), "name").toString(), name);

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

    // While the update downloads, the tooltip and the name give one figure for the whole update; the
    // file being downloaded is in the description only.
    void downloadToolTip() {
        const kelvra::DownloadProgress secondOfTwo{"kelvra_cli.exe", 10, 100, 2, 2};
        QQuickView view;
        kelvra::addModuleImportPath(*view.engine());
        view.setColor(Qt::black);
        view.setInitialProperties({{"shown", QVariant::fromValue(kelvra::home::downloadIconFor(
                                                 AutoUpdaterState::UpdateInProgress, {}, secondOfTwo))}});
        view.setSource(
            QUrl(QStringLiteral("data:text/plain,import QtQuick; import Kelvra; Item { "
                                "width: 420; height: 60; required property downloadIcon shown; "
                                "UpdateStatusIcon { objectName: 'icon'; x: 18; y: 18; icon: shown } }")));
        QCOMPARE(view.status(), QQuickView::Ready);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *icon = view.rootObject()->findChild<QQuickItem *>("icon");
        QCOMPARE(accessible(icon, "name").toString(), "Updating game components — 55 %");
        QCOMPARE(accessible(icon, "description").toString(), "Downloading kelvra_cli.exe (2 of 2)");
        icon->forceActiveFocus(Qt::TabFocusReason);
        auto *toolTip = icon->findChild<QObject *>("statusToolTip");
        QVERIFY(QTest::qWaitFor([&] { return toolTip->property("opened").toBool(); }));
        QCOMPARE(toolTip->property("text").toString(), "Updating game components — 55 %");
        // The figure stands beside the icon without hovering, and the tooltip beside the figure.
        auto *figure = icon->findChild<QQuickItem *>("progressText");
        QVERIFY(figure->isVisible());
        QCOMPARE(figure->property("text").toString(), "55 %");
        QVERIFY(toolTip->property("x").toReal() >= figure->x() + figure->width());
        const QStringList outside = kelvra::test::textsOutsideTheTypeface(*view.contentItem());
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join("; ")));
    }

private:
    /// Whether the tile's focus ring lies in its strip's view, where nothing cuts it off.
    bool ringInView(const QString &strip, QQuickItem *tile) const {
        QQuickItem *view = viewOf(strip);
        const QQuickItem *ring = tile->findChild<QQuickItem *>("focusRing");
        const QRectF inView = ring->mapRectToItem(view, QRectF(0, 0, ring->width(), ring->height()));
        return inView.left() >= 0 && inView.right() <= view->width();
    }

    QQuickItem *viewOf(const QString &strip) const {
        return item(strip)->property("view").value<QQuickItem *>();
    }

    QQuickItem *tileOf(const QString &strip, int index) const {
        return kelvra::test::stripTile(*item(strip), index);
    }

    QQuickItem *item(const QString &name) const { return kelvra::test::namedItem(*m_window, name); }

    static QVariant accessible(QQuickItem *item, const char *property) {
        QObject *attached = nullptr;
        for (QObject *child : item->children())
            if (QByteArray(child->metaObject()->className()).contains("QQuickAccessibleAttached"))
                attached = child;
        return attached ? attached->property(property) : QVariant();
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
