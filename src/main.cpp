/*
 * Builds the application object first, because runLauncher() works inside it and never returns.
 */
#include "launcher.h"
#include "platform/application.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(KelvraPlugin)

int main(int argc, char *argv[]) {
    kelvra::platform::Application app(argc, argv);
    kelvra::runLauncher();
}
