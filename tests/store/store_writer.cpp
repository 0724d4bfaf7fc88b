// Writes "counter" = 1, 2, 3, ... and a growing key set to the settings store, printing each value
// once its write has completed, until it is killed.
#include "core/errorreport.h"
#include "platform/registration.h"
#include "store/settingsstore.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

QCoro::Task<> writeForever() {
    kelvra::store::SettingsStore store;
    for (int i = 1;; ++i) {
        co_await store.writeValue(QStringLiteral("key%1").arg(i % 50), QString::number(i));
        co_await store.writeValue(QStringLiteral("counter"), QString::number(i));
        std::printf("%d\n", i);
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    kelvra::platform::registerPlatformServices();
    kelvra::runDetached(writeForever());
    return QCoreApplication::exec();
}
