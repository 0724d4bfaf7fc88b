// Prints the settings store of the current user as one JSON object, through the launcher's own store,
// so that the end-to-end test can read what the launcher recorded.
#include "core/errorreport.h"
#include "platform/registration.h"
#include "store/storefile.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    kelvra::platform::registerPlatformServices();
    std::printf("%s\n", kelvra::store::encodeStore(kelvra::store::loadStore()).c_str());
    return 0;
}
