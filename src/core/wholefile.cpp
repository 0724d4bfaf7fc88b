#include "wholefile.h"

#include <QSaveFile>

namespace kelvra {

QString replaceFileWhole(const QString &path, QByteArrayView bytes) {
    // Unbuffered: a buffered write reports success and meets a full disk only while the file is closed,
    // where QSaveFile no longer looks, and an empty file would replace the good one.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
        file.write(bytes.data(), bytes.size()) == bytes.size() && file.commit())
        return {};
    return file.errorString();
}

} // namespace kelvra
