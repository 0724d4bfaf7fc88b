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
    const bool hasGameFolder = co_await settings.hasKey(key);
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
