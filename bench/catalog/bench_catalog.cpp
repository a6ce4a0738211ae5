// Times the catalogue store on big synthetic catalogues and prints the numbers with their goals.
// usage: bench_catalog [RUNS]   (works in a fresh temporary data directory)
#include "catalog/provider_data.h"
#include "catalog/records.h"
#include "catalog/stream_index.h"
#include "platform/async.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

using namespace kelora;

namespace {
// The pieces are joined into one string before the split, so each piece but the last must end in a
// space. Without it the words at a seam would fuse into one, such as "comedydocumentary".
const QStringList words = u"news sport movie kids music world cinema drama family action comedy "
                          "documentary nature science history travel food weather business "
                          "classic retro premium ultra life style auto"_s.split(QLatin1Char(' '));
const QStringList accented = {"Él",  "Ñu",       "Über",  "Çà",   "Østre",
                              "Zoë", "Ångström", "Ça va", "日本", "Россия"};
const QStringList suffixes = {"", " HD", " FHD", " 4K", " +1"};

// Builds names such as "Sport 12 HD". The index i keeps names distinct even when the word and the
// suffix repeat. Each call takes two or three draws from the caller's generator, so a change here
// shifts every later value of the catalogue.
QString nameFor(QRandomGenerator& rng, int i) {
    QString w = words.at(rng.bounded(int(words.size())));
    // w is a copy that detaches on this write, so the shared word list stays in lower case.
    w[0] = w[0].toUpper();
    // bounded(100) yields 0 to 99, so about 5 names in 100 start with a non-ASCII word.
    if (rng.bounded(100) < 5)
        w = accented.at(rng.bounded(int(accented.size()))) + QLatin1Char(' ') + w;
    return u"%1 %2%3"_s.arg(w).arg(i).arg(suffixes.at(rng.bounded(int(suffixes.size()))));
}

QJsonArray movies(int n) {
    // The fixed seed gives the same catalogue on every run, which keeps timings comparable between
    // runs.
    QRandomGenerator rng(3);
    QJsonArray out;
    for (int i = 1; i <= n; ++i) {
        // The fields are evaluated from top to bottom, and name, year, rating and category each
        // draw from rng, so reordering them changes the data. Years run from 1950 to 2026,
        // categories from "1" to "375", and about half the ratings are null.
        const QJsonObject raw{
            {"num", i},
            {"name", u"%1 (%2)"_s.arg(nameFor(rng, i)).arg(1950 + rng.bounded(77))},
            {"stream_type", "movie"},
            {"stream_id", 100000 + i},
            {"stream_icon", u"http://img.example.test/vod/%1.jpg"_s.arg(i)},
            {"rating", rng.bounded(2) ? QJsonValue("7.1") : QJsonValue()},
            {"added", QString::number(1600000000 + i)},
            {"is_adult", 0},
            {"category_id", QString::number(1 + rng.bounded(375))},
            {"container_extension", "mp4"},
        };
        out.append(catalog::toVodStream(raw));
    }
    return out;
}

QJsonArray channels(int n) {
    // A separate generator with its own seed, so a change to the movies leaves the channels as
    // they were.
    QRandomGenerator rng(4);
    QJsonArray out;
    for (int i = 1; i <= n; ++i) {
        const QJsonObject raw{
            {"num", i},
            {"name", nameFor(rng, i)},
            {"stream_type", "live"},
            {"stream_id", i},
            {"stream_icon", u"http://logos.example.test/%1.png"_s.arg(i)},
            {"epg_channel_id", u"ch%1.us"_s.arg(i)},
            {"added", QString::number(1600000000 + i)},
            {"is_adult", 0},
            {"category_id", QString::number(1 + rng.bounded(150))},
            {"tv_archive", rng.bounded(2)},
            {"tv_archive_duration", 7},
        };
        out.append(catalog::toLiveStream(raw));
    }
    return out;
}

double ms(qint64 ns) {
    // Dividing by a double keeps the fraction: 2500000 ns gives 2.5 ms.
    return ns / 1e6;
}

// Samples of one measurement in milliseconds. All three methods need at least one sample, as they
// read an element without checking for an empty vector.
struct Stats {
    std::vector<double> v;
    double median() const {
        // Sorts a copy, so v keeps the order in which the samples were taken.
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        // With an even count this is the upper of the two middle values: 20 samples give s[10],
        // the eleventh smallest.
        return s[s.size() / 2];
    }
    double min() const { return *std::min_element(v.begin(), v.end()); }
    double max() const { return *std::max_element(v.begin(), v.end()); }
};

template <typename Task> double timed(Task task) {
    QElapsedTimer t;
    t.start();
    kelora::waitFor(std::move(task));
    return ms(t.nsecsElapsed());
}

// Runs the task's event loop while a 1 ms timer records the longest gap between two turns of the
// loop; with no task, measures the same over `idleMs` as the machine's own noise.
template <typename Task> double largestGapWhile(Task task) {
    QElapsedTimer clock;
    clock.start();
    // Starts near zero, so the wait before the first tick counts as a gap too.
    qint64 last = clock.nsecsElapsed();
    qint64 largest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // Ticks at 1, 2 and 19 ms leave largest at 17 ms.
        const qint64 now = clock.nsecsElapsed();
        largest = std::max(largest, now - last);
        last = now;
    });
    tick.start();
    kelora::waitFor(std::move(task));
    return ms(largest);
}

