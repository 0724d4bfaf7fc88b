#include "ui/style.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(KelvraPlugin)

namespace {

// Our controls are drawn over the Material style, as in the launcher itself.
class Setup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() { kelvra::ui::useLauncherStyle(); }
    // The module's files lie in the resources under qrc:/Kelvra, where test files outside them
    // look for "import Kelvra" only when told.
    void qmlEngineAvailable(QQmlEngine *engine) { engine->addImportPath(QStringLiteral("qrc:/")); }
};

} // namespace

QUICK_TEST_MAIN_WITH_SETUP(test_controls, Setup)

#include "test_controls.moc"
#include "ui/style.h"
