#include "wineprocessstarter.h"

#include "processrun.h"
#include "windowsprogram.h"

#include <QFileInfo>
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

qint64 WineProcessStarter::startDetached(const QString &program, const QStringList &arguments) {
    if (!isWindowsProgram(program.toStdU16String()))
        return QProcessStarter::startDetached(program, arguments);
    const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
    if (wine.isEmpty())
        throw MissingRuntimeError(kWineMissing);
    QStringList wineArguments{program};
    for (const QString &argument : arguments)
        wineArguments << QString::fromStdString(windowsPathOf(argument.toStdString()));
    return start(wine, wineArguments, wineEnvironment(QProcessEnvironment::systemEnvironment()));
}

bool WineProcessStarter::hasStarted(qint64 processId, const QString &program) const {
    if (!isWindowsProgram(program.toStdU16String()))
        return QProcessStarter::hasStarted(processId, program);
    // "wine" is a script that ends in exec, and the loader it runs becomes the Windows program: the
    // process started is the one that runs the program once Wine has set itself up.
    const std::string fileName = QFileInfo(program).fileName().toStdString();
    return processRun(static_cast<long>(processId), fileName) != ProcessRun::OtherProgram;
}

} // namespace kelvra::platform
