#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace kelvra::autoupdate {

/// A component or launcher version: the server announces it as a JSON integer, the settings store
/// records it as its decimal text.
using Version = std::int64_t;

/// A stored version record that is not the decimal text of a version; the message names the record's
/// key, never its text.
class VersionRecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The version recorded under key: 0 when the record is absent, else its text read as a decimal
/// integer (digits with an optional leading minus, nothing else). Throws VersionRecordError.
Version parseVersionRecord(const QString &key, const std::optional<QString> &text);

/// The text that records version, read back by parseVersionRecord().
QString versionRecordText(Version version);

} // namespace kelvra::autoupdate
