#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace kelvra::test {

namespace detail {
template <typename T> struct Captured {
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
};

template <typename T> QCoro::Task<Captured<T>> capture(QCoro::Task<T> task) {
    Captured<T> captured;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            captured.value = true;
        } else {
            captured.value = co_await task;
        }
    } catch (...) {
        captured.error = std::current_exception();
    }
    co_return captured;
}
} // namespace detail

/// Runs the event loop until task has finished and gives its result or rethrows its error.
/// (QCoro::waitFor never returns when the task fails.)
template <typename T> T await(QCoro::Task<T> &&task) {
    auto captured = QCoro::waitFor(detail::capture(std::move(task)));
    if (captured.error)
        std::rethrow_exception(captured.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*captured.value);
}

/// The message of the error that task ended with, or an empty text when it succeeded.
template <typename T> QString failureOf(QCoro::Task<T> &&task) {
    auto captured = QCoro::waitFor(detail::capture(std::move(task)));
    if (!captured.error)
        return {};
    try {
        std::rethrow_exception(captured.error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace kelvra::test
