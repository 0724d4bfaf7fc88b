#pragma once

#include <QString>
#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>

namespace kelvra::store {

/// The store's content: an object of text members, in the order in which the keys were first stored.
using StoreContent = nlohmann::ordered_json;

/// The decrypted store text is valid JSON but not an object.
class FormatError : public std::runtime_error {
public:
    FormatError() : std::runtime_error("JSON is not an object.") {}
};

/// The decrypted store text is not valid UTF-8.
class EncodingError : public std::runtime_error {
public:
    EncodingError() : std::runtime_error("The store file's text is not valid UTF-8") {}
};

/// Reads the decrypted file: strict UTF-8, JSON nested at most 64 levels deep, an object; members
/// whose value is not a string (a number beyond a double's range among them) are left out. Takes time
/// linear in the text's length. Throws EncodingError, MalformedJson or FormatError.
StoreContent decodeStore(const std::string &utf8);

/// The compact JSON text of the content, in store order.
std::string encodeStore(const StoreContent &content);

} // namespace kelvra::store

namespace kelvra::store {

/// The store file could not be written whole; the old file is left exactly as it was. reason() is the
/// file system's own words ("No space left on device"), for the player.
class SaveError : public std::runtime_error {
public:
    SaveError(const QString &message, const QString &reason)
        : std::runtime_error(message.toStdString()), m_reason(reason) {}
    const QString &reason() const noexcept { return m_reason; }

private:
    QString m_reason;
};

/// The store file's absolute, normalised path in the application support directory.
QString storeFilePath();

/// The content of the store file; empty when there is none. A file that cannot be decrypted under a
/// key that was read whole, or read as a JSON object, is renamed aside (".damaged-" and the time in UTC;
/// only the latest such file is kept) before the error is thrown, so the next operation finds an empty
/// store and nothing is destroyed that support could still recover. A key that cannot be read now, and any
/// other read error (denied access, say), is thrown without touching the file. A key that can never work is
/// set aside with the file, and the store is empty.
StoreContent loadStore();

/// Where the store file was last set aside (found damaged, or protected under an unusable key), once:
/// the path it was kept as, or an empty text when it could not be moved and was deleted. Nothing when
/// no store file has been set aside since the last call. The store has started afresh by then, so the
/// player is to be told that their settings were reset. Safe from any thread.
std::optional<QString> takeSetAsideStore();

/// Replaces the store file atomically with the encrypted content: a temporary file in the same
/// folder, written unbuffered so that every short write is seen, flushed to disk, renamed over the old
/// one. File-system failures are retried a few times, then thrown as SaveError.
void saveStore(const StoreContent &content);

} // namespace kelvra::store
