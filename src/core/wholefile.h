#pragma once

#include <QByteArrayView>
#include <QString>

namespace kelvra {

/// Replaces the file at path with bytes in one step: they go to a temporary file in the same folder,
/// written unbuffered so that every short write is seen (a full disk), flushed to disk and closed, and
/// only when the write, the flush and the close all succeeded is it renamed over the old file. On
/// failure the old file is left exactly as it was, the temporary file is gone, and the answer is the
/// file system's reason ("No space left on device"); on success it is empty.
QString replaceFileWhole(const QString &path, QByteArrayView bytes);

} // namespace kelvra
