#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <type_traits>

namespace kelora {

// Threads for blocking work (network transfers, file and parse work). Larger than the core count
// because most of its tasks wait on sockets, and a slow provider must not hold up the others.
inline QThreadPool* ioPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(32);
        p->setExpiryTimeout(30000);
        return p;
    }();
    return pool;
}

// Runs a blocking callable on the io pool; the awaiting coroutine resumes on its own thread.
template <typename F> auto offThread(F f) -> QCoro::Task<std::invoke_result_t<F>> {
    co_return co_await QtConcurrent::run(ioPool(), std::move(f));
}

} // namespace kelora
