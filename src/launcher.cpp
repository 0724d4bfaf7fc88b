#include "launcher.h"

#include "buildsettings.h"
#include "mainwindow.h"
#include "platform/registration.h"
#include "store/settingsstore.h"

#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

namespace kelvra {

void addModuleImportPath(QQmlEngine &engine) {
    engine.addImportPath(QStringLiteral("qrc:/"));
}

int runLauncher(const std::function<void(QQuickWindow &)> &onWindow) {
    QGuiApplication::setApplicationName(QStringLiteral("Kelvra Launcher"));
    // Lets the desktop match the window to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(build::applicationId));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QQuickStyle::setStyle(QStringLiteral("Material"));

    platform::registerPlatformServices();

    QQmlApplicationEngine engine;
    addModuleImportPath(engine);
    engine.load(QUrl(QStringLiteral("qrc:/Kelvra/KelvraLauncher.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;

    // The window is created hidden, configured, and shown only once its options are in place.
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    applyWindowOptions(*window, WindowOptions{});
    if (onWindow)
        onWindow(*window);
    showWindow(*window);

    const int exitCode = QGuiApplication::exec();
    // Settings writes that are still queued reach the file before the process ends.
    store::SettingsStore::waitForPendingOperations();
    return exitCode;
}

} // namespace kelvra
