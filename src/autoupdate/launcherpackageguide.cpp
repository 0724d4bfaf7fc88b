/*
 * Builds the texts of the launcher-update page from the build's settings, the running launcher's
 * version and the required one, keeping no state between calls.
 */
#include "launcherpackageguide.h"

#include "autoupdater.h"
#include "buildsettings.h"

namespace kelvra::autoupdate {

LauncherPackageGuide launcherPackageGuide(qint64 requiredVersion) {
    const QString product = QString::fromUtf16(build::productName);
    const QString package = QString::fromUtf8(build::packageName);
    const QString homepage = QString::fromUtf8(build::homepageUrl);
    // The values fill the members by position, so their order must stay that of the struct's
    // declaration. The first four are all strings: swapping two would still compile and show the
    // wrong text in each place.
    return {
        QStringLiteral("%1 %2 is required").arg(product).arg(requiredVersion),
        QStringLiteral("This is version %1. On this computer the launcher comes from the %2 package. Install "
                       "version %3 with your system's software manager or, on Debian and Ubuntu, with:")
            .arg(AutoUpdater::launcherVersion)
            .arg(package)
            .arg(requiredVersion),
        QStringLiteral("sudo apt install --only-upgrade %1").arg(package),
        QStringLiteral("It can also be downloaded from %1. Then start the launcher again.").arg(homepage),
        QUrl(homepage),
    };
}

} // namespace kelvra::autoupdate
