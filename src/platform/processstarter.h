#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

namespace kelvra::platform {

/// A program cannot start until the player installs what runs it; what() says so in a sentence for the
/// player.
class MissingRuntimeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Starts programs without a shell, inheriting the launcher's working directory and environment.
class ProcessStarter {
public:
    virtual ~ProcessStarter() = default;
    /// Starts program with exactly these arguments (each reaches it as one argument) and does not
    /// wait for it to end; answers the id of the process it started. Throws std::runtime_error when
    /// the program cannot be started.
    virtual qint64 startDetached(const QString &program, const QStringList &arguments) = 0;
    /// Whether program, which startDetached started as process processId, has really started: it
    /// runs, or its process has ended. A program that the system runs itself has started once
    /// startDetached has answered; one that a runtime loads first (a Windows program under Wine) only
    /// once the runtime has handed its process over to it. Asked again and again while a launch waits,
    /// so it answers at once.
    virtual bool hasStarted(qint64 processId, const QString &program) const {
        Q_UNUSED(processId);
        Q_UNUSED(program);
        return true;
    }
    /// Ends the launcher's own process with the exit code once pending work has been handed over.
    virtual void exitLauncher(int exitCode) = 0;
};

} // namespace kelvra::platform
