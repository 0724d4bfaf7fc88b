#pragma once

#include "versionrecord.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>

namespace kelvra::autoupdate {

/// A versions manifest, or a "content-type" header, that the updater cannot use.
class ManifestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Decodes a response body by the charset parameter of its "content-type" header: UTF-8,
/// ISO-8859-1 and US-ASCII under their registered names and aliases (any letter case); a missing
/// header, one without a charset, or an unknown charset means ISO-8859-1. Throws ManifestError for a
/// header that is not a media type with parameters, and for bytes that are invalid in the charset.
QString decodeBody(const QByteArray &body, const std::optional<QByteArray> &contentType);

/// The versions manifest: a JSON object whose members are looked up by their exact names.
class Manifest {
public:
    /// Decodes the body by decodeBody() and parses it with parseBoundedJson(); throws ManifestError
    /// unless it is a JSON object within that function's limits.
    static Manifest parse(const QByteArray &body, const std::optional<QByteArray> &contentType);

    /// The member's version: a JSON number whose value is a whole number within the range of Version,
    /// however it is written (2, 2.0, 2e0). Throws ManifestError when the member is missing, is not a
    /// number (a number beyond the range of a double included), has a fraction, or lies out of range.
    Version version(const std::string &member) const;

private:
    explicit Manifest(nlohmann::ordered_json object) : m_object(std::move(object)) {}

    nlohmann::ordered_json m_object;
};

} // namespace kelvra::autoupdate
