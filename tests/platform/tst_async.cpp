// The pools and parallel-for of the one async module.
#include "platform/async.h"

#include <QSemaphore>
#include <QTest>
#include <atomic>
#include <vector>

using namespace kelora;

namespace {
QCoro::Task<int> awaitReady(QFuture<int> future) {
    co_return co_await detail::AfterFuture<int>(future);
}
} // namespace

class TestAsync : public QObject {
    Q_OBJECT
private slots:
    void parallelForCallsEachIndexOnce_data() {
        QTest::addColumn<int>("n");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("a few") << 5;
        QTest::newRow("many") << 1000;
    }
    void parallelForCallsEachIndexOnce() {
        QFETCH(int, n);
        std::vector<std::atomic<int>> calls(static_cast<size_t>(n));
        parallelFor(size_t(n), [&](size_t i) { ++calls[i]; });
        for (int i = 0; i < n; ++i)
            QCOMPARE(calls[size_t(i)].load(), 1);
    }

    // Every compute thread busy with a parallel-for of its own: each caller finishes its parts itself
    // instead of waiting for helpers that cannot start.
    void parallelForInsideTheComputePool() {
        const int jobs = threadPool(Pool::Compute)->maxThreadCount() + 2;
        std::atomic<int> parts{0};
        std::vector<QFuture<void>> running;
        for (int j = 0; j < jobs; ++j)
            running.push_back(startOn(Pool::Compute, [&parts] { parallelFor(8, [&](size_t) { ++parts; }); }));
        for (QFuture<void>& f : running)
            f.waitForFinished();
        QCOMPARE(parts.load(), jobs * 8);
    }

    // A caller never finishes inside the call that handed work over, even when the work is already
    // done: a view model that sets "busy" and starts a request always shows it.
    void awaitingResumesFromTheEventLoop() {
        auto task = awaitReady(QtFuture::makeReadyFuture(7));
        QVERIFY(!task.isReady());
        QCOMPARE(kelora::waitFor(std::move(task)), 7);
    }

    // Downloads that hold every transfer thread leave fetches and database work running.
    void busyTransfersLeaveTheOtherPoolsFree() {
        QSemaphore release;
        std::vector<QFuture<void>> downloads;
        for (int i = 0; i < threadPool(Pool::Transfers)->maxThreadCount(); ++i)
            downloads.push_back(startOn(Pool::Transfers, [&release] { release.acquire(); }));
        QCOMPARE(kelora::waitFor(offThread([] { return 1; })), 1);
        QCOMPARE(kelora::waitFor(runOn(Pool::Database, [] { return 2; })), 2);
        release.release(int(downloads.size()));
        for (QFuture<void>& f : downloads)
            f.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestAsync)
#include "tst_async.moc"
