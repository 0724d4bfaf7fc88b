#include "notifications.h"

#include <QQmlEngine>

namespace kelvra {

Notifications::Notifications(QObject *parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(kShowTime);
    connect(&m_timer, &QTimer::timeout, this, &Notifications::dismiss);
}

Notifications &Notifications::instance() {
    static Notifications notifications;
    return notifications;
}

Notifications *Notifications::create(QQmlEngine *, QJSEngine *) {
    // The engine must not take the shared instance over and delete it with itself.
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

void Notifications::show(const QString &message, const QString &actionText, std::function<void()> action) {
    m_shown = true;
    m_message = message;
    m_actionText = actionText;
    m_action = std::move(action);
    if (m_action || m_held)
        m_timer.stop();
    else
        m_timer.start();
    emit changed();
}

void Notifications::hold(bool held) {
    m_held = held;
    if (!m_shown || m_action)
        return;
    if (held)
        m_timer.stop();
    else
        m_timer.start();
}

void Notifications::triggerAction() {
    // Taken before dismissing, which forgets it; the action may show a message of its own.
    const std::function<void()> action = std::move(m_action);
    dismiss();
    if (action)
        action();
}

void Notifications::dismiss() {
    m_timer.stop();
    if (!m_shown)
        return;
    m_shown = false;
    m_action = nullptr;
    emit changed();
}

} // namespace kelvra
