#include "wineprocessstarter.h"

#include "windowsprogram.h"

#include <QStandardPaths>

namespace kelvra::platform {
namespace {

/// Whether a locale name ("de_DE.UTF-8", "C.utf8@euro") names UTF-8 as its character set.
bool isUtf8Locale(const QString &locale) {
    QString codeset = locale.section(QLatin1Char('.'), 1).section(QLatin1Char('@'), 0, 0).toLower();
    codeset.remove(QLatin1Char('-'));
    return codeset == QLatin1String("utf8");
}

} // namespace

QProcessEnvironment wineEnvironment(QProcessEnvironment player) {
    const QString utf8 = QStringLiteral("C.UTF-8");
    // The POSIX order: LC_ALL decides when set, then LC_CTYPE, then LANG; an empty one counts as unset.
    const QString all = player.value(QStringLiteral("LC_ALL"));
    if (!all.isEmpty()) {
        if (!isUtf8Locale(all))
            player.insert(QStringLiteral("LC_ALL"), utf8);
        return player;
    }
    QString ctype = player.value(QStringLiteral("LC_CTYPE"));
    if (ctype.isEmpty())
        ctype = player.value(QStringLiteral("LANG"));
    if (!isUtf8Locale(ctype))
        player.insert(QStringLiteral("LC_CTYPE"), utf8);
    return player;
}

void WineProcessStarter::startDetached(const QString &program, const QStringList &arguments) {
    if (!isWindowsProgram(program.toStdU16String()))
        return QProcessStarter::startDetached(program, arguments);
    const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
    if (wine.isEmpty())
        throw MissingRuntimeError(kWineMissing);
    QStringList wineArguments{program};
    for (const QString &argument : arguments)
        wineArguments << QString::fromStdString(windowsPathOf(argument.toStdString()));
    start(wine, wineArguments, wineEnvironment(QProcessEnvironment::systemEnvironment()));
}

} // namespace kelvra::platform
