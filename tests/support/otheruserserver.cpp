/*
 * Forks a child that listens on a Unix socket as another user, discards what clients send and
 * reports each event to the test as one byte through a pipe. The constructor returns only once the
 * child listens. The counters live in the parent and catch up with the pipe whenever one is asked
 * for.
 */
#include "otheruserserver.h"

#include <QByteArray>
#include <QTest>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace kelvra::test {

OtherUserServer::OtherUserServer(const QString &path) {
    const QByteArray file = path.toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An equal length is refused too, which leaves room for the terminating zero that the cleared
    // address supplies.
    if (file.size() >= qsizetype(sizeof address.sun_path))
        qFatal("socket path too long: %s", file.constData());
    std::memcpy(address.sun_path, file.constData(), file.size());

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        qFatal("pipe: %s", std::strerror(errno));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Bound while still root, in a folder the other user may not enter; listening only once the process
    // runs as the other user, since a client learns the credentials in effect at listen().
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::chown(file.constData(), kUid, kUid) != 0)
        qFatal("cannot make the other user's socket %s: %s", file.constData(), std::strerror(errno));

    m_server = ::fork();
    if (m_server < 0)
        qFatal("fork: %s", std::strerror(errno));
    if (m_server == 0) {
        // Only system calls from here: the test program has threads.
        ::close(report[0]);
        // The user ID goes last: without root the process could no longer change its groups.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kUid, kUid, kUid) != 0 ||
            ::setresuid(kUid, kUid, kUid) != 0 || ::listen(listener, 8) != 0)
            ::_exit(1);
        ::write(report[1], "l", 1);
        // Clients are served one after another, and the loop has no exit, so the destructor has to
        // kill the process.
        for (;;) {
            const int connection = ::accept(listener, nullptr, nullptr);
            if (connection < 0)
                continue;
            ::write(report[1], "c", 1);
            char buffer[4096];
            ssize_t count;
            while ((count = ::read(connection, buffer, sizeof buffer)) > 0) {
                // Five bytes sent over one connection arrive in the pipe as "cbbbbb".
                for (ssize_t i = 0; i < count; ++i)
                    ::write(report[1], "b", 1);
            }
            ::close(connection);
        }
    }
    ::close(report[1]);
    ::close(listener);
    m_report = report[0];
    char listening = 0;
    // Blocks until the child reports. Should it exit early, this read ends with 0, since the
    // parent has closed its own writing end.
    if (::read(m_report, &listening, 1) != 1 || listening != 'l')
        qFatal("the other user's server did not start");
    ::fcntl(m_report, F_SETFL, O_NONBLOCK);
}

OtherUserServer::~OtherUserServer() {
    ::kill(m_server, SIGKILL);
    ::waitpid(m_server, nullptr, 0);
    ::close(m_report);
}

void OtherUserServer::readReport() {
    char buffer[4096];
    ssize_t count;
    // The pipe does not block by now: once it is empty, read gives -1 and the loop ends. Bytes the
    // child has yet to report are counted by a later call.
    while ((count = ::read(m_report, buffer, sizeof buffer)) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            if (buffer[i] == 'c')
                ++m_connections;
            else
                ++m_bytes;
        }
    }
}

int OtherUserServer::connections() {
    readReport();
    return m_connections;
}

qint64 OtherUserServer::bytesReceived() {
    readReport();
    return m_bytes;
}

} // namespace kelvra::test
