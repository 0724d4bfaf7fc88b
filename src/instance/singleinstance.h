#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <memory>

namespace kelvra {
namespace platform {
class LocalName;
}

/// One launcher per user and product. The first start holds a lock file in a folder of the user's own
/// and answers on a local name that only this user can hold (platform::LocalName); a later start finds
/// the lock held, asks the running launcher to come forward and ends. It tells nothing to a server of
/// another user at that name, and a peer that sends more than a request's few bytes is cut off. A lock left
/// by a launcher that crashed or was killed is taken over at once, and so is a lock of another machine (a
/// shared home folder) that its launcher has not renewed for ten minutes. A launcher that holds the lock
/// but does not answer within two seconds is never run beside: the player decides whether it is ended
/// (endUnansweringLauncher) or this start given up, so that two launchers never share one settings file.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    /// folder holds the lock file; the local name is derived from it, so it names the product too.
    /// launcherProgram is the launcher's executable: a launcher that does not answer is ended only when
    /// its process runs that program.
    SingleInstance(const QString &folder, const QString &launcherProgram, QObject *parent = nullptr);
    ~SingleInstance() override;

    /// What a start finds.
    enum class Claim {
        /// This one is the launcher and answers later starts from now on (or, when the lock cannot be
        /// taken at all, runs without it, as nothing then tells launchers apart).
        Launcher,
        /// Another launcher runs and has been asked to come forward: this one ends, with 0.
        HandedOver,
        /// Another launcher holds the lock but does not answer: this one must not start beside it.
        HeldByUnansweringLauncher,
    };

    Claim claim();

    /// After HeldByUnansweringLauncher: ends the launcher that holds the lock, only when it is this user's
    /// launcher on this machine, and makes this one the launcher. Answers, in words for the player, why it
    /// could not; empty once this one is the launcher.
    QCoro::Task<QString> endUnansweringLauncher();

signals:
    /// A later start asked this launcher to bring its window forward.
    void activationRequested();

private:
    bool takeOverForeignLock();
    bool askRunningLauncher();
    void listen();
    /// After the holder's end was asked for: failure says why it was not ended, empty when it was.
    QString endedLauncher(qint64 pid, const std::string &failure);
    QString takeLockOfEndedLauncher();
    void answer();

    std::unique_ptr<platform::LocalName> m_name;
    QString m_serverName;
    QString m_launcherProgram;
    QLockFile m_lock;
    QLocalServer m_server;
    QTimer m_lockRenewal;
};

/// The single-instance guard in the application support directory; none when that folder cannot be
/// obtained (then nothing stops the start).
std::unique_ptr<SingleInstance> claimLauncherInstance();

} // namespace kelvra
