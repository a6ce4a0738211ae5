#include "async.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <algorithm>
#include <atomic>
#include <memory>

namespace kelora {

namespace {

QThreadPool* makePool(int maxThreads) {
    auto* pool = new QThreadPool;
    pool->setMaxThreadCount(maxThreads);
    pool->setExpiryTimeout(30000);
    return pool;
}

// Calls of one parallelFor. Helpers may start after the call has returned: they find no index
// left and never touch `fn` again.
struct ParallelRun {
    std::size_t n = 0;
    const std::function<void(std::size_t)>* fn = nullptr;
    std::atomic<std::size_t> next{0};
    QMutex mutex;
    QWaitCondition allDone;
    std::size_t done = 0;

    void work() {
        for (std::size_t i = next++; i < n; i = next++) {
            (*fn)(i);
            QMutexLocker lock(&mutex);
            if (++done == n)
                allDone.wakeAll();
        }
    }
};

} // namespace

QThreadPool* threadPool(Pool pool) {
    // Io, Transfers and Compute live as long as the process: their threads may still be blocked in
    // a transfer when the program ends, and nothing is lost by not waiting for them.
    static QThreadPool* const io = makePool(32);
    static QThreadPool* const transfers = makePool(16);
    static QThreadPool* const compute = makePool(std::max(1, QThread::idealThreadCount() - 1));
    static QThreadPool database;
    static const bool configured = (database.setMaxThreadCount(64), true);
    Q_UNUSED(configured);
    switch (pool) {
    case Pool::Io:
        return io;
    case Pool::Transfers:
        return transfers;
    case Pool::Database:
        return &database;
    case Pool::Compute:
        return compute;
    }
    return io;
}

void parallelFor(std::size_t n, const std::function<void(std::size_t)>& fn) {
    if (n == 0)
        return;
    auto run = std::make_shared<ParallelRun>();
    run->n = n;
    run->fn = &fn;
    for (std::size_t helper = 1; helper < n; ++helper)
        threadPool(Pool::Compute)->start([run] { run->work(); });
    run->work();
    QMutexLocker lock(&run->mutex);
    while (run->done < n)
        run->allDone.wait(&run->mutex);
}

} // namespace kelora
