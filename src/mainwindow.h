#pragma once

#include <QColor>
#include <QSize>
#include <QString>

class QWindow;

namespace kelvra {

/// The options the one main window is given before it is first shown.
struct WindowOptions {
    QSize size{910, 540};
    QColor background{0, 0, 0, 0};
    bool skipTaskbar = false;
    QString title = QStringLiteral("Kelvra Launcher");
};

/// Applies the options to the launcher's window, in the order the window manager expects: the normal
/// title bar with the window buttons (no maximise button), back to the normal state when the host left
/// it full-screen, maximised or minimised, the fixed size (which also makes it non-resizable), the
/// background, the taskbar entry and the title.
void applyWindowOptions(QWindow &window, const WindowOptions &options);

/// Shows the window and gives it the focus.
void showWindow(QWindow &window);

} // namespace kelvra
