// A gzip guide from the loopback fixture server through loadGuide into the catalogue (the next
// 24 hours and the days store): time from start to the last write and peak memory; then the guide
// grid's day switch over one category holding every channel, until its rows have the day's
// programmes. With a provider channel count, the provider lists that many of the guide's channels
// (spread over it), as a multi-country guide serves a provider that uses a part of it.
// Usage: bench_guide <dir with guide.xml.gz or guide.xml> <channels> [<provider channels>]
#include "catalog/provider_data.h"
#include "fixture_server.h"
#include "loader/guide_loader.h"
#include "platform/async.h"
#include "test_env.h"
#include "ui/live/live_screen_model.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

using namespace kelora;

namespace {
// CPU seconds of the whole process (all threads).
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_guide <fixture dir> <channels>\n");
        return 2;
    }
    const int channels = QByteArray(argv[2]).toInt();
    const int listed = argc > 3 ? std::clamp(QByteArray(argv[3]).toInt(), 1, channels) : channels;
    const int stride = channels / listed;
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const QString guideName = QFile::exists(dir + u"/guide.xml.gz"_s) ? u"/guide.xml.gz"_s : u"/guide.xml"_s;
    test::TempDataDir data;
    test::FixtureServer server(dir);
    if (!server.isRunning()) {
        std::fprintf(stderr, "fixture server did not start\n");
        return 1;
    }
    ProviderRecord provider;
    provider.id = u"bench"_s;
    provider.name = u"Bench"_s;
    provider.type = ProviderType::M3u;
    provider.url = server.url(u"/list.m3u"_s);
    provider.epg_url = server.url(guideName);
    // The provider's channels (the guide is read for these alone), as a catalogue download left them.
    QJsonArray streams;
    for (int k = 0; k < listed; ++k) {
        const int c = 1 + k * stride;
        streams.append(QJsonObject{{"stream_id", c},
                                   {"name", u"Channel %1"_s.arg(c, 5, 10, QLatin1Char('0'))},
                                   {"category_id", "all"},
                                   {"epg_channel_id", u"ch%1.us"_s.arg(c)}});
    }
    if (listed < channels)
        kelora::waitFor(catalog::putCatalogFile(
            provider.id, ContentType::Live, u"1"_s, QString(),
            QJsonArray{QJsonObject{{"category_id", "all"}, {"category_name", "All"}}}, streams));
    const long idleKb = peakRssKb();

    for (int run = 1; run <= 2; ++run) {
        QElapsedTimer timer;
        timer.start();
        const double cpu = cpuSeconds();
        const auto guide = kelora::waitFor(loadGuide(provider, true));
        const qint64 ms = timer.elapsed();
        std::printf("run %d: %.2f s of CPU\n", run, cpuSeconds() - cpu);
        if (!guide) {
            std::fprintf(stderr, "loadGuide failed: %s\n", qPrintable(guide.error()));
            return 1;
        }
        std::printf(
            "run %d: load and index %lld ms, next 24 h %lld programmes, peak RSS %ld MB (idle %ld MB)\n", run,
            static_cast<long long>(ms), static_cast<long long>(guide.value().size()), peakRssKb() / 1024,
            idleKb / 1024);
    }

    // The grid over one category of every channel, moved day by day.
    LiveData live;
    live.playlists = {{u"bench"_s, u"Bench"_s, {}}};
    ProviderLiveData entry;
    entry.categories = {QJsonObject{{"category_id", "all"}, {"category_name", "All"}}};
    entry.streams = streams;
    live.byPlaylist.insert(u"bench"_s, entry);
    LiveScreenModel model;
    model.setData(live);
    model.setPlaylistId(u"bench"_s);
    model.setCategoryId(u"all"_s);
    QList<qint64> switches;
    for (int day : {1, 2, 3, 4, 5, 6, 1}) {
        QEventLoop loop;
        QObject::connect(&model, &LiveScreenModel::dayLoaded, &loop, &QEventLoop::quit);
        QElapsedTimer timer;
        timer.start();
        model.setDayOffset(day);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        switches << timer.elapsed();
        // What a drawn row asks for: its blocks.
        qsizetype blocks = 0;
        for (int row = 0; row < 30; ++row)
            blocks += model.rows()->index(row, 0).data(GuideRowsModel::BlocksRole).toList().size();
        if (blocks == 0) {
            std::fprintf(stderr, "day %d has no programmes\n", day);
            return 1;
        }
    }
    std::sort(switches.begin(), switches.end());
    std::printf(
        "day switch over %d channels: median %lld ms, worst %lld ms (%lld switches); peak RSS %ld MB\n",
        listed, static_cast<long long>(switches.at(switches.size() / 2)),
        static_cast<long long>(switches.last()), static_cast<long long>(switches.size()), peakRssKb() / 1024);
    return 0;
}
