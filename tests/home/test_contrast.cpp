// WCAG 2.2 contrast measured on what the real window shows: the launcher's root and home page with the
// real background video, on an X server, grabbed over several of the video's frames. The focus ring must
// stand out 3:1 from what lies next to it (the video, the top bar, a tile's art, the orange button), and a
// tooltip's text 4.5:1 from its surface, which must be opaque. Each grab is kept as a screenshot.
#include "home/homepagestate.h"
#include "launcherwindow.h"
#include "notifications/notifications.h"
#include "testhome.h"
#include "ui/style.h"

#include <QDir>
#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cmath>
#include <memory>

Q_IMPORT_QML_PLUGIN(KelvraPlugin)

using kelvra::home::HomePageState;

namespace {

/// How many of the video's frames are measured, and how far apart: together they span its 16 s loop.
constexpr int kFrames = 6;
constexpr int kFrameSpacingMs = 2600;

double channel(double value) {
    const double s = value / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

/// WCAG's relative luminance of an sRGB colour.
double luminance(const QColor &c) {
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrast(const QColor &a, const QColor &b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

/// The average of a set of pixels, or an invalid colour for none.
struct MeanColour {
    double r = 0, g = 0, b = 0;
    int count = 0;
    void add(const QColor &c) {
        r += c.red();
        g += c.green();
        b += c.blue();
        ++count;
    }
    QColor colour() const {
        return count ? QColor(qRound(r / count), qRound(g / count), qRound(b / count)) : QColor();
    }
};

/// How far the point lies inside the outline of a rounded rectangle (negative: outside it).
double depthInside(const QRectF &box, double radius, QPointF point) {
    const double r = std::min({radius, box.width() / 2, box.height() / 2});
    const double qx = std::abs(point.x() - box.center().x()) - (box.width() / 2 - r);
    const double qy = std::abs(point.y() - box.center().y()) - (box.height() / 2 - r);
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return -(outside + std::min(std::max(qx, qy), 0.0) - r);
}

/// The focus ring's contrast on a grabbed window: the ring (a 1 px dark band, a 2 px light one and
/// another 1 px dark one, from the outside in) is cut into sectors around its centre; in each, one of
/// its two colours must stand out from each thing next to it: the pixels just outside the ring, those of
/// the gap just inside it, and the control's own edge. The figure is the worst sector's.
double ringContrast(const QImage &image, const QRectF &ring, double radius, int offset) {
    constexpr int kSectors = 72;
    struct Sector {
        MeanColour dark, light, outside, gap, control;
    };
    std::vector<Sector> sectors(kSectors);
    const QRect area = ring.toAlignedRect().adjusted(-3, -3, 3, 3) & image.rect();
    const double controlEdge = 4 + offset;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QPointF centre(x + 0.5, y + 0.5);
            const double depth = depthInside(ring, radius, centre);
            const double angle = std::atan2(centre.y() - ring.center().y(), centre.x() - ring.center().x());
            Sector &sector = sectors[int((angle + M_PI) / (2 * M_PI) * kSectors) % kSectors];
            const auto within = [depth](double from, double to) { return depth >= from && depth <= to; };
            const QColor pixel = image.pixelColor(x, y);
            if (within(0.3, 0.7) || within(3.3, 3.7))
                sector.dark.add(pixel);
            else if (within(1.5, 2.5))
                sector.light.add(pixel);
            else if (within(-1.7, -1.3))
                sector.outside.add(pixel);
            else if (within(4.3, 4.7) && offset > 1)
                sector.gap.add(pixel);
            else if (within(controlEdge + 0.3, controlEdge + 0.7))
                sector.control.add(pixel);
        }
    double worst = 21;
    for (const Sector &sector : sectors) {
        if (!sector.dark.count || !sector.light.count)
            continue;
        for (const MeanColour *next : {&sector.outside, &sector.gap, &sector.control}) {
            if (!next->count)
                continue;
            const QColor beside = next->colour();
            worst = std::min(worst, std::max(contrast(sector.dark.colour(), beside),
                                             contrast(sector.light.colour(), beside)));
        }
    }
    return worst;
}

/// What a tooltip shows on a grabbed window: its surface's colour (the commonest), the text's colour
/// (the pixel of the text that stands out most from the surface) and the share of the surface's pixels
/// in that colour.
struct ToolTipLook {
    QColor surface;
    QColor text;
    double surfaceShare = 0;
};

ToolTipLook toolTipLook(const QImage &image, const QRect &surface, const QRect &text) {
    QHash<QRgb, int> counts;
    const QRect inner = surface.adjusted(4, 4, -4, -4) & image.rect();
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x)
            ++counts[image.pixel(x, y)];
    ToolTipLook look;
    const auto commonest = std::max_element(counts.cbegin(), counts.cend());
    look.surface = QColor(commonest.key());
    look.surfaceShare = double(commonest.value()) / (inner.width() * inner.height());
    double best = 0;
    const QRect glyphs = text & image.rect();
    for (int y = glyphs.top(); y <= glyphs.bottom(); ++y)
        for (int x = glyphs.left(); x <= glyphs.right(); ++x) {
            const double c = contrast(image.pixelColor(x, y), look.surface);
            if (c > best) {
                best = c;
                look.text = image.pixelColor(x, y);
            }
        }
    return look;
}

/// Whether a tooltip is open and has faded in.
bool fullyShown(const QObject *toolTip) {
    return toolTip->property("opened").toBool() && toolTip->property("opacity").toDouble() == 1.0;
}

QRect sceneRect(const QQuickItem *item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
}

} // namespace

class TestContrast : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        kelvra::ui::useLauncherStyle();
        m_home = std::make_unique<kelvra::test::TestHome>();
        kelvra::test::storeGameFolder(*m_home);
        QDir().mkpath(KELVRA_SCREENSHOT_DIR);

