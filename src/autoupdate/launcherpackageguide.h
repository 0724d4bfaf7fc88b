#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace kelvra::autoupdate {

/// What the launcher-update page tells the player where the launcher comes from the system's package:
/// which version is required, how the package brings it, and where to download it otherwise.
struct LauncherPackageGuide {
    Q_GADGET
    QML_VALUE_TYPE(launcherPackageGuide)
    /// The page's title: the product and the required version.
    Q_PROPERTY(QString headline MEMBER headline FINAL)
    /// The running version, and that the package brings the newer one.
    Q_PROPERTY(QString instructions MEMBER instructions FINAL)
    /// The command that upgrades the package on Debian and its derivatives, shown for copying.
    Q_PROPERTY(QString upgradeCommand MEMBER upgradeCommand FINAL)
    /// The other way: the download page, and starting the launcher again once it is installed.
    Q_PROPERTY(QString downloadHint MEMBER downloadHint FINAL)
    /// The download page, the build's home page.
    Q_PROPERTY(QUrl downloadPage MEMBER downloadPage FINAL)

public:
    QString headline;
    QString instructions;
    QString upgradeCommand;
    QString downloadHint;
    QUrl downloadPage;

    bool operator==(const LauncherPackageGuide &) const = default;
};

/// The guide for the launcher version the update server requires, from the build's product name,
/// package name and home page.
LauncherPackageGuide launcherPackageGuide(qint64 requiredVersion);

} // namespace kelvra::autoupdate
