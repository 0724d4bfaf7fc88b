#include "httpclient.h"

#include "buildsettings.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <memory>

namespace kelvra::autoupdate {
namespace {

constexpr int kMaximumRedirects = 5;
constexpr qsizetype kWriteSize = 1024 * 1024;
constexpr qint64 kReadBufferSize = 4 * 1024 * 1024;

/// The platform's trusted roots; test and demo builds add the root of their local update server.
QSslConfiguration makeTlsConfiguration() {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    const QByteArray extraRootPem(build::extraTlsCaPem);
    if (extraRootPem.isEmpty())
        return configuration;
    const QList<QSslCertificate> extraRoots = QSslCertificate::fromData(extraRootPem, QSsl::Pem);
    if (extraRoots.isEmpty())
        throw std::runtime_error("The extra TLS root of this build is not a PEM certificate");
    // Setting any CA list switches off Qt's on-demand loading of the system roots, so they are
    // listed explicitly.
    configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() + extraRoots);
    return configuration;
}

/// The client goes with its reply when a request ends; it is deleted from the event loop, never
/// inside the reply's own finished signal that ended the wait.
struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};
using ClientPointer = std::unique_ptr<QNetworkAccessManager, DeleteLater>;

const QSslConfiguration &tlsConfiguration() {
    static const QSslConfiguration configuration = makeTlsConfiguration();
    return configuration;
}

QNetworkRequest requestFor(const QUrl &url) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaximumRedirects);
    request.setSslConfiguration(tlsConfiguration());
    return request;
}

std::optional<int> statusCodeOf(const QNetworkReply &reply) {
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return std::nullopt;
    return status.toInt();
}

/// The player's sentence for a request that failed in the network.
QString reasonFor(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("The update server's certificate could not be verified.");
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("The update server redirected the launcher too often.");
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("The update server redirected the launcher to an insecure address.");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("The connection to the update server was cut off.");
    default:
        return QStringLiteral("The update server could not be reached.");
    }
}

NetworkError failure(const QUrl &url, const QString &what, const QString &reason) {
    return NetworkError(QStringLiteral("GET %1 failed: %2").arg(url.toDisplayString(), what).toStdString(),
                        reason);
}

/// Ends a request that has received nothing for a while. Anything the server sends counts: the end of
/// the TLS handshake, headers, a redirect, body bytes.
class StallWatch {
public:
    StallWatch(QNetworkReply *reply, std::chrono::milliseconds timeout) : m_timer(new QTimer(reply)) {
        m_timer->setSingleShot(true);
        m_timer->setInterval(timeout);
        QTimer *timer = m_timer;
        const auto restart = [timer] { timer->start(); };
        QObject::connect(reply, &QNetworkReply::encrypted, timer, restart);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, timer, restart);
        QObject::connect(reply, &QNetworkReply::redirected, timer, restart);
        QObject::connect(reply, &QNetworkReply::downloadProgress, timer, restart);
        // abort() finishes the reply at once, which may resume the waiting coroutine to its end and
        // destroy this watch: nothing may be touched after it.
        QObject::connect(timer, &QTimer::timeout, reply, [this, reply] {
            m_stalled = true;
            reply->abort();
        });
        timer->start();
    }
    StallWatch(const StallWatch &) = delete;
    StallWatch &operator=(const StallWatch &) = delete;
    // The timer goes with the reply; it must not call back into a watch that is gone.
    ~StallWatch() {
        m_timer->stop();
        m_timer->disconnect();
    }

    void throwIfStalled(const QUrl &url) const {
        if (m_stalled)
            throw failure(url, QStringLiteral("nothing received for %1 s").arg(m_timer->interval() / 1000.0),
                          QStringLiteral("The update server stopped responding."));
    }

private:
    QTimer *m_timer;
    bool m_stalled = false;
};

/// Qt reports an HTTP status of 400 or more as an error of the reply too; such an answer is the
/// caller's to judge by its status code. Connection, TLS and redirect failures, and a 200 answer whose
/// body was cut short, leave nothing to judge.
void throwUnlessAnswered(const QNetworkReply &reply, const QUrl &url) {
    const QNetworkReply::NetworkError error = reply.error();
    if (error == QNetworkReply::NoError)
        return;
    const std::optional<int> status = statusCodeOf(reply);
    const bool statusError = status && *status != 200 && error > QNetworkReply::UnknownNetworkError;
    if (statusError)
        return;
    throw failure(url, reply.errorString(), reasonFor(error));
}

} // namespace