        QVERIFY((m_window = kelvra::test::showLauncherHome(m_engine)));
        m_state = m_window->findChild<HomePageState *>();
        m_state->play();
        m_state->setMainPageState(HomePageState::MainPageState::PvE);
        QVERIFY(QTest::qWaitFor([&] {
            return item("PvE")->opacity() == 1.0 && item("topBar")->height() == item("homePage")->height();
        }));
        // The video is playing once the corner below the bar, where nothing else is drawn, is no
        // longer black.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return qGray(m_window->grabWindow().pixel(m_window->width() - 5, m_window->height() - 5)) > 8;
            },
            20000));
    }

    void cleanupTestCase() { m_engine.clearComponentCache(); }

    // Every frame: the focus ring around the launch button, the first mission tile, the selected
    // character's tile, the bar's "Home" button and the status icon, the snackbar's action and close
    // button, and the status icon's tooltip.
    void overTheVideo() {
        kelvra::Notifications::instance().show("The game's files have not been downloaded yet.", "Try again",
                                               [] {});
        QQuickItem *snackbar = item("snackbar");
        QVERIFY(QTest::qWaitFor(
            [&] { return snackbar->opacity() == 1.0 && snackbar->y() + 64 == m_window->height(); }));
        // Its shadow is a layer of its own, drawn from the frame after it came in.
        QSignalSpy frames(m_window, &QQuickWindow::frameSwapped);
        QVERIFY(QTest::qWaitFor([&] { return frames.count() >= 2; }));
        QElapsedTimer clock;
        clock.start();
        QMap<QString, QList<double>> ratios;
        for (int frame = 0; frame < kFrames; ++frame) {
            // Nothing tells that the video has moved on but the time its frames take.
            const bool movedOn = QTest::qWaitFor([&] { return clock.elapsed() >= frame * kFrameSpacingMs; },
                                                 kFrameSpacingMs + 1000);
            QVERIFY(movedOn);
            for (const char *control : {"launchButton", "homeButton", "snackbarAction", "snackbarClose"})
                ratios[control] << focusedRing(item(control), item(control), frame);
            ratios["mission tile"] << focusedRing(item("missionStrip"), tileOf("missionStrip", 0), frame);
            ratios["character tile"] << focusedRing(item("characterStrip"), tileOf("characterStrip", 21),
                                                    frame);
            ratios["status icon"] << focusedRing(item("updateStatusIcon"), item("updateStatusIcon"), frame);
            ratios["status tooltip text"] << statusToolTip(frame);
            if (QTest::currentTestFailed())
                return;
        }
        QStringList tooLow;
        for (auto measured = ratios.cbegin(); measured != ratios.cend(); ++measured) {
            QList<double> values = measured.value();
            std::sort(values.begin(), values.end());
            const double threshold = measured.key().endsWith("text") ? 4.5 : 3.0;
            qInfo("%-20s lowest %5.2f:1, median %5.2f:1 over %d frames (at least %.1f:1)",
                  qPrintable(measured.key()), values.first(), values.at(values.size() / 2),
                  int(values.size()), threshold);
            if (values.first() < threshold)
                tooLow << QStringLiteral("%1 %2:1").arg(measured.key()).arg(values.first());
        }
        QVERIFY2(tooLow.isEmpty(), qPrintable(tooLow.join(", ")));
    }

