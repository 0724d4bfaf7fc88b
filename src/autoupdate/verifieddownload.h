#pragma once

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace kelvra::autoupdate {

/// A file from the update server that was not accepted: an answer other than 200, or a signature
/// that is not the update publisher's.
class DownloadRejected : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Replaces the file at target by the body of url, through a temporary file beside it: the body is
/// streamed there and flushed to disk, its code signature is checked there (off the UI thread), and
/// only a file signed by the update publisher is moved over target. Any failure leaves target as it
/// was and removes the temporary file; it throws DownloadRejected, NetworkError, or std::runtime_error
/// for a file that cannot be written or moved.
QCoro::Task<> downloadVerified(QUrl url, QString target);

} // namespace kelvra::autoupdate
