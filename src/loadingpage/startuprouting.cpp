#include "startuprouting.h"

#include "core/errorreport.h"
#include "store/settingsstore.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace kelvra {
namespace {

QCoro::Task<> route(QPointer<StartupRouting> routing) {
    // Named rather than temporary: g++ 12 mishandles temporaries inside co_await expressions.
    const store::SettingsStore settings;
    const QString key = QStringLiteral("battlebornPath");
    // A store file found damaged is deleted by the read that fails on it, so asking once more finds the
    // empty store of a first run. A second failure is not one of those: the loading page stays.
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
        connect(window, &QQuickWindow::frameSwapped, this, &StartupRouting::initSettings,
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
