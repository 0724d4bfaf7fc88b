#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace kelvra::test {

/// tools/update-server.py on 127.0.0.1 with a port of its own, serving a temporary folder over HTTPS
/// (and plain HTTP, for redirects that must not be followed) and logging every request path.
class LocalUpdateServer {
public:
    /// Starts the server with the TLS certificate and key; throws std::runtime_error when it does not
    /// come up.
    LocalUpdateServer(const QString &certificate, const QString &key);
    ~LocalUpdateServer();

    /// "https://127.0.0.1:PORT/"
    QString httpsUrl() const { return m_httpsUrl; }
    /// The folder whose files are served.
    QString root() const { return m_dir.path() + QStringLiteral("/served"); }
    /// The paths of the requests that arrived so far, in order, that start with prefix.
    QStringList requests(const QString &prefix) const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_httpsUrl;
};

} // namespace kelvra::test
