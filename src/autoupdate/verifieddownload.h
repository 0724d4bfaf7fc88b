#pragma once

#include "httpclient.h"

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>

namespace kelvra::autoupdate {

/// A file from the update server that was not accepted: an answer other than 200, or a signature
/// that is not the update publisher's.
class DownloadRejected : public std::runtime_error {
public:
    /// what is the line for the console; reason says the same for the player, in a short sentence.
    DownloadRejected(const std::string &what, QString reason)
        : std::runtime_error(what), m_reason(std::move(reason)) {}

    const QString &reason() const { return m_reason; }

private:
    QString m_reason;
};

/// A check of a downloaded file beyond its signature; it throws DownloadRejected to refuse the file.
using FileCheck = std::function<void(const std::filesystem::path &file)>;

/// Replaces the file at target by the body of url, through a temporary file beside it: the body is
/// streamed there and flushed to disk, its code signature is checked there (off the UI thread), then
/// accept, if given, judges the signed file there (off the UI thread too), and only a file signed by
/// the update publisher and accepted is moved over target. Any failure leaves target as it
/// was and removes the temporary file; it throws DownloadRejected, NetworkError (also when nothing
/// arrives for stallTimeout), or std::runtime_error for a file that cannot be written or moved.
/// onProgress hears of the body's bytes as they arrive.
QCoro::Task<> downloadVerified(QUrl url, QString target, std::chrono::milliseconds stallTimeout,
                               ProgressCallback onProgress, FileCheck accept = {});

/// Removes the temporary files of downloads into folder that a crash left behind.
void removeLeftoverDownloads(const QString &folder);

} // namespace kelvra::autoupdate
