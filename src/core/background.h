#pragma once

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <utility>

namespace kelvra {

/// Runs blocking work (file I/O, signature checks) off the UI thread and awaits its result there.
template <typename F> auto inBackground(F work) -> QCoro::Task<std::invoke_result_t<F>> {
    co_return co_await QtConcurrent::run(std::move(work));
}

} // namespace kelvra
