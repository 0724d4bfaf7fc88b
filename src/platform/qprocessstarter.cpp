/*
 * Starts detached programs through QProcess and ends the launcher through Qt's event loop. The
 * public startDetached() passes the system environment to start(), which a derived class can call
 * with an environment of its own.
 */
#include "qprocessstarter.h"

#include <QCoreApplication>
#include <QProcess>

namespace kelvra::platform {

qint64 QProcessStarter::startDetached(const QString &program, const QStringList &arguments) {
    return start(program, arguments, QProcessEnvironment::systemEnvironment());
}

qint64 QProcessStarter::start(const QString &program, const QStringList &arguments,
                              const QProcessEnvironment &environment) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    // The program reads end of file at once instead of sharing the launcher's standard input.
    process.setStandardInputFile(QProcess::nullDevice());
    qint64 processId = 0;
    if (!process.startDetached(&processId))
        throw std::runtime_error("Could not start " + program.toStdString() + ": " +
                                 process.errorString().toStdString());
    return processId;
}

void QProcessStarter::exitLauncher(int exitCode) {
    // Only asks the event loop to stop, so this call returns to its caller.
    QCoreApplication::exit(exitCode);
}

} // namespace kelvra::platform
