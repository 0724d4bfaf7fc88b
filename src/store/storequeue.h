#pragma once

#include <QFuture>
#include <QPromise>
#include <QString>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

namespace kelvra::store {

/// What a store operation ended with: its value, or the error that ended it. Errors travel as values,
/// so awaiting an operation does not depend on QFuture's own exception handling.
template <typename T> struct Outcome {
    T value{};
    std::exception_ptr error;
};

/// The one worker that runs every store operation in the order issued. Writes that are queued back to
/// back are applied together with one load and one save: a slider drag that issues a write per step
/// costs a few file rewrites, and each write completes once the file holds the final value. Writes whose
/// save could not be written (a full disk) fail, but are applied again before the next writes, so that
/// the next save that succeeds holds the values the player was shown.
class StoreQueue {
public:
    static StoreQueue &instance();
    ~StoreQueue();

    QFuture<Outcome<std::optional<QString>>> read(const QString &key);
    QFuture<Outcome<bool>> has(const QString &key);
    QFuture<Outcome<bool>> write(const QString &key, const std::optional<QString> &value);

    void drain();
    int rewrites() const { return m_rewrites.load(); }

private:
    struct Read {
        std::string key;
        QPromise<Outcome<std::optional<QString>>> promise;
    };
    struct Has {
        std::string key;
        QPromise<Outcome<bool>> promise;
    };
    struct Write {
        std::string key;
        std::optional<std::string> value;
        QPromise<Outcome<bool>> promise;
    };
    using Job = std::variant<Read, Has, Write>;

    StoreQueue();
    template <typename F> auto push(Job job, F future);
    void run();
    void runWrites(std::deque<Job> &writes);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    bool m_busy = false;
    bool m_stopping = false;
    std::atomic<int> m_rewrites{0};
    /// Changes of failed saves, in order; only the worker touches them.
    std::vector<std::pair<std::string, std::optional<std::string>>> m_unsaved;
    std::thread m_worker;
};

} // namespace kelvra::store
