#include "mainwindow.h"
#include "platform/registration.h"
#include "store/settingsstore.h"

#include <QApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(KelvraPlugin)

int main(int argc, char *argv[]) {
    // QApplication rather than QGuiApplication: the folder dialog of the setup page is a widget.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvra Launcher"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QQuickStyle::setStyle(QStringLiteral("Material"));

    kelvra::platform::registerPlatformServices();

    QQmlApplicationEngine engine;
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Kelvra/KelvraLauncher.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;

    // The window is created hidden, configured, and shown only once its options are in place.
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    kelvra::applyWindowOptions(*window, kelvra::WindowOptions{});
    kelvra::showWindow(*window);

    const int exitCode = QApplication::exec();
    // Settings writes that are still queued reach the file before the process ends.
    kelvra::store::SettingsStore::waitForPendingOperations();
    return exitCode;
}
