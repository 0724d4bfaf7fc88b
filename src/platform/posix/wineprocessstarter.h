#pragma once

#include "qprocessstarter.h"

namespace kelvra::platform {

/// Process starts on a system that runs Windows programs through Wine: a Windows program is started as
/// "wine PROGRAM ARGUMENTS" with the wine found on PATH and the user's environment (WINEPREFIX included),
/// and each argument that is a path of this machine is handed over in the form Wine maps it to. Other
/// programs start directly.
class WineProcessStarter : public QProcessStarter {
public:
    static inline const char *const kWineMissing =
        "Wine is needed to start the game on Linux. Install it (Debian: apt install wine) and try again.";

    void startDetached(const QString &program, const QStringList &arguments) override;
};

} // namespace kelvra::platform
