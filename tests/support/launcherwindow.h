#pragma once

#include "await.h"
#include "files.h"
#include "home/homepagestate.h"
#include "launcher.h"
#include "store/settingsstore.h"
#include "testhome.h"

#include <QFont>
#include <QFontInfo>
#include <QMap>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRawFont>
#include <QString>
#include <QStringList>
#include <QTest>

#include <algorithm>

// The launcher's real window, for the tests that drive it and look at it.
namespace kelvra::test {

/// Makes a game folder holding the game in home and stores it as the game folder, so that the
/// launcher goes straight to the home page; answers the folder.
inline QString storeGameFolder(const TestHome &home) {
    const QString folder = home.path() + "/Battleborn";
    makeFile(folder + "/Binaries/Win64/Battleborn.exe");
    await(store::SettingsStore().writeValue("battlebornPath", folder));
    return folder;
}

/// Loads the launcher's root into engine, shows its window and waits until it shows the home page;
/// nothing when it did not get there.
inline QQuickWindow *showLauncherHome(QQmlApplicationEngine &engine) {
    addModuleImportPath(engine);
    engine.load(QUrl(QStringLiteral("qrc:/Kelvra/KelvraLauncher.qml")));
    if (engine.rootObjects().size() != 1)
        return nullptr;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    window->show();
    const bool home = QTest::qWaitForWindowExposed(window) &&
                      QTest::qWaitFor([&] { return window->findChild<home::HomePageState *>() != nullptr; });
    return home ? window : nullptr;
}

/// The object name of the page that the launcher's window shows: the page stack's current page once
/// the stack has loaded and holds one, else the loading page while it is there; empty otherwise.
inline QString shownPage(const QQuickWindow &window) {
    if (auto *pages = window.findChild<QQuickItem *>(QStringLiteral("pages")))
        if (auto *page = pages->property("currentItem").value<QQuickItem *>())
            return page->objectName();
    return window.findChild<QQuickItem *>(QStringLiteral("loadingPage")) ? QStringLiteral("loadingPage")
                                                                         : QString();
}

/// The window's item of this object name; a test cannot go on without it.
inline QQuickItem *namedItem(const QQuickWindow &window, const QString &name) {
    auto *found = window.findChild<QQuickItem *>(name);
    if (!found)
        qFatal("no item %s", qPrintable(name));
    return found;
}

/// The tile at index of an icon strip. The strip makes only the tiles in view or near it: one it has
/// not made is scrolled into view first.
inline QQuickItem *stripTile(const QQuickItem &strip, int index) {
    auto *view = strip.property("view").value<QQuickItem *>();
    QQuickItem *cell = nullptr;
    QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, cell), Q_ARG(int, index));
    if (!cell) {
        QMetaObject::invokeMethod(view, "positionViewAtIndex", Q_ARG(int, index),
                                  Q_ARG(int, 2 /* Contain */));
        QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, cell), Q_ARG(int, index));
    }
    if (!cell)
        qFatal("tile %d of %s is not made", index, qPrintable(strip.objectName()));
    return cell->findChild<QQuickItem *>("tile");
}

/// The texts below root, shown or not, that are not drawn in the launcher's typeface in the weight they
/// ask for, each as "text: family style (weight)"; empty when all are. A weight the launcher does not
/// carry counts too: the font database would draw it in a neighbour or thicken the regular weight. So
/// does a character that the typeface lacks, which the machine's fonts would draw, if any has it.
/// Texts whose object name is in ownFamily keep a family of their own.
inline QStringList textsOutsideTheTypeface(const QQuickItem &root, const QStringList &ownFamily = {}) {
    static const QMap<int, QString> carried{{QFont::Normal, "Regular"},
                                            {QFont::Medium, "Medium"},
                                            {QFont::Bold, "Bold"},
                                            {QFont::Black, "Black"}};
    QStringList outside;
    const auto visit = [&](const auto &self, const QQuickItem &item) -> void {
        const bool isText = item.inherits("QQuickText") || item.inherits("QQuickTextEdit") ||
                            item.inherits("QQuickTextInput");
        if (isText && !ownFamily.contains(item.objectName())) {
            const QFont font = item.property("font").value<QFont>();
            const QFontInfo drawn(font);
            const QRawFont raw = QRawFont::fromFont(font);
            const QString text = item.property("text").toString();
            const QList<uint> characters = text.toUcs4();
            if (font.families().value(0) != "Roboto" || drawn.family() != "Roboto" ||
                drawn.styleName() != carried.value(font.weight()) ||
                !std::all_of(characters.begin(), characters.end(),
                             [&](uint c) { return !QChar::isPrint(c) || raw.supportsCharacter(c); }))
                outside << QString("%1: %2 %3 (%4)")
                               .arg(text, drawn.family(), drawn.styleName())
                               .arg(font.weight());
        }
        for (const QQuickItem *child : item.childItems())
            self(self, *child);
    };
    visit(visit, root);
    return outside;
}

} // namespace kelvra::test
