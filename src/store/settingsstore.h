#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace kelvra::store {

/// A handle on the launcher's settings store: the per-user encrypted map of text keys to text values
/// in one file in the application support directory. A handle holds nothing; every operation starts
/// from the file. All operations of all handles run on one worker, one after another in the order
/// issued, so callers that do not wait for each other never lose a change or read a half-written file.
class SettingsStore {
public:
    /// The stored text exactly as written, or nothing when the key is absent.
    QCoro::Task<std::optional<QString>> readValue(QString key) const;
    /// Stores value under key (a new key goes last, a present key keeps its place), or removes the key
    /// when value is absent. Completes once the file holds the change.
    QCoro::Task<> writeValue(QString key, std::optional<QString> value) const;
    /// Whether the key is present, the empty text included.
    QCoro::Task<bool> hasKey(QString key) const;

    /// Blocks until every operation issued so far has finished; used before the process ends.
    static void waitForPendingOperations();
    /// How many times the store file has been rewritten in this process (for measurements).
    static int fileRewrites();
};

} // namespace kelvra::store
