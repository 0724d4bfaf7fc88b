#include "launcher.h"
#include "platform/application.h"
#include "platform/processend.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(KelvraPlugin)

int main(int argc, char *argv[]) {
    int exitCode = 0;
    {
        kelvra::platform::Application app(argc, argv);
        exitCode = kelvra::runLauncher();
    }
    kelvra::platform::endProcess(exitCode);
}
