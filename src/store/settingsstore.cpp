#include "settingsstore.h"

#include "storequeue.h"

#include <qcoro/qcorofuture.h>

namespace kelvra::store {
namespace {

template <typename T> T valueOf(Outcome<T> outcome) {
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    return std::move(outcome.value);
}

} // namespace

QCoro::Task<std::optional<QString>> SettingsStore::readValue(QString key) const {
    co_return valueOf(co_await StoreQueue::instance().read(key));
}

QCoro::Task<> SettingsStore::writeValue(QString key, std::optional<QString> value) const {
    valueOf(co_await StoreQueue::instance().write(key, value));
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
