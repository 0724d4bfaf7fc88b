#pragma once

#include "processstarter.h"

#include <QProcessEnvironment>

namespace kelvra::platform {

/// Process starts through QProcess::startDetached: no shell; on Windows Qt quotes each argument for
/// CreateProcess so that it arrives as one.
class QProcessStarter : public ProcessStarter {
public:
    qint64 startDetached(const QString &program, const QStringList &arguments) override;
    void exitLauncher(int exitCode) override;

protected:
    /// Starts program detached with exactly this environment; answers its process id.
    static qint64 start(const QString &program, const QStringList &arguments,
                        const QProcessEnvironment &environment);
};

} // namespace kelvra::platform
