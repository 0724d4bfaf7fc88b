#pragma once

#include "await.h"
#include "files.h"
#include "home/homepagestate.h"
#include "launcher.h"
#include "store/settingsstore.h"
#include "testhome.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTest>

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
        QMetaObject::invokeMethod(view, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 2 /* Contain */));
        QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, cell), Q_ARG(int, index));
    }
    if (!cell)
        qFatal("tile %d of %s is not made", index, qPrintable(strip.objectName()));
    return cell->findChild<QQuickItem *>("tile");
}

} // namespace kelvra::test
