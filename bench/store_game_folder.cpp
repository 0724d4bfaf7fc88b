// Stores the given folder as the game folder in the current user's settings store, through the
// launcher's own store, so that the next start of the launcher goes straight to the home page.
//   bench_store_game_folder FOLDER
#include "await.h"
#include "platform/registration.h"
#include "store/settingsstore.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    kelvra::platform::registerPlatformServices();
    const kelvra::store::SettingsStore store;
    kelvra::test::await(store.writeValue(QStringLiteral("battlebornPath"), QString::fromLocal8Bit(argv[1])));
    return 0;
}
