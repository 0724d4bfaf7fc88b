#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

namespace kelvra::autoupdate {

/// A request that got no usable answer: no connection, a TLS or certificate failure, too many
/// redirects, a redirect from https to http, a body cut short, nothing received for too long, or a
/// body larger than the caller takes.
class NetworkError : public std::runtime_error {
public:
    /// what is the line for the console; reason says the same for the player, in a short sentence.
    NetworkError(const std::string &what, QString reason)
        : std::runtime_error(what), m_reason(std::move(reason)) {}

    const QString &reason() const { return m_reason; }

private:
    QString m_reason;
};

/// Bytes of a body received so far, and its announced length (-1 without a "content-length").
using ProgressCallback = std::function<void(qint64 received, qint64 total)>;

/// What the update server answered: the status code, the headers and the whole body.
struct HttpResponse {
    int statusCode = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    /// The value of the named header (compared case-insensitively), or nothing when it is absent.
    std::optional<QByteArray> header(QByteArrayView name) const;
};

/// GETs url and reads the whole answer into memory. Each request has a network client of its own,
/// closed when the answer has been read. Throws NetworkError when there is no answer to read, when
/// nothing arrives for stallTimeout, and when the body is announced or found to be larger than
/// maximumBodySize: then the request ends at once, without reading further.
QCoro::Task<HttpResponse> httpGet(QUrl url, std::chrono::milliseconds stallTimeout, qint64 maximumBodySize);

/// GETs url and streams the body into sink as it arrives, so that a large file never sits in memory.
/// Only the body of a 200 answer is written, and reported to onProgress as it arrives; other answers
/// are dropped. Answers the status code. Throws NetworkError as httpGet() does, and
/// std::runtime_error when sink does not take the bytes.
QCoro::Task<int> httpDownload(QUrl url, QIODevice &sink, std::chrono::milliseconds stallTimeout,
                              ProgressCallback onProgress);

} // namespace kelvra::autoupdate
