#include "style.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQuickStyle>
#include <QStringList>
#include <QtDebug>

namespace kelvra::ui {

void useLauncherStyle() {
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // Windows has no Roboto, and Wine not even the system's Segoe UI: the launcher brings its own, so
    // that its pages look the same on every machine.
    const QDir fonts(QStringLiteral(":/fonts"));
    for (const QString &file : fonts.entryList(QDir::Files))
        if (QFontDatabase::addApplicationFont(fonts.filePath(file)) < 0)
            qWarning().noquote() << "The typeface file" << fonts.filePath(file) << "could not be loaded";
    // Texts outside the controls (and Linux's folder dialog) take the application's font.
    QFont font = QGuiApplication::font();
    font.setFamilies({QStringLiteral("Roboto")});
    QGuiApplication::setFont(font);
}

} // namespace kelvra::ui
