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
    /// wait for it to end. Throws std::runtime_error when the program cannot be started.
    virtual void startDetached(const QString &program, const QStringList &arguments) = 0;
    /// Ends the launcher's own process with the exit code once pending work has been handed over.
    virtual void exitLauncher(int exitCode) = 0;
};

} // namespace kelvra::platform
