#include "versionrecord.h"

#include <charconv>
#include <string>

namespace kelvra::autoupdate {

Version parseVersionRecord(const QString &key, const std::optional<QString> &text) {
    if (!text)
        return 0;
    const std::string digits = text->toStdString();
    const char *const end = digits.data() + digits.size();
    // from_chars alone would accept "12abc" as 12 and knows no "+": the whole text must be the number.
    Version version = 0;
    const auto [stop, error] = std::from_chars(digits.data(), end, version, 10);
    // Named by its key alone: what the store holds never reaches the log, and a damaged record may hold
    // anything, at any length.
    if (digits.empty() || error != std::errc() || stop != end)
        throw VersionRecordError(
            QStringLiteral("The stored %1 is not a decimal integer").arg(key).toStdString());
    return version;
}

QString versionRecordText(Version version) {
    return QString::number(version);
}

} // namespace kelvra::autoupdate
