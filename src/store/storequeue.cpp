/*
 * Runs the store operations one at a time on a worker thread. read, has and write pack their
 * arguments and a promise into a Job, which push queues while handing the caller the future. The
 * worker in run takes jobs in order, works on a freshly loaded store and completes their promises;
 * neighbouring writes share one load and at most one save. m_mutex guards m_jobs, m_stopping and
 * m_busy, while m_unsaved is worked on by the worker without it.
 */
#include "storequeue.h"

#include "storefile.h"

namespace kelvra::store {
namespace {

std::string utf8(const QString &text) {
    return text.toStdString();
}

} // namespace

StoreQueue &StoreQueue::instance() {
    static StoreQueue queue;
    return queue;
}

// The thread starts at once, so the members that run uses must be declared before m_worker.
StoreQueue::StoreQueue() : m_worker([this] { run(); }) {}

// Stopping drops nothing: run returns only once the queue is empty, so join waits for the jobs
// still queued.
StoreQueue::~StoreQueue() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_worker.join();
}

template <typename F> auto StoreQueue::push(Job job, F future) {
    // The future is taken before the job is queued, because afterwards the job is moved from and
    // the worker may already be finishing it.
    auto result = future(job);
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
    return result;
}

QFuture<Outcome<std::optional<QString>>> StoreQueue::read(const QString &key) {
    return push(Read{utf8(key), {}}, [](Job &job) {
        auto &promise = std::get<Read>(job).promise;
        promise.start();
        return promise.future();
    });
}

QFuture<Outcome<bool>> StoreQueue::has(const QString &key) {
    return push(Has{utf8(key), {}}, [](Job &job) {
        auto &promise = std::get<Has>(job).promise;
        promise.start();
        return promise.future();
    });
}

QFuture<Outcome<bool>> StoreQueue::write(const QString &key, const std::optional<QString> &value) {
    std::optional<std::string> text;
    if (value)
        text = utf8(*value);
    return push(Write{utf8(key), std::move(text), {}}, [](Job &job) {
        auto &promise = std::get<Write>(job).promise;
        promise.start();
        return promise.future();
    });
}

void StoreQueue::drain() {
    std::unique_lock lock(m_mutex);
    // An empty queue is not enough: the batch being worked on has already left m_jobs.
    m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
}

void StoreQueue::run() {
    for (;;) {
        std::deque<Job> batch;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;
            // A run of writes at the head of the queue is applied as one change.
            do {
                // Queued as write, write, read, write, the jobs form three batches: two writes,
                // the read, the last write. The read thus sees the writes issued before it and not
                // the later one.
                batch.push_back(std::move(m_jobs.front()));
                m_jobs.pop_front();
            } while (std::holds_alternative<Write>(batch.front()) && !m_jobs.empty() &&
                     std::holds_alternative<Write>(m_jobs.front()));
            // Set under the same lock that emptied the queue, so drain cannot find both conditions
            // met while the batch is still to run.
            m_busy = true;
        }

        if (std::holds_alternative<Write>(batch.front())) {
            runWrites(batch);
        } else {
            std::visit(
                [](auto &job) {
                    using T = std::decay_t<decltype(job)>;
                    try {
                        const StoreContent content = loadStore();
                        const auto found = content.find(job.key);
                        if constexpr (std::is_same_v<T, Read>) {
                            std::optional<QString> value;
                            if (found != content.end())
                                value = QString::fromStdString(found->template get<std::string>());
                            job.promise.addResult(Outcome<std::optional<QString>>{value, {}});
                        } else if constexpr (std::is_same_v<T, Has>) {
                            job.promise.addResult(Outcome<bool>{found != content.end(), {}});
                        }
                    } catch (...) {
                        using Result = std::decay_t<decltype(job.promise.future().result())>;
                        // The error travels inside the Outcome as an ordinary result, leaving the
                        // caller to rethrow it.
                        job.promise.addResult(Result{{}, std::current_exception()});
                    }
                    job.promise.finish();
                },
                batch.front());
        }

        {
            std::lock_guard lock(m_mutex);
            m_busy = false;
        }
        m_idle.notify_all();
    }
}

// Adds the batch to m_unsaved, which may still hold changes from an earlier failed save, and
// replays it all in order on the loaded content, so the latest value of a key wins. If saving A=1
// fails and B=2 comes next, a successful save then stores both, though the write of A has already
// reported its failure.
void StoreQueue::runWrites(std::deque<Job> &writes) {
    std::exception_ptr failure;
    for (auto &job : writes) {
        auto &write = std::get<Write>(job);
        m_unsaved.emplace_back(write.key, write.value);
    }
    try {
        StoreContent content = loadStore();
        bool changed = false;
        for (const auto &[key, value] : m_unsaved) {
            if (value) {
                content[key] = *value;
                changed = true;
            } else if (content.erase(key) > 0) {
                changed = true;
            }
        }
        // Removing an absent key changes nothing, so a batch of only such removals leaves the file
        // alone; storing an equal value still rewrites it.
        if (changed) {
            saveStore(content);
            ++m_rewrites;
        }
        m_unsaved.clear();
    } catch (const SaveError &) {
        // m_unsaved is kept here, so the next batch of writes tries these changes again.
        failure = std::current_exception();
    } catch (...) {
        // The store could not be read (damaged, say): these changes failed for good, and must not land
        // later on the store that starts afresh.
        failure = std::current_exception();
        m_unsaved.clear();
    }
    for (auto &job : writes) {
        auto &promise = std::get<Write>(job).promise;
        // Every write of the batch gets the same outcome, and only after the save; a null failure
        // means success.
        promise.addResult(Outcome<bool>{true, failure});
        promise.finish();
    }
}

} // namespace kelvra::store
