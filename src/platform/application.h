#pragma once

// The Qt application object the launcher runs in. On Linux the folder dialog is one of Qt's widgets,
// which need a QApplication; on Windows the dialog is the system's own and Qt Widgets is not shipped.
#ifdef _WIN32
#include <QGuiApplication>
#else
#include <QApplication>
#endif

namespace kelvra::platform {

#ifdef _WIN32
using Application = QGuiApplication;
#else
using Application = QApplication;
#endif

} // namespace kelvra::platform
