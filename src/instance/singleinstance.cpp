#include "singleinstance.h"

#include "core/errorreport.h"
#include "platform/diskwrite.h"
#include "platform/localname.h"
#include "platform/services.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSysInfo>
#include <QThread>

namespace kelvra {
namespace {

constexpr QByteArrayView kRequest = "come forward\n";
constexpr QByteArrayView kAnswer = "coming\n";
/// The most a peer may send before its request is complete: a peer that sends more is cut off.
constexpr qint64 kRequestBound = 64;
/// How long a later start waits for the running launcher, all steps together: long enough for one that
/// is still loading its window, short enough that a hung one does not keep the player waiting.
constexpr int kAnswerTimeMs = 2000;

/// How often the launcher that holds the lock renews its modification time, and how long a lock of another
/// machine may go without that before it counts as left behind (by a crash there, on a shared home folder).
/// Several renewals fit in the bound, and the machines' clocks may differ by a few minutes.
constexpr auto kLockRenewal = std::chrono::minutes(1);
constexpr auto kForeignLockBound = std::chrono::minutes(10);

/// Whether host names another machine than this one. QLockFile records the host name on POSIX and the
/// computer name on Windows; a lock that names either is this machine's, whose process QLockFile checks.
bool isOtherMachine(const QString &host) {
    if (host.isEmpty())
        return false;
    for (const QString &own : {QSysInfo::machineHostName(), qEnvironmentVariable("COMPUTERNAME")}) {
        if (host.compare(own, Qt::CaseInsensitive) == 0)
            return false;
    }
    return true;
}

/// A short key, the same for every start of this user's launcher and another for each of the user's
/// support folders: Unix socket paths are limited to a hundred bytes or so.
std::u16string localNameKeyFor(const QString &folder) {
    const QByteArray digest =
        QCryptographicHash::hash(QDir(folder).absolutePath().toUtf8(), QCryptographicHash::Sha256).toHex();
    return (QStringLiteral("kelvra-launcher-") + QString::fromLatin1(digest.left(24))).toStdU16String();
}

} // namespace

SingleInstance::SingleInstance(const QString &folder, QObject *parent)
    : QObject(parent), m_name(platform::createLocalName(localNameKeyFor(folder))),
      m_serverName(QString::fromStdU16String(m_name->fullName())),
      m_lock(QDir(folder).filePath(QStringLiteral("launcher.lock"))) {
    // Only a lock whose process is gone is stale, never one that is merely old: a launcher runs for hours.
    m_lock.setStaleLockTime(0);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::answer);
    // A lock of another machine cannot be checked by its process: its modification time says it is alive.
    m_lockRenewal.setInterval(kLockRenewal);
    connect(&m_lockRenewal, &QTimer::timeout, this, [this] {
        const std::string failure =
            platform::renewModificationTime(std::filesystem::path(m_lock.fileName().toStdU16String()));
        if (!failure.empty())
            diagnostic(
                QStringLiteral("Cannot renew the lock %1: %2")
                    .arg(QDir::toNativeSeparators(m_lock.fileName()), QString::fromStdString(failure)));
    });
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::handOverToRunningLauncher() {
    // tryLock takes over a lock whose process has ended (a crash, kill -9).
    bool first = m_lock.tryLock(0);
    if (!first && m_lock.error() == QLockFile::LockFailedError && takeOverForeignLock())
        first = m_lock.tryLock(0);
    if (first)
        m_lockRenewal.start();
    const bool held = !first && m_lock.error() == QLockFile::LockFailedError;
    if (held && askRunningLauncher())
        return true;
    const QString lockFile = QDir::toNativeSeparators(m_lock.fileName());
    if (held)
        diagnostic(
            QStringLiteral("Another launcher holds %1 but does not answer; starting anyway").arg(lockFile));
    else if (!first)
        diagnostic(QStringLiteral("Cannot take the lock %1; starting without it").arg(lockFile));
    const std::string unclaimed = m_name->claim();
    if (!unclaimed.empty())
        diagnostic(QStringLiteral("Later starts of the launcher cannot reach this one: %1")
                       .arg(QString::fromStdString(unclaimed)));
    else if (!m_server.listen(m_serverName))
        diagnostic(QStringLiteral("Later starts of the launcher cannot reach this one: %1")
                       .arg(m_server.errorString()));
    return false;
}

bool SingleInstance::takeOverForeignLock() {
    QString host;
    if (!m_lock.getLockInfo(nullptr, &host, nullptr) || !isOtherMachine(host))
        return false;
    const QDateTime renewed = QFileInfo(m_lock.fileName()).lastModified();
    const auto age = std::chrono::milliseconds(std::abs(renewed.msecsTo(QDateTime::currentDateTime())));
    if (age <= kForeignLockBound)
        return false;
    // Refused where the file system still knows the lock's holder: a lock it holds on POSIX, the open
    // lock file on Windows.
    if (!m_lock.removeStaleLockFile())
        return false;
    diagnostic(QStringLiteral("Took over the lock %1 of a launcher on %2, not renewed for %3 minutes")
                   .arg(QDir::toNativeSeparators(m_lock.fileName()), host)
                   .arg(std::chrono::duration_cast<std::chrono::minutes>(age).count()));
    return true;
}

bool SingleInstance::askRunningLauncher() {
    // The running launcher may have taken the lock a moment ago and not listen yet: try until the time is up.
    const QDeadlineTimer deadline(kAnswerTimeMs);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(m_serverName);
        if (!socket.waitForConnected(int(deadline.remainingTime()))) {
            QThread::msleep(50);
            continue;
        }
        if (!m_name->servedByThisUser(socket.socketDescriptor())) {
            diagnostic(QStringLiteral("%1 is served by a program of another user, which is told nothing")
                           .arg(QDir::toNativeSeparators(m_serverName)));
            return false;
        }
        socket.write(kRequest.data(), kRequest.size());
        while (socket.bytesAvailable() < kAnswer.size() &&
               socket.waitForReadyRead(int(deadline.remainingTime()))) {
        }
        return socket.readAll() == kAnswer.toByteArray();
    }
    return false;
}

void SingleInstance::answer() {
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Qt reads no more from the peer than this; what it has read is looked at only up to the bound.
        socket->setReadBufferSize(kRequestBound);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() >= kRequestBound) {
                    diagnostic(QStringLiteral("A peer on the local socket sent more than %1 bytes without a "
                                              "request; cut it off")
                                   .arg(kRequestBound));
                    socket->abort();
                    socket->deleteLater();
                }
                return;
            }
            if (socket->readLine(kRequestBound) == kRequest.toByteArray()) {
                diagnostic(QStringLiteral("Another start of the launcher brought this window forward"));
                emit activationRequested();
                socket->write(kAnswer.data(), kAnswer.size());
            }
            socket->disconnectFromServer();
        });
    }
}

std::unique_ptr<SingleInstance> claimLauncherInstance() {
    try {
        const auto folder =
            platform::require(platform::services().supportDirectory, "application support directory").path();
        return std::make_unique<SingleInstance>(QString::fromStdU16String(folder.u16string()));
    } catch (const std::exception &e) {
        diagnostic(QStringLiteral("Cannot tell whether the launcher runs already: %1")
                       .arg(QString::fromUtf8(e.what())));
        return nullptr;
    }
}

} // namespace kelvra
