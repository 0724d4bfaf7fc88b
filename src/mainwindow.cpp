#include "mainwindow.h"

#include <QVariant>
#include <QWindow>

namespace kelvra {

void applyWindowOptions(QWindow &window, const WindowOptions &options) {
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
    if (options.skipTaskbar)
        flags |= Qt::Tool;
    window.setFlags(flags);
    window.setWindowStates(Qt::WindowNoState);
    // Equal minimum and maximum sizes make the window neither resizable nor maximisable, also by a
    // double-click on the title bar.
    window.setMinimumSize(options.size);
    window.setMaximumSize(options.size);
    window.resize(options.size);
    window.setProperty("color", options.background); // every page paints its own opaque background
    window.setTitle(options.title);
}

void showWindow(QWindow &window) {
    window.setWindowStates(Qt::WindowNoState);
    window.show();
    window.requestActivate();
}

} // namespace kelvra
