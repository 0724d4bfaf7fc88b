#include "launcher.h"

#include "buildsettings.h"
#include "core/errorreport.h"
#include "instance/singleinstance.h"
#include "instance/unansweringlauncherprompt.h"
#include "log/logfile.h"
#include "mainwindow.h"
#include "platform/graphicsapi.h"
#include "platform/processend.h"
#include "platform/registration.h"
#include "platform/renderloop.h"
#include "store/settingsstore.h"
#include "ui/style.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>

#include <optional>

namespace kelvra {

void addModuleImportPath(QQmlEngine &engine) {
    engine.addImportPath(QStringLiteral("qrc:/"));
}

namespace {

/// The exit code of a start that the player gave up because another launcher holds the lock but does
/// not answer.
constexpr int kGivenUpBesideUnansweringLauncher = 2;

/// Tells Qt Quick how to draw, once the graphics back end is chosen; before the first window, and only
/// once.
void prepareDrawing(platform::GraphicsApiChoice &graphics) {
    const QString choice = graphics.apply();
    if (choice.isEmpty())
        return;
    diagnostic(choice);
    platform::chooseRenderLoop();
}

/// Builds the application root in engine, configures and shows its window, and runs the event loop;
/// the exit code. The root is compiled while the graphics back end is still being tried.
int showAndRun(QQmlApplicationEngine &engine, SingleInstance *instance, platform::GraphicsApiChoice &graphics,
               const std::function<void(QQuickWindow &)> &onWindow) {
    addModuleImportPath(engine);
    const QUrl root(QStringLiteral("qrc:/Kelvra/KelvraLauncher.qml"));
    // Kept until the window is made, so that the load below finds the root compiled.
    const QQmlComponent compiled(&engine, root);
    prepareDrawing(graphics);
    engine.load(root);
    if (engine.rootObjects().isEmpty())
        return 1;

    // The window is created hidden, configured, and shown only once its options are in place.
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    // Opaque, in the loading page's colour that the root gives it: a window with an alpha channel
    // costs its first frame more.
    applyWindowOptions(*window, WindowOptions{.background = window->color()});
    if (instance)
        QObject::connect(instance, &SingleInstance::activationRequested, window,
                         [window] { showWindow(*window); });
    if (onWindow)
        onWindow(*window);
    showWindow(*window);

    return QGuiApplication::exec();
}

/// Asks the player, in a small window of its own, what to do about a launcher of theirs that holds the
/// lock but does not answer; whether this start goes on as the launcher.
bool askAboutUnansweringLauncher(SingleInstance &instance) {
    // Never torn down, as the launcher's own engine below; the prompt lives as long as its window.
    auto *engine = new QQmlApplicationEngine;
    auto *prompt =
        new UnansweringLauncherPrompt([&instance] { return instance.endUnansweringLauncher(); }, engine);
    addModuleImportPath(*engine);
    engine->setInitialProperties({{QStringLiteral("prompt"), QVariant::fromValue(prompt)}});
    engine->load(QUrl(QStringLiteral("qrc:/Kelvra/instance/UnansweringLauncherWindow.qml")));
    if (engine->rootObjects().isEmpty())
        return false;
    auto *window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
    applyWindowOptions(*window, WindowOptions{.size = {480, 200}});

    bool start = false;
    QEventLoop decision;
    QObject::connect(prompt, &UnansweringLauncherPrompt::decided, &decision, [&](bool decided) {
        start = decided;
        decision.quit();
    });
    // The launcher's window follows this one: its close must not end the application.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    showWindow(*window);
    decision.exec();
    window->hide();
    QGuiApplication::setQuitOnLastWindowClosed(true);
    return start;
}

} // namespace

void runLauncher(const std::function<void(QQuickWindow &)> &onWindow) {
    QGuiApplication::setApplicationName(QStringLiteral("Kelvra Launcher"));
    // Lets the desktop match the window to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(build::applicationId));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    platform::registerPlatformServices();
    auto instance = claimLauncherInstance();
    auto claim = instance ? instance->claim() : SingleInstance::Claim::Launcher;
    int exitCode = 0;
    // A start that hands over makes no window and tries no graphics back end.
    std::optional<platform::GraphicsApiChoice> graphics;
    if (claim != SingleInstance::Claim::HandedOver) {
        graphics.emplace();
        ui::useLauncherStyle();
    }
    if (claim == SingleInstance::Claim::HeldByUnansweringLauncher) {
        prepareDrawing(*graphics);
        if (askAboutUnansweringLauncher(*instance)) {
            claim = SingleInstance::Claim::Launcher;
        } else {
            diagnostic(
                QStringLiteral("The player gave this start up beside the launcher that does not answer"));
            exitCode = kGivenUpBesideUnansweringLauncher;
        }
    }
    if (claim == SingleInstance::Claim::Launcher) {
        startLogFile();
        // The engine, its window and the threads behind them are never torn down: the process ends
        // below with them still there. Their teardown joins threads (the render thread, the thread
        // pool's), and a thread that ends under the Windows thread runtime can leave that runtime's
        // lock taken, so that teardown may wait for ever; nothing of the launcher's needs it.
        exitCode = showAndRun(*new QQmlApplicationEngine, instance.get(), *graphics, onWindow);
        // Settings writes that are still queued reach the file before the process ends; every log
        // line is on disk once it has been appended.
        store::SettingsStore::waitForPendingOperations();
    }
    // The next start may take over only now that the settings are written.
    instance.reset();
    platform::endProcess(exitCode);
}

} // namespace kelvra
