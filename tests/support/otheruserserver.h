#pragma once

#include <QString>

#include <sys/types.h>

namespace kelvra::test {

/// A Unix socket at a path, owned by and served by a process of another user (nobody, uid 65534), as
/// another user on the machine would make it; for tests run as root. The server accepts connections one
/// after the other and reads what each sends until it closes.
class OtherUserServer {
public:
    static constexpr uid_t kUid = 65534;

    explicit OtherUserServer(const QString &path);
    ~OtherUserServer();
    OtherUserServer(const OtherUserServer &) = delete;
    OtherUserServer &operator=(const OtherUserServer &) = delete;

    /// How many connections the server has accepted so far.
    int connections();
    /// How many bytes those connections have sent so far.
    qint64 bytesReceived();

private:
    void readReport();

    pid_t m_server = -1;
    int m_report = -1;
    int m_connections = 0;
    qint64 m_bytes = 0;
};

} // namespace kelvra::test
