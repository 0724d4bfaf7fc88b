#include "unansweringlauncherprompt.h"

#include "core/errorreport.h"

namespace kelvra {

UnansweringLauncherPrompt::UnansweringLauncherPrompt(EndHolder endHolder, QObject *parent)
    : QObject(parent), m_endHolder(std::move(endHolder)) {}

QString UnansweringLauncherPrompt::message() const {
    return QStringLiteral("Kelvra Launcher is already running but does not respond.");
}

void UnansweringLauncherPrompt::endAndStart() {
    if (!m_ending)
        runDetached(end());
}

void UnansweringLauncherPrompt::cancel() {
    if (!m_ending)
        emit decided(false);
}

QCoro::Task<> UnansweringLauncherPrompt::end() {
    m_ending = true;
    m_failure.clear();
    emit changed();
    const QString failure = co_await m_endHolder();
    m_ending = false;
    m_failure = failure;
    emit changed();
    if (failure.isEmpty())
        emit decided(true);
}

} // namespace kelvra
