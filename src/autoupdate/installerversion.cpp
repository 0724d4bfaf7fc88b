/*
 * Decides whether a downloaded installer is the one the server announced, and words the refusal
 * when it is not. The decision rests on the major number alone; the full version is turned into
 * text just for the messages. A mismatch leaves as DownloadRejected, which carries one detailed
 * message and one short sentence for the player.
 */
#include "installerversion.h"

#include "verifieddownload.h"

#include <QStringList>

namespace kelvra::autoupdate {

QString versionText(const platform::ProgramVersion &version) {
    qsizetype shown = 4;
    while (shown > 2 && version.numbers[static_cast<std::size_t>(shown - 1)] == 0)
        --shown;
    QStringList numbers;
    for (qsizetype i = 0; i < shown; ++i)
        numbers << QString::number(version.numbers[static_cast<std::size_t>(i)]);
    return numbers.join(QLatin1Char('.'));
}

void requireInstallerOf(Version announced, const std::optional<platform::ProgramVersion> &installer,
                        const QString &fileName) {
    if (installer && installer->major() == announced)
        return;
    if (!installer)
        throw DownloadRejected(
            QStringLiteral("%1 from the update server names no version, so it is not the installer of "
                           "version %2 that the list of versions announces; it was not started")
                .arg(fileName)
                .arg(announced)
                .toStdString(),
            QStringLiteral("The update server offers an installer that names no version, not that of "
                           "version %1. Try again later.")
                .arg(announced));
    const QString offered = versionText(*installer);
    throw DownloadRejected(
        QStringLiteral("%1 from the update server is the installer of version %2, not of version %3 that "
                       "the list of versions announces; it was not started")
            .arg(fileName, offered)
            .arg(announced)
            .toStdString(),
        QStringLiteral("The update server offers the installer of version %1, not of version %2. Try again "
                       "later.")
            .arg(offered)
            .arg(announced));
}

} // namespace kelvra::autoupdate
