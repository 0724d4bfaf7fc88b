#include "singleinstance.h"

#include "core/background.h"
#include "core/errorreport.h"
#include "platform/diskwrite.h"
#include "platform/launcherend.h"
#include "platform/localname.h"
#include "platform/services.h"

#include <QCoreApplication>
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

SingleInstance::SingleInstance(const QString &folder, const QString &launcherProgram, QObject *parent)
    : QObject(parent), m_name(platform::createLocalName(localNameKeyFor(folder))),
      m_serverName(QString::fromStdU16String(m_name->fullName())), m_launcherProgram(launcherProgram),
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

SingleInstance::Claim SingleInstance::claim() {
    // tryLock takes over a lock whose process has ended (a crash, kill -9).
    bool first = m_lock.tryLock(0);
    if (!first && m_lock.error() == QLockFile::LockFailedError && takeOverForeignLock())
        first = m_lock.tryLock(0);
    const QString lockFile = QDir::toNativeSeparators(m_lock.fileName());
    if (!first && m_lock.error() == QLockFile::LockFailedError) {
        if (askRunningLauncher())
            return Claim::HandedOver;
        diagnostic(QStringLiteral("Another launcher holds %1 but does not answer").arg(lockFile));
        return Claim::HeldByUnansweringLauncher;
    }
    if (!first)
        diagnostic(QStringLiteral("Cannot take the lock %1; starting without it").arg(lockFile));
    listen();
    return Claim::Launcher;
}

QCoro::Task<QString> SingleInstance::endUnansweringLauncher() {
    qint64 pid = 0;
    QString host;
    if (!m_lock.getLockInfo(&pid, &host, nullptr))
        co_return takeLockOfEndedLauncher(); // its holder has let it go meanwhile
    if (isOtherMachine(host)) {
        diagnostic(QStringLiteral("The launcher that holds %1 runs on %2; it is not ended from here")
                       .arg(QDir::toNativeSeparators(m_lock.fileName()), host));
        co_return QStringLiteral("It runs on another computer, %1. Close it there, then start the launcher "
                                 "again.")
            .arg(host);
    }
    // Waiting for its end takes up to a few seconds, which the window waits out drawing.
    std::string failure = co_await inBackground([pid, program = m_launcherProgram] {
        return platform::endLauncherProcess(pid, std::filesystem::path(program.toStdU16String()));
    });
    co_return endedLauncher(pid, failure);
}

QString SingleInstance::endedLauncher(qint64 pid, const std::string &failure) {
    const QString lockFile = QDir::toNativeSeparators(m_lock.fileName());
    if (!failure.empty()) {
        diagnostic(QStringLiteral("Cannot end the launcher that holds %1: %2")
                       .arg(lockFile, QString::fromStdString(failure)));
        return QStringLiteral("It could not be ended. Close it yourself, then start the launcher again.");
    }
    diagnostic(QStringLiteral("Ended the launcher that held %1 but did not answer (process %2)")
                   .arg(lockFile)
                   .arg(pid));
    // Its process has gone, whatever the system still keeps of it (a process not yet reaped).
    m_lock.removeStaleLockFile();
    return takeLockOfEndedLauncher();
}

QString SingleInstance::takeLockOfEndedLauncher() {
    if (!m_lock.tryLock(0)) {
        diagnostic(QStringLiteral("Cannot take the lock %1 after the launcher that held it ended")
                       .arg(QDir::toNativeSeparators(m_lock.fileName())));
        return QStringLiteral("It was ended, but another start took its place. Start the launcher again.");
    }
    listen();
    return {};
}

void SingleInstance::listen() {
    if (m_lock.isLocked())
        m_lockRenewal.start();
    const std::string unclaimed = m_name->claim();
    if (!unclaimed.empty())
        diagnostic(QStringLiteral("Later starts of the launcher cannot reach this one: %1")
                       .arg(QString::fromStdString(unclaimed)));
    else if (!m_server.listen(m_serverName))
        diagnostic(QStringLiteral("Later starts of the launcher cannot reach this one: %1")
                       .arg(m_server.errorString()));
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
        return std::make_unique<SingleInstance>(QString::fromStdU16String(folder.u16string()),
                                                QCoreApplication::applicationFilePath());
    } catch (const std::exception &e) {
        diagnostic(QStringLiteral("Cannot tell whether the launcher runs already: %1")
                       .arg(QString::fromUtf8(e.what())));
        return nullptr;
    }
}

} // namespace kelvra
