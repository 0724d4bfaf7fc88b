#pragma once

#include <QObject>
#include <QQuickItem>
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

    /// Announces drawn() and runs initSettings() once the window that shows page has drawn its first
    /// frame, so that the page is on screen before the store's worker, and the next page with all it
    /// loads, start.
    Q_INVOKABLE void initSettingsOnceDrawn(QQuickItem *page);

signals:
    void drawn();
    void homePageChosen();
    void setupPageChosen();
};

} // namespace kelvra
