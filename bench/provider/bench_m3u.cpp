// Times the M3U parser on a playlist file: the full parse (entries with their texts and resolved
// URLs, categories in locale order) and the probe's scan (channel and category counts only).
// Each is the best of RUNS runs. usage: bench_m3u FILE [RUNS]
#include "provider/m3u.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QUrl>
#include <algorithm>
#include <cstdio>

namespace {
template <typename F> double bestMs(int runs, F fn) {
    qint64 best = -1;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        fn();
        const qint64 ns = timer.nsecsElapsed();
        best = best < 0 ? ns : std::min(best, ns);
    }
    return best / 1e6;
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_m3u FILE [RUNS]\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray bytes = file.readAll();
    const QString base = QUrl::fromLocalFile(file.fileName()).toString();
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    qsizetype entries = 0, categories = 0;
    const double parseMs = bestMs(runs, [&] {
        const kelora::M3uParseResult result = kelora::parseM3u(bytes, base);
        entries = result.entries.size();
        categories = result.categories.size();
    });
    int probed = 0;
    const double probeMs = bestMs(runs, [&] { probed = kelora::m3uCount(bytes).channels; });
    std::printf("{\"bytes\":%lld,\"entries\":%lld,\"categories\":%lld,\"best_ms\":%.1f,\"probe_ms\":%.1f,"
                "\"probe_entries\":%d,\"runs\":%d}\n",
                static_cast<long long>(bytes.size()), static_cast<long long>(entries),
                static_cast<long long>(categories), parseMs, probeMs, probed, runs);
    return 0;
}
