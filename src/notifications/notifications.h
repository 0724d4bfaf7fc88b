#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

class QQmlEngine;
class QJSEngine;

namespace kelvra {

/// What the player is told about the launcher's work beyond the page in front of them: one message at
/// a time, with an optional action, which the application root shows as a snackbar. A new message
/// replaces the one shown.
class Notifications : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// Whether a message is shown.
    Q_PROPERTY(bool shown READ isShown NOTIFY changed FINAL)
    /// The message: one plain sentence, or a few.
    Q_PROPERTY(QString message READ message NOTIFY changed FINAL)
    /// The label of the message's action; empty when it has none.
    Q_PROPERTY(QString actionText READ actionText NOTIFY changed FINAL)

public:
    /// How long a message without an action stays unless the player dismisses it. One with an action
    /// stays until the player acts on it or dismisses it: a player who looked away must not miss it.
    static constexpr std::chrono::milliseconds kShowTime{6000};

    /// The process's one instance, shared by the C++ that reports and the window that shows.
    static Notifications &instance();
    static Notifications *create(QQmlEngine *, QJSEngine *);

    bool isShown() const { return m_shown; }
    QString message() const { return m_message; }
    QString actionText() const { return m_actionText; }

    /// Shows message, for kShowTime unless it has an action; actionText labels action, which runs when
    /// the player chooses it.
    void show(const QString &message, const QString &actionText = {}, std::function<void()> action = {});
    /// The player chose the action: the message goes and the action runs.
    Q_INVOKABLE void triggerAction();
    /// The player dismissed the message.
    Q_INVOKABLE void dismiss();
    /// While held (the pointer rests on the message, or the keyboard is in it), a timed message stays,
    /// so that the player can read it whole and copy from it; released, it has its whole time again.
    Q_INVOKABLE void hold(bool held);

signals:
    void changed();

private:
    explicit Notifications(QObject *parent = nullptr);

    bool m_shown = false;
    QString m_message;
    QString m_actionText;
    std::function<void()> m_action;
    bool m_held = false;
    QTimer m_timer;
};

} // namespace kelvra
