#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>
#include <utility>

namespace kelvra::autoupdate {

/// A request that got no usable answer: no connection, a TLS or certificate failure, too many
/// redirects, a redirect from https to http, or a body cut short.
class NetworkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// What the update server answered: the status code, the headers and the whole body.
struct HttpResponse {
    int statusCode = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    /// The value of the named header (compared case-insensitively), or nothing when it is absent.
    std::optional<QByteArray> header(QByteArrayView name) const;
};

/// GETs url and reads the whole answer into memory. Each request has a network client of its own,
/// closed when the answer has been read. Throws NetworkError when there is no answer to read.
QCoro::Task<HttpResponse> httpGet(QUrl url);

/// GETs url and streams the body into sink as it arrives, so that a large file never sits in memory.
/// Only the body of a 200 answer is written; other answers are dropped. Answers the status code.
/// Throws NetworkError as httpGet() does, and std::runtime_error when sink does not take the bytes.
QCoro::Task<int> httpDownload(QUrl url, QIODevice &sink);

} // namespace kelvra::autoupdate
