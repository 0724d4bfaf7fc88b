// The reference the launcher is measured against: a bare Qt Quick Controls window in the Material
// style, as big as the launcher's, with an orange page and a busy indicator. With "video" it plays the
// launcher's background video instead, from its own resources as the launcher does, looped, muted and
// stretched over the window, as the home page's backdrop.
//   bench_bare_window [video]
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QUrl>

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    const bool withVideo = QGuiApplication::arguments().contains(QStringLiteral("video"));
    engine.load(QUrl(withVideo ? QStringLiteral("qrc:/bare/VideoWindow.qml") : QStringLiteral("qrc:/bare/Window.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    return QGuiApplication::exec();
}
