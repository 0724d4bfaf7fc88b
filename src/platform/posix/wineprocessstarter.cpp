#include "wineprocessstarter.h"

#include "windowsprogram.h"

#include <QStandardPaths>

namespace kelvra::platform {

void WineProcessStarter::startDetached(const QString &program, const QStringList &arguments) {
    if (!isWindowsProgram(program.toStdU16String()))
        return QProcessStarter::startDetached(program, arguments);
    const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
    if (wine.isEmpty())
        throw MissingRuntimeError(kWineMissing);
    QStringList wineArguments{program};
    for (const QString &argument : arguments)
        wineArguments << QString::fromStdString(windowsPathOf(argument.toStdString()));
    QProcessStarter::startDetached(wine, wineArguments);
}

} // namespace kelvra::platform
