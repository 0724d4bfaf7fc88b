#include "wholefile.h"

#include "platform/diskwrite.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace kelvra {
namespace {

/// The new file's name beside the old one; a name nobody else uses, since it is created only if new.
QString temporaryNameFor(const QString &path) {
    return path + QLatin1Char('.') + QString::number(QRandomGenerator::global()->generate64(), 36);
}

std::filesystem::path fileSystemPath(const QString &path) {
    return std::filesystem::path(path.toStdU16String());
}

/// Writes bytes to file and closes it, answering the first failure: a short write, the flush to disk,
/// the close. A network folder or a quota may report a full disk only at the flush or the close, after
/// every write succeeded: a file that is renamed over the old one without both would be short.
QString writeAndClose(QFile &file, QByteArrayView bytes) {
    QString failure;
    if (file.write(bytes.data(), bytes.size()) != bytes.size())
        failure = file.errorString();
    else if (const std::string reason = platform::flushToDisk(file.handle()); !reason.empty())
        failure = QString::fromStdString(reason);
    file.close();
    if (failure.isEmpty() && file.error() != QFileDevice::NoError)
        failure = file.errorString();
    return failure;
}

} // namespace

QString replaceFileWhole(const QString &path, QByteArrayView bytes) {
    // Unbuffered: a buffered write reports success and meets a full disk only while the file is closed,
    // and the answer would name the close rather than the write that did not fit.
    QFile file(temporaryNameFor(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        return file.errorString();
    // The new file is the old one's successor: whoever could read or write that one keeps doing so.
    if (QFileInfo::exists(path))
        file.setPermissions(QFile::permissions(path));
    QString failure = writeAndClose(file, bytes);
    if (failure.isEmpty())
        failure = QString::fromStdString(
            platform::replaceFile(fileSystemPath(file.fileName()), fileSystemPath(path)));
    if (!failure.isEmpty())
        file.remove();
    return failure;
}

} // namespace kelvra
