#include "launcher.h"

#include <QApplication>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(KelvraPlugin)

int main(int argc, char *argv[]) {
    // QApplication rather than QGuiApplication: the folder dialog of the setup page is a widget.
    QApplication app(argc, argv);
    return kelvra::runLauncher();
}
