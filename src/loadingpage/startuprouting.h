#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace kelvra {

/// Decides at start where the user goes: to the home page when a game folder has been stored before,
/// else to the game folder setup page.
class StartupRouting : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    using QObject::QObject;

    /// Asks the settings store whether "battlebornPath" is present and announces the chosen page.
    /// A failed answer is reported and asked once more; a store that fails again announces nothing, and
    /// the loading page stays.
    Q_INVOKABLE void initSettings();

signals:
    void homePageChosen();
    void setupPageChosen();
};

} // namespace kelvra
