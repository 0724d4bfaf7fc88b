// The reference the launcher is measured against: a bare Qt Quick Controls window in the Material
// style, as big as the launcher's, with an orange page and a busy indicator. Given a video file, it
// plays that file instead, looped, muted and stretched over the window, as the home page's backdrop.
//   bench_bare_window [VIDEO_FILE]
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QUrl>

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    const QStringList arguments = QGuiApplication::arguments();
    const bool withVideo = arguments.size() > 1;
    engine.rootContext()->setContextProperty(
        QStringLiteral("videoSource"), withVideo ? QUrl::fromLocalFile(arguments.at(1)) : QUrl());
    engine.load(QUrl(withVideo ? QStringLiteral("qrc:/bare/VideoWindow.qml") : QStringLiteral("qrc:/bare/Window.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    return QGuiApplication::exec();
}