std::optional<QByteArray> HttpResponse::header(QByteArrayView name) const {
    for (const auto &[headerName, value] : headers) {
        if (headerName.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

QCoro::Task<HttpResponse> httpGet(QUrl url, std::chrono::milliseconds stallTimeout, qint64 maximumBodySize) {
    const ClientPointer client(new QNetworkAccessManager);
    QNetworkReply *reply = client->get(requestFor(url));
    reply->setReadBufferSize(kReadBufferSize);
    const StallWatch watch(reply, stallTimeout);
    // The body is taken as it arrives and the request ends as soon as it is known to be too large,
    // from its announced length or from what has come.
    QByteArray body;
    bool tooLarge = false;
    const auto refuse = [&] {
        tooLarge = true;
        body.clear();
        // As in the stall watch: nothing of this frame may be touched after abort().
        reply->abort();
    };
    const auto checkLength = [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maximumBodySize)
            refuse();
    };
    const auto take = [&] {
        body += reply->read(maximumBodySize + 1 - body.size());
        if (body.size() > maximumBodySize)
            refuse();
    };
    const auto lengthCheck = QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, checkLength);
    const auto forwarding = QObject::connect(reply, &QIODevice::readyRead, reply, take);
    co_await reply;
    QObject::disconnect(lengthCheck);
    QObject::disconnect(forwarding);
    const auto throwIfTooLarge = [&] {
        if (tooLarge)
            throw failure(url, QStringLiteral("the answer is larger than %1 bytes").arg(maximumBodySize),
                          QStringLiteral("The update server's answer is too large."));
    };
    throwIfTooLarge();
    watch.throwIfStalled(url);
    throwUnlessAnswered(*reply, url);
    take();
    throwIfTooLarge();
    co_return HttpResponse{statusCodeOf(*reply).value_or(0), reply->rawHeaderPairs(), body};
}

QCoro::Task<int> httpDownload(QUrl url, QIODevice &sink, std::chrono::milliseconds stallTimeout,
                              ProgressCallback onProgress) {
    const ClientPointer client(new QNetworkAccessManager);
    QNetworkReply *reply = client->get(requestFor(url));
    const StallWatch watch(reply, stallTimeout);
    // The network thread stops reading from the connection while this much waits here, so a slow
    // disk holds the download back instead of piling it up in memory.
    reply->setReadBufferSize(kReadBufferSize);
    // The body arrives in pieces of about one TLS record; gathering them into large writes costs far
    // fewer system calls. Every piece is taken at once: that is what makes room in the buffer above.
    QByteArray pending;
    pending.reserve(kWriteSize);
    QString sinkError;
    const auto writePending = [&] {
        if (!pending.isEmpty() && sink.write(pending) != pending.size())
            sinkError = sink.errorString();
        pending.clear();
        return sinkError.isEmpty();
    };
    const auto passOn = [&] {
        while (reply->bytesAvailable() > 0) {
            const qsizetype start = pending.size();
            pending.resize(start + reply->bytesAvailable());
            const qint64 length = reply->read(pending.data() + start, pending.size() - start);
            pending.resize(start + std::max<qint64>(length, 0));
            if (statusCodeOf(*reply) != 200)
                pending.clear();
            if (pending.size() >= kWriteSize && !writePending()) {
                // abort() finishes the reply at once, which may resume this coroutine to its end:
                // nothing of its frame may be touched afterwards.
                reply->abort();
                return;
            }
        }
    };
    const auto forwarding = QObject::connect(reply, &QIODevice::readyRead, reply, passOn);
    const auto progress =
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64 total) {
            if (onProgress && statusCodeOf(*reply) == 200)
                onProgress(received, total);
        });
    co_await reply;
    QObject::disconnect(forwarding);
    QObject::disconnect(progress);
    if (sinkError.isEmpty()) {
        passOn();
        writePending();
    }
    if (!sinkError.isEmpty())
        throw std::runtime_error(QStringLiteral("Cannot store the download of %1: %2")
                                     .arg(url.toDisplayString(), sinkError)
                                     .toStdString());
    watch.throwIfStalled(url);
    throwUnlessAnswered(*reply, url);
    co_return statusCodeOf(*reply).value_or(0);
}

} // namespace kelvra::autoupdate
