/*
 * Hands the folder to the desktop as a file URL and turns a failure into a message for the player.
 */
#include "folderview.h"

#include "notifications.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

namespace kelvra {

void showFolder(const QString &folder, const QString &what) {
    // The empty test comes first, so openUrl() is never asked to open an empty path.
    if (!folder.isEmpty() && QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        return;
    if (folder.isEmpty()) {
        Notifications::instance().show(
            QStringLiteral("The %1 is not known, so it could not be opened.").arg(what));
        return;
    }
    Notifications::instance().show(
        QStringLiteral("The %1 could not be opened: %2").arg(what, QDir::toNativeSeparators(folder)));
}

} // namespace kelvra
