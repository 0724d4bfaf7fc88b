#include "httpclient.h"

#include "buildsettings.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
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
    throw NetworkError(
        QStringLiteral("GET %1 failed: %2").arg(url.toDisplayString(), reply.errorString()).toStdString());
}

} // namespace

std::optional<QByteArray> HttpResponse::header(QByteArrayView name) const {
    for (const auto &[headerName, value] : headers) {
        if (headerName.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

QCoro::Task<HttpResponse> httpGet(QUrl url) {
    const ClientPointer client(new QNetworkAccessManager);
    QNetworkReply *reply = client->get(requestFor(url));
    co_await reply;
    throwUnlessAnswered(*reply, url);
    co_return HttpResponse{statusCodeOf(*reply).value_or(0), reply->rawHeaderPairs(), reply->readAll()};
}

QCoro::Task<int> httpDownload(QUrl url, QIODevice &sink) {
    const ClientPointer client(new QNetworkAccessManager);
    QNetworkReply *reply = client->get(requestFor(url));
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
    co_await reply;
    QObject::disconnect(forwarding);
    if (sinkError.isEmpty()) {
        passOn();
        writePending();
    }
    if (!sinkError.isEmpty())
        throw std::runtime_error(QStringLiteral("Cannot store the download of %1: %2")
                                     .arg(url.toDisplayString(), sinkError)
                                     .toStdString());
    throwUnlessAnswered(*reply, url);
    co_return statusCodeOf(*reply).value_or(0);
}

} // namespace kelvra::autoupdate
