#pragma once

#include "processstarter.h"

namespace kelvra::platform {

/// Process starts through QProcess::startDetached: no shell; on Windows Qt quotes each argument for
/// CreateProcess so that it arrives as one.
class QProcessStarter : public ProcessStarter {
public:
    void startDetached(const QString &program, const QStringList &arguments) override;
    void exitLauncher(int exitCode) override;
};

} // namespace kelvra::platform