QCoro::Task<> idle(int msecs) {
    // Suspends the coroutine instead of blocking the thread, so the event loop keeps turning and
    // the 1 ms timer can go on ticking during the wait.
    co_await QCoro::sleepFor(std::chrono::milliseconds(msecs));
}

QJsonArray withNewRatings(const QJsonArray& streams) {
    QJsonArray out;
    for (const QJsonValue& v : streams) {
        // toObject returns a separate object, so the input array keeps its ratings. Identifiers
        // and order stay the same, and only the rating differs from the input.
        QJsonObject o = v.toObject();
        o.insert("rating", "9.9");
        out.append(o);
    }
    return out;
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // atoi returns 0 for text that is no number, and max lifts that to 1, so the loops below give
    // each Stats at least one sample.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QTemporaryDir dir;
    // Set before the first catalogue call, so that the store works in the temporary directory,
    // which is removed when dir goes out of scope.
    qputenv("KELORA_DATA_DIR", dir.path().toUtf8());

    // The inputs are built once, up front, so that generating them is in none of the timings.
    const QJsonArray vod = movies(150000);
    const QJsonArray changed = withNewRatings(vod);
    const QJsonArray live = channels(30000);

    // A new provider's index, the same index again (every fetch rewrites it), and one where every
    // record changed.
    // Each write starts once the background checkpoint of the one before has settled.
    const auto settle = [] { kelora::waitFor(idle(1500)); };
    Stats fresh, unchanged, rewritten;
    for (int i = 0; i < runs; ++i) {
        // A new name on each pass makes every write create an index instead of replacing one.
        fresh.v.push_back(timed(catalog::writeStreamIndex(u"fresh%1"_s.arg(i), ContentType::Vod, vod)));
        settle();
    }
    for (int i = 0; i < runs; ++i) {
        // current is what "fresh0" already holds. At i = 0 that is vod, from the loop above, and
        // the second write leaves changed. At i = 1 changed is written again and then replaced by
        // vod, so the two cases keep alternating.
        const QJsonArray& current = i % 2 ? changed : vod;
        unchanged.v.push_back(timed(catalog::writeStreamIndex("fresh0", ContentType::Vod, current)));
        settle();
        rewritten.v.push_back(
            timed(catalog::writeStreamIndex("fresh0", ContentType::Vod, i % 2 ? vod : changed)));
        settle();
    }

    Stats pages;
    qsizetype pageSize = 0;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        const auto page =
            kelora::waitFor(catalog::getStreamPage("fresh1", ContentType::Vod, {100000, 240, {}, false}));
        pages.v.push_back(ms(t.nsecsElapsed()));
        // A size of -1 in the printed line means that the last read returned no page.
        pageSize = page ? page.value().streams.size() : -1;
    }

    // Stored once and outside the timer, so the loop below times only the reads of this list.
    kelora::waitFor(
        catalog::putCatalogFile("p1", ContentType::Live, "v", "2024-01-01T00:00:00.000Z", {}, live));
    Stats lists;
    qsizetype listSize = 0;
    for (int i = 0; i < runs * 2; ++i) {
        QElapsedTimer t;
        t.start();
        listSize = kelora::waitFor(catalog::getStreams("p1", ContentType::Live)).size();
        lists.v.push_back(ms(t.nsecsElapsed()));
    }

    Stats gaps, idleGaps;
    for (int i = 0; i < runs; ++i) {
        gaps.v.push_back(largestGapWhile(catalog::writeStreamIndex(u"ui%1"_s.arg(i), ContentType::Vod, vod)));
        // The idle measurement alternates with the writes, so both see much the same load on the
        // machine.
        idleGaps.v.push_back(largestGapWhile(idle(1000)));
    }

    std::printf("catalogue store: %lld movies, %lld live channels, %d runs\n",
                static_cast<long long>(vod.size()), static_cast<long long>(live.size()), runs);
    std::printf("index write, new provider        median %6.0f ms  min %6.0f ms   goal <= 1000 ms\n",
                fresh.median(), fresh.min());
    std::printf("index write, unchanged rewrite   median %6.0f ms  min %6.0f ms\n", unchanged.median(),
                unchanged.min());
    std::printf("index write, every record new    median %6.0f ms  min %6.0f ms\n", rewritten.median(),
                rewritten.min());
    std::printf(
        "page of 240 at offset 100000     median %6.1f ms  max %6.1f ms   goal <= 20 ms  (%lld items)\n",
        pages.median(), pages.max(), static_cast<long long>(pageSize));
    std::printf(
        "getStreams, live                 median %6.1f ms  max %6.1f ms   goal <= 100 ms (%lld items)\n",
        lists.median(), lists.max(), static_cast<long long>(listSize));
    // Prints the worst gap over all runs, not the median, since a single long stall is what
    // matters here.
    std::printf("UI thread, longest gap during index writes %5.1f ms (idle: %.1f ms)  goal <= 16 ms\n",
                gaps.max(), idleGaps.max());
    return 0;
}
