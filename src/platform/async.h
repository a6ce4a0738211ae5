#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <cstddef>
#include <functional>
#include <optional>
#include <type_traits>

// Every thread of the program other than the UI thread belongs to one of the pools below; nothing
// else creates threads or pools.
//
// Coroutine lifetimes, one rule for the whole program:
// - Every task is either co_awaited by its caller or bound to a context object with
//   QCoro::connect(task, context, continuation), whose continuation runs only while the context
//   lives. A method that QML calls hands its task to QML as a QCoro::QmlTask.
// - A coroutine touches an object after a co_await only when something guarantees the object is
//   still there: a QPointer taken before the suspension and checked after it, a shared_ptr copy held
//   in the frame, or a continuation bound to the object with QCoro::connect. Member coroutines copy
//   what they need of their object into the frame before the first suspension. Objects in the
//   awaiting caller's own frame, and objects that outlive the event loop (made in main() before
//   exec() and destroyed after it), are there by construction.
// - Coroutines take their parameters by value, and a lambda that is itself a coroutine captures
//   nothing: its captures live in the lambda object, which may be gone before the frame is.
namespace kelora {

enum class Pool {
    // Blocking network requests, file work and parsing of replies. Larger than the core count
    // because most of its tasks wait on sockets, and a slow provider must not hold up the others.
    Io,
    // Downloads, which may run for an hour: apart from Io so that they never starve fetches.
    Transfers,
    // Catalogue database work. Each job opens, uses and closes its own connection on its thread,
    // so jobs need no order among themselves; enough threads that a page read never queues behind
    // a long index build. Joined at exit, so that no job is cut off inside a transaction.
    Database,
    // CPU-bound slices of one big job: one core fewer than the machine has, since the thread that
    // waits for the slices takes one too; more threads only crowd out the UI thread.
    Compute,
};

QThreadPool* threadPool(Pool pool);

// Starts a callable on a pool; the future reports its result.
template <typename F> auto startOn(Pool pool, F f) -> QFuture<std::invoke_result_t<F>> {
    return QtConcurrent::run(threadPool(pool), std::move(f));
}

namespace detail {
// Awaits a future and resumes from the awaiting thread's event loop, also when the future has
// already finished: work handed to a pool never completes inside the call that handed it over.
template <typename T> class AfterFuture {
public:
    explicit AfterFuture(QFuture<T> future) : m_future(std::move(future)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting) {
        auto* watcher = new QFutureWatcher<T>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, [watcher, awaiting] {
            watcher->deleteLater();
            awaiting.resume();
        });
        watcher->setFuture(m_future);
    }
    T await_resume() {
        if constexpr (!std::is_void_v<T>)
            return m_future.takeResult();
    }

private:
    QFuture<T> m_future;
};
} // namespace detail

// Runs a callable on a pool; the awaiting coroutine resumes on its own thread, from its event loop,
// with the result.
template <typename F> auto runOn(Pool pool, F f) -> QCoro::Task<std::invoke_result_t<F>> {
    co_return co_await detail::AfterFuture<std::invoke_result_t<F>>(startOn(pool, std::move(f)));
}

// The result of work already handed to a pool (startOn, or a continuation of it); the awaiting
// coroutine resumes on its own thread, from its event loop.
template <typename T> QCoro::Task<T> resultOf(QFuture<T> future) {
    co_return co_await detail::AfterFuture<T>(std::move(future));
}

// Runs a blocking callable on the io pool.
template <typename F> auto offThread(F f) {
    return runOn(Pool::Io, std::move(f));
}

namespace detail {
template <typename T> QCoro::Task<> storeResult(std::optional<T>* out, QCoro::Task<T> task) {
    out->emplace(co_await std::move(task));
}
} // namespace detail

// Runs a nested event loop until `task` has finished and returns its result. For the main() of
// tools, benchmarks and tests; unlike QCoro::waitFor it needs no default-constructible result.
template <typename T> T waitFor(QCoro::Task<T>&& task) {
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(std::move(task));
    } else {
        std::optional<T> result; // filled before the loop ends
        QCoro::waitFor(detail::storeResult(&result, std::move(task)));
        return std::move(*result);
    }
}
template <typename T> T waitFor(QCoro::Task<T>& task) {
    return kelora::waitFor(std::move(task));
}

// Runs fn(i) for every i in [0, n), on the calling thread and the compute pool together, and
// returns once every call has returned. For splitting one big parse over the cores; fn must not
// throw. Safe to call from any pool: the caller runs whatever the helpers have not started.
void parallelFor(std::size_t n, const std::function<void(std::size_t)>& fn);

} // namespace kelora