private:
    /// Gives target (through holder, which takes the keyboard's focus) the focus as Tab does, grabs the
    /// window and measures target's ring.
    double focusedRing(QQuickItem *holder, QQuickItem *target, int frame) {
        QQuickItem *focusable = holder->property("view").value<QQuickItem *>();
        (focusable ? focusable : holder)->forceActiveFocus(Qt::TabFocusReason);
        auto *ring = target->findChild<QQuickItem *>("focusRing");
        // The status icon's tooltip has gone, and a tile's own has come in full.
        QObject *statusTip = item("updateStatusIcon")->findChild<QObject *>("statusToolTip");
        QObject *tileTip = target->findChild<QObject *>("tileToolTip");
        const bool shown = ring && QTest::qWaitFor([&] {
                               return ring->isVisible() &&
                                      (holder->objectName() == "updateStatusIcon" ||
                                       !statusTip->property("visible").toBool()) &&
                                      (!tileTip || fullyShown(tileTip));
                           });
        if (!shown) {
            QTest::qFail(qPrintable(target->objectName() + " shows no focus ring"), __FILE__, __LINE__);
            return 0;
        }
        const QImage image = grab(QStringLiteral("%1-frame%2").arg(holder->objectName()).arg(frame));
        const QRectF box = ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height()));
        return ringContrast(image, box, ring->property("radius").toDouble(),
                            ring->property("offset").toInt());
    }

    /// Shows the status icon's tooltip by focusing the icon, checks that it is opaque and covers none of
    /// the texts below the bar nor the bar's buttons, and measures its text.
    double statusToolTip(int frame) {
        QQuickItem *icon = item("updateStatusIcon");
        icon->forceActiveFocus(Qt::TabFocusReason);
        auto *toolTip = icon->findChild<QObject *>("statusToolTip");
        if (!toolTip || !QTest::qWaitFor([&] { return fullyShown(toolTip); })) {
            QTest::qFail("the status icon's tooltip does not show", __FILE__, __LINE__);
            return 0;
        }
        const QRect surface = sceneRect(toolTip->property("background").value<QQuickItem *>());
        const QRect text = sceneRect(toolTip->property("contentItem").value<QQuickItem *>());
        for (const char *other : {"missionLabel", "homeButton"})
            if (surface.intersects(sceneRect(item(other)))) {
                QTest::qFail(qPrintable(QStringLiteral("the tooltip covers %1").arg(other)), __FILE__,
                             __LINE__);
                return 0;
            }
        const ToolTipLook look =
            toolTipLook(grab(QStringLiteral("statusToolTip-frame%1").arg(frame)), surface, text);
        // Opaque: the surface is its own colour on every frame, whatever the video shows beneath it.
        if (look.surface != QColor("#372F28") || look.surfaceShare < 0.5) {
            QTest::qFail(qPrintable(QStringLiteral("the tooltip's surface is %1 in %2 of its pixels")
                                        .arg(look.surface.name())
                                        .arg(look.surfaceShare)),
                         __FILE__, __LINE__);
            return 0;
        }
        return contrast(look.surface, look.text);
    }

    QImage grab(const QString &name) {
        const QImage image = m_window->grabWindow().convertToFormat(QImage::Format_RGB32);
        image.save(QStringLiteral(KELVRA_SCREENSHOT_DIR "/%1.png").arg(name));
        return image;
    }

    QQuickItem *tileOf(const QString &strip, int index) const {
        return kelvra::test::stripTile(*item(strip), index);
    }

    QQuickItem *item(const QString &name) const { return kelvra::test::namedItem(*m_window, name); }

    std::unique_ptr<kelvra::test::TestHome> m_home;
    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window = nullptr;
    HomePageState *m_state = nullptr;
};

QTEST_MAIN(TestContrast)
#include "test_contrast.moc"
