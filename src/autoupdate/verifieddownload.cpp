#include "verifieddownload.h"

#include "core/background.h"
#include "httpclient.h"
#include "platform/services.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

namespace kelvra::autoupdate {
namespace {

std::filesystem::path nativePath(const QString &path) {
    return std::filesystem::path(path.toStdU16String());
}

std::runtime_error fileError(const QString &what, const QString &path, const QString &reason) {
    return std::runtime_error(QStringLiteral("%1 %2: %3").arg(what, path, reason).toStdString());
}

/// The download's file beside its target, removed again unless it has been moved into place. Its name
/// is unique, so two launchers that update at once never write into each other's file.
/// removeLeftoverDownloads() knows the form of its name.
class PartFile {
public:
    explicit PartFile(const QString &target)
        : m_path(QStringLiteral("%1.%2.download")
                     .arg(target)
                     .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))) {}
    PartFile(const PartFile &) = delete;
    PartFile &operator=(const PartFile &) = delete;
    ~PartFile() {
        if (!m_moved)
            QFile::remove(m_path);
    }

    const QString &path() const { return m_path; }

    void moveTo(const QString &target) {
        std::error_code error;
        // rename() replaces an existing target in one step, so the old file stays until the new one
        // takes its place.
        std::filesystem::rename(nativePath(m_path), nativePath(target), error);
        if (error)
            throw fileError(QStringLiteral("Cannot replace"), target,
                            QString::fromStdString(error.message()));
        m_moved = true;
    }

private:
    QString m_path;
    bool m_moved = false;
};

/// Streams the body of url into path and flushes it to disk. The bytes go into QSaveFile's own
/// temporary file, which disappears with it unless the whole body has arrived. Unbuffered, so that a
/// full disk fails the write that meets it: a buffered write meets it only while QSaveFile closes the
/// file, where it is not looked for, and a file cut short would then be judged for its signature.
/// The body is already gathered into large writes.
QCoro::Task<> fetchInto(const QUrl &url, const QString &path, const QString &name,
                        std::chrono::milliseconds stallTimeout, const ProgressCallback &onProgress) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw fileError(QStringLiteral("Cannot create"), path, file.errorString());
    const int status = co_await httpDownload(url, file, stallTimeout, onProgress);
    if (status != 200)
        throw DownloadRejected(
            QStringLiteral("The update server answered %1 for %2").arg(status).arg(name).toStdString(),
            QStringLiteral("The update server did not provide %1 (answer %2).").arg(name).arg(status));
    // commit() syncs the file to disk; that waits on the disk, so it runs off the UI thread.
    const bool committed = co_await inBackground([&file] { return file.commit(); });
    if (!committed)
        throw fileError(QStringLiteral("Cannot write"), path, file.errorString());
}

} // namespace

QCoro::Task<> downloadVerified(QUrl url, QString target, std::chrono::milliseconds stallTimeout,
                               ProgressCallback onProgress, FileCheck accept) {
    const QString name = url.fileName();
    const std::shared_ptr<platform::CodeSignatureVerifier> verifier = platform::services().codeSignature;
    platform::require(verifier, "code signature verification");

    PartFile part(target);
    co_await fetchInto(url, part.path(), name, stallTimeout, onProgress);
    const std::filesystem::path file = nativePath(part.path());
    // The work captures by reference only: g++ 12 destroys a closure that owns objects twice when it
    // is handed to a coroutine inside a co_await expression.
    const platform::SignatureVerdict verdict =
        co_await inBackground([&verifier, &file] { return verifier->verify(file); });
    if (!verdict.trusted)
        throw DownloadRejected(
            QStringLiteral("%1 from the update server is not signed by the update publisher: %2")
                .arg(name, QString::fromStdString(verdict.reason))
                .toStdString(),
            QStringLiteral("%1 from the update server is not signed by the update publisher.").arg(name));
    if (accept)
        co_await inBackground([&accept, &file] { accept(file); });
    part.moveTo(target);
}

void removeLeftoverDownloads(const QString &folder) {
    // A part file, "<name>.<8 hex digits>.download", and the temporary file it is written through,
    // which carries one more suffix.
    static const QRegularExpression partName(QStringLiteral(R"(^.+\.[0-9a-f]{8}\.download(\.[^.]+)?$)"));
    const QDir directory(folder);
    for (const QString &name : directory.entryList(QDir::Files | QDir::Hidden)) {
        if (partName.match(name).hasMatch())
            QFile::remove(directory.filePath(name));
    }
}

} // namespace kelvra::autoupdate
