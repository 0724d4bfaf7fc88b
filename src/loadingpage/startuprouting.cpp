#include "startuprouting.h"

#include "core/errorreport.h"
#include "store/settingsstore.h"

#include <QPointer>

namespace kelvra {
namespace {

QCoro::Task<> route(QPointer<StartupRouting> routing) {
    const bool hasGameFolder = co_await store::SettingsStore().hasKey(QStringLiteral("battlebornPath"));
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
