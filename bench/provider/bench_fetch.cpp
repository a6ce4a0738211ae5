// A big provider reply from the loopback fixture server as text, along the two paths the app has
// had: "bridge" (the fetch_url command, its JSON value copied out off the UI thread) and "typed"
// (native::fetchText). Each run measures one path, so that peak memory belongs to it alone.
// Usage: bench_fetch <dir> <file in dir> bridge|typed [rounds]
#include "fixture_server.h"
#include "host/host_bridge.h"
#include "host/native_fetch.h"
#include "platform/async.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using namespace kelora;

namespace {
long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QCoro::Task<Result<QString>> throughBridge(HostBridge* bridge, QString url) {
    const CommandResult result = co_await bridge->invoke(u"fetch_url"_s, {{"url", url}});
    if (!result)
        co_return Result<QString>::fail(result.error());
    auto unwrap = [value = result.value()] { return value.toString(); };
    co_return Result<QString>::ok(co_await offThread(std::move(unwrap)));
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_fetch <dir> <file> bridge|typed [rounds]\n");
        return 2;
    }
    const bool bridgePath = QByteArray(argv[3]) == "bridge";
    const int rounds = argc > 4 ? QByteArray(argv[4]).toInt() : 3;
    test::FixtureServer server(QString::fromLocal8Bit(argv[1]));
    if (!server.isRunning()) {
        std::fprintf(stderr, "fixture server did not start\n");
        return 1;
    }
    const QString url = server.url(u"/"_s + QString::fromLocal8Bit(argv[2]));
    HostBridge bridge;
    const long idleKb = peakRssKb();
    for (int round = 1; round <= rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const auto text =
            kelora::waitFor(bridgePath ? throughBridge(&bridge, url) : native::fetchText({url}));
        const qint64 ms = timer.elapsed();
        if (!text) {
            std::fprintf(stderr, "fetch failed: %s\n", qPrintable(text.error()));
            return 1;
        }
        std::printf("%s round %d: %lld ms, %lld characters, peak RSS %.1f MiB (idle %.1f MiB)\n", argv[3],
                    round, static_cast<long long>(ms), static_cast<long long>(text.value().size()),
                    peakRssKb() / 1024.0, idleKb / 1024.0);
    }
    return 0;
}
