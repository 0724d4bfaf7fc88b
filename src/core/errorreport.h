#pragma once

#include <QString>

#include <coroutine>
#include <exception>
#include <qcoro/qcorotask.h>

namespace kelvra {

/// The program's default error report: one line on standard error for a failure that nobody
/// awaited. Nothing else in the program catches errors.
void reportError(std::exception_ptr error);

/// One diagnostic line on standard output.
void diagnostic(const QString &line);

/// A coroutine that nobody awaits; a failure inside it goes to reportError().
struct Detached {
    struct promise_type {
        Detached get_return_object() noexcept { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { reportError(std::current_exception()); }
    };
};

/// Lets task run on its own: the caller goes on at once, and a failure ends the task and is
/// reported by reportError().
template <typename T> Detached runDetached(QCoro::Task<T> task) {
    co_await task;
}

} // namespace kelvra
