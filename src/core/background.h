#pragma once

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace kelvra {

namespace detail {
/// The result of background work, or the error it ended with. Errors travel as values: a QFuture
/// that holds an exception is never reported finished to the watcher that an await relies on.
template <typename T> struct BackgroundOutcome {
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
};
} // namespace detail

/// Runs blocking work (file I/O, signature checks) off the UI thread and awaits its result there; an
/// error thrown by the work is rethrown to the awaiting coroutine.
template <typename F> auto inBackground(F work) -> QCoro::Task<std::invoke_result_t<F>> {
    using T = std::invoke_result_t<F>;
    auto future = QtConcurrent::run([work = std::move(work)]() {
        detail::BackgroundOutcome<T> outcome;
        try {
            if constexpr (std::is_void_v<T>) {
                work();
                outcome.value = true;
            } else {
                outcome.value = work();
            }
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    detail::BackgroundOutcome<T> outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*outcome.value);
}

} // namespace kelvra
