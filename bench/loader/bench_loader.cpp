// loadAndCacheData of a big Xtream provider from the loopback fixture panel, twice (a new
// catalogue, then the same one unchanged): time from start to the last write, the largest gap
// between event-loop turns of the calling (UI) thread and how much of it the thread itself was
// busy, and the peak memory of the whole process. KELORA_BENCH_TRACE=1 prints long gaps and
// memory steps as they happen. Usage: bench_loader <dir with xtream/*.json from gen-fixtures.py>
#include "account/session_controller.h"
#include "account_server.h"
#include "fixture_server.h"
#include "loader/load_and_cache.h"
#include "platform/async.h"
#include "platform/process_memory.h"
#include "platform/settings.h"
#include "provider/transport.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

using namespace kelora;

namespace {
// Resident memory now, from /proc.
long rssKb() {
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLong() * 4 : 0;
}

qint64 threadCpuUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
} // namespace

int main(int argc, char* argv[]) {
    kelora::configureProcessMemory();
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_loader <fixture dir>\n");
        return 2;
    }
    test::TempDataDir data;
    test::AccountServer account;
    test::FixtureServer panel(QString::fromLocal8Bit(argv[1]), {KELORA_FIXTURES_DIR "/xtream_panel.py"});
    if (!account.isRunning() || !panel.isRunning()) {
        std::fprintf(stderr, "servers did not start\n");
        return 1;
    }
    Settings settings(data.path());
    setProxySettings(&settings);
    SessionStore store;
    auto client = std::make_shared<AccountClient>(&store, account.url());
    SessionController session(client, settings);
    kelora::waitFor(session.refresh());
    if (!kelora::waitFor(session.signup("bench@example.com", "Bench pw 1!"))) {
        std::fprintf(stderr, "sign-up failed\n");
        return 1;
    }
    const QJsonObject fields{{"user", store.userId()}, {"name", "Bench"},     {"type", "xstream"},
                             {"url", panel.url("/")},  {"username", "bench"}, {"password", "s3cret"},
                             {"enabled", true}};
    const QString id = kelora::waitFor(client->create("playlists", fields)).value().value("id").toString();
    const long idleKb = peakRssKb();

    // A 1 ms timer stands for the UI's frames: the largest gap between its ticks is the stall.
    qint64 largestGap = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(1);
    // The thread's own processor time between two ticks is the work done on it, whatever the
    // scheduler made it wait on a busy machine.
    qint64 largestBusyUs = 0;
    qint64 lastCpuUs = threadCpuUs();
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 gap = sinceTick.restart();
        largestGap = std::max(largestGap, gap);
        const qint64 cpu = threadCpuUs();
        largestBusyUs = std::max(largestBusyUs, cpu - lastCpuUs);
        lastCpuUs = cpu;
        if (gap > 20 && qEnvironmentVariableIsSet("KELORA_BENCH_TRACE"))
            qWarning("gap %lld ms", static_cast<long long>(gap));
        static long lastRss = 0;
        if (qEnvironmentVariableIsSet("KELORA_BENCH_TRACE")) {
            const long rss = rssKb();
            if (std::labs(rss - lastRss) > 8 * 1024) {
                qWarning("rss %.1f MiB", rss / 1024.0);
                lastRss = rss;
            }
        }
    });

    for (int run = 1; run <= 2; ++run) {
        largestGap = 0;
        largestBusyUs = 0;
        lastCpuUs = threadCpuUs();
        sinceTick.start();
        ticker.start();
        QElapsedTimer timer;
        timer.start();
        const auto result = kelora::waitFor(loadAndCacheData(client, id));
        const qint64 ms = timer.elapsed();
        ticker.stop();
        if (!result) {
            std::fprintf(stderr, "load failed: %s\n", qPrintable(result.error()));
            return 1;
        }
        std::printf(
            "run %d (%s): %lld ms from start to last write; largest UI-thread gap %lld ms, "
            "most UI-thread work between two ticks %.1f ms; peak RSS so far %.1f MiB, %.1f MiB after\n",
            run, result.value().changed ? "new catalogue" : "unchanged", static_cast<long long>(ms),
            static_cast<long long>(largestGap), largestBusyUs / 1000.0, peakRssKb() / 1024.0,
            rssKb() / 1024.0);
    }
    std::printf("peak RSS %.1f MiB (%.1f MiB before the loads)\n", peakRssKb() / 1024.0, idleKb / 1024.0);
    kelora::waitFor(session.logout());
    return 0;
}
