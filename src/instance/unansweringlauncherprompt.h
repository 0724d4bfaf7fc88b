#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>

namespace kelvra {

/// What a start asks the player when another launcher of theirs holds the lock but does not answer: end
/// that launcher and start, or give this start up. Two launchers never run on one settings file, so
/// there is no third way.
class UnansweringLauncherPrompt : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the launcher's start")
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    Q_PROPERTY(bool ending READ ending NOTIFY changed)

public:
    /// Ends the launcher that does not answer and makes this start the launcher; answers, in words for the
    /// player, why it could not, empty once it has.
    using EndHolder = std::function<QCoro::Task<QString>()>;

    explicit UnansweringLauncherPrompt(EndHolder endHolder, QObject *parent = nullptr);

    QString message() const;
    /// Why the last "End it and start" did not end the other launcher; empty before.
    QString failure() const { return m_failure; }
    /// Whether the other launcher is being ended: nothing else can be done meanwhile.
    bool ending() const { return m_ending; }

    Q_INVOKABLE void endAndStart();
    Q_INVOKABLE void cancel();

signals:
    void changed();
    /// The player's decision, once: start is whether this start goes on as the launcher.
    void decided(bool start);

private:
    QCoro::Task<> end();

    EndHolder m_endHolder;
    QString m_failure;
    bool m_ending = false;
};

} // namespace kelvra
