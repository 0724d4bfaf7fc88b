#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimer>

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
/// shared home folder) that its launcher has not renewed for ten minutes; a running launcher that does not
/// answer within two seconds no longer blocks a start: the new one starts normally and answers later starts
/// itself.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    /// folder holds the lock file; the local name is derived from it, so it names the product too.
    explicit SingleInstance(const QString &folder, QObject *parent = nullptr);
    ~SingleInstance() override;

    /// Whether another launcher runs and has been asked to come forward: this one should end, with 0.
    /// Otherwise this one is the launcher that answers from now on.
    bool handOverToRunningLauncher();

signals:
    /// A later start asked this launcher to bring its window forward.
    void activationRequested();

private:
    bool takeOverForeignLock();
    bool askRunningLauncher();
    void answer();

    std::unique_ptr<platform::LocalName> m_name;
    QString m_serverName;
    QLockFile m_lock;
    QLocalServer m_server;
    QTimer m_lockRenewal;
};

/// The single-instance guard in the application support directory; none when that folder cannot be
/// obtained (then nothing stops the start).
std::unique_ptr<SingleInstance> claimLauncherInstance();

} // namespace kelvra
