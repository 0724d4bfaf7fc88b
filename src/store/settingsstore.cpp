#include "settingsstore.h"

#include "storefile.h"
#include "storequeue.h"

#include "notifications/notifications.h"

#include <qcoro/qcorofuture.h>

namespace kelvra::store {
namespace {

template <typename T> T valueOf(Outcome<T> outcome) {
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    return std::move(outcome.value);
}

/// Tells the player when settings could not be saved: once, however many writes of a slider drag fail
/// after it, and again only after a save has worked in between.
void tellThePlayer(const std::exception_ptr &error) {
    static bool told = false;
    if (!error) {
        told = false;
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const SaveError &e) {
        if (told)
            return;
        told = true;
        Notifications::instance().show(
            QStringLiteral("Your settings could not be saved: %1.").arg(e.reason()));
    } catch (...) {
    }
}

} // namespace

QCoro::Task<std::optional<QString>> SettingsStore::readValue(QString key) const {
    co_return valueOf(co_await StoreQueue::instance().read(key));
}

QCoro::Task<> SettingsStore::writeValue(QString key, std::optional<QString> value) const {
    Outcome<bool> outcome = co_await StoreQueue::instance().write(key, value);
    tellThePlayer(outcome.error);
    valueOf(std::move(outcome));
}

QCoro::Task<bool> SettingsStore::hasKey(QString key) const {
    co_return valueOf(co_await StoreQueue::instance().has(key));
}

void SettingsStore::waitForPendingOperations() {
    StoreQueue::instance().drain();
}

int SettingsStore::fileRewrites() {
    return StoreQueue::instance().rewrites();
}

} // namespace kelvra::store
