#include "startuprouting.h"

#include "core/errorreport.h"
#include "store/settingsstore.h"

#include <QPointer>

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

} // namespace kelvra
