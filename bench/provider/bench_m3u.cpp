// Parses an M3U file the way the loader does and prints the time of parse + category count.
// usage: bench_m3u FILE [RUNS]
#include "provider/m3u.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QUrl>
#include <algorithm>
#include <cstdio>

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
    qint64 best = -1;
    qsizetype entries = 0, categories = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        const kelora::M3uParseResult result = kelora::parseM3u(bytes, base);
        const qint64 ns = timer.nsecsElapsed();
        entries = result.entries.size();
        categories = result.categories.size();
        best = best < 0 ? ns : std::min(best, ns);
    }
    std::printf("{\"bytes\":%lld,\"entries\":%lld,\"categories\":%lld,\"best_ms\":%.1f,\"runs\":%d}\n",
                static_cast<long long>(bytes.size()), static_cast<long long>(entries),
                static_cast<long long>(categories), best / 1e6, runs);
    return 0;
}
