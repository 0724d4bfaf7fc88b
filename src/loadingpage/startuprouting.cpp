#include "startuprouting.h"

#include "core/errorreport.h"
#include "notifications/folderview.h"
#include "notifications/notifications.h"
#include "store/settingsstore.h"
#include "store/storefile.h"

#include <QFileInfo>

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace kelvra {
namespace {

/// The store started afresh on a file it could not read: the player meets the first page with every
/// setting at its default, and is told why, and where the old file is.
void tellSettingsReset(const QString &keptAs) {
    const QString reset = QStringLiteral("Your settings could not be read and were reset.");
    if (keptAs.isEmpty()) {
        Notifications::instance().show(reset);
        return;
    }
    const QString folder = QFileInfo(keptAs).absolutePath();
    Notifications::instance().show(reset + QStringLiteral(" The old file was kept as %1").arg(keptAs),
                                   QStringLiteral("Open folder"),
                                   [folder] { showFolder(folder, QStringLiteral("settings folder")); });
}

QCoro::Task<> route(QPointer<StartupRouting> routing) {
    // Named rather than temporary: g++ 12 mishandles temporaries inside co_await expressions.
    const store::SettingsStore settings;
    const QString key = QStringLiteral("battlebornPath");
    // A store file found damaged is set aside by the read that fails on it, so asking once more finds
    // the empty store of a first run. A second failure is not one of those: the loading page stays.
    bool hasGameFolder = false;
    for (int attempt = 1;; ++attempt) {
        std::exception_ptr failure;
        try {
            hasGameFolder = co_await settings.hasKey(key);
            break;
        } catch (...) {
            if (attempt == 2)
                throw;
            failure = std::current_exception();
        }
        reportError(failure);
    }
    if (const std::optional<QString> keptAs = store::takeSetAsideStore())
        tellSettingsReset(*keptAs);
    if (!routing)
        co_return;
    if (hasGameFolder)
        emit routing->homePageChosen();
    else
        emit routing->setupPageChosen();
}

} // namespace

void StartupRouting::initSettings() {
    runDetached(route(this));
}

void StartupRouting::initSettingsOnceDrawn(QQuickItem *page) {
    if (QQuickWindow *window = page->window()) {
        // The render thread announces the frame; the routing runs on this object's thread.
        connect(
            window, &QQuickWindow::frameSwapped, this,
            [this] {
                emit drawn();
                initSettings();
            },
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
        return;
    }
    // A page that the stack has made but not yet placed in the window waits for the window.
    connect(page, &QQuickItem::windowChanged, this, [this, page](QQuickWindow *window) {
        if (!window)
            return;
        disconnect(page, &QQuickItem::windowChanged, this, nullptr);
        initSettingsOnceDrawn(page);
    });
}

} // namespace kelvra
