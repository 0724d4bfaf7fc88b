#pragma once

#include "qprocessstarter.h"

#include <QProcessEnvironment>

namespace kelvra::platform {

/// Process starts on a system that runs Windows programs through Wine: a Windows program is started as
/// "wine PROGRAM ARGUMENTS" with the wine found on PATH and the user's environment (WINEPREFIX included),
/// and each argument that is a path of this machine is handed over in the form Wine maps it to. Other
/// programs start directly. A Windows program has started once Wine has loaded it, which the first
/// start in a new Wine prefix puts off for a while, or once Wine has ended.
class WineProcessStarter : public QProcessStarter {
public:
    static inline const char *const kWineMissing =
        "Wine is needed to start the game on Linux. Install it (Debian: apt install wine) and try again.";

    qint64 startDetached(const QString &program, const QStringList &arguments) override;
    bool hasStarted(qint64 processId, const QString &program) const override;
};

/// The environment Wine is started with: the player's, with a UTF-8 character set. Wine decodes a
/// program's arguments by the locale's character set, so under LANG=C a game folder "Köln" would reach
/// the tool garbled. A UTF-8 locale is kept as it is; otherwise the character set alone becomes C.UTF-8
/// (LC_CTYPE, or LC_ALL when that is what decides), so that the player's other locale settings stay.
QProcessEnvironment wineEnvironment(QProcessEnvironment player);

} // namespace kelvra::platform
