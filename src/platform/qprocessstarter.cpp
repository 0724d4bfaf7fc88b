#include "qprocessstarter.h"

#include <QCoreApplication>
#include <QProcess>

namespace kelvra::platform {

void QProcessStarter::startDetached(const QString &program, const QStringList &arguments) {
    start(program, arguments, QProcessEnvironment::systemEnvironment());
}

void QProcessStarter::start(const QString &program, const QStringList &arguments,
                            const QProcessEnvironment &environment) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached())
        throw std::runtime_error("Could not start " + program.toStdString() + ": " +
                                 process.errorString().toStdString());
}

void QProcessStarter::exitLauncher(int exitCode) {
    QCoreApplication::exit(exitCode);
}

} // namespace kelvra::platform
