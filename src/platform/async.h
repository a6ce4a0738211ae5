#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <cstddef>
#include <functional>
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

// Runs a callable on a pool; the awaiting coroutine resumes on its own thread with the result.
template <typename F> auto runOn(Pool pool, F f) -> QCoro::Task<std::invoke_result_t<F>> {
    co_return co_await startOn(pool, std::move(f));
}

// Runs a blocking callable on the io pool.
template <typename F> auto offThread(F f) {
    return runOn(Pool::Io, std::move(f));
}

// Runs fn(i) for every i in [0, n), on the calling thread and the compute pool together, and
// returns once every call has returned. For splitting one big parse over the cores; fn must not
// throw. Safe to call from any pool: the caller runs whatever the helpers have not started.
void parallelFor(std::size_t n, const std::function<void(std::size_t)>& fn);

} // namespace kelora
