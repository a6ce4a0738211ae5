// Times a whole search over three big providers, the way the Search screen runs it, and what the
// prepared names add to a catalogue write. Prints the numbers with their goals.
// usage: bench_search   (works in a fresh temporary data directory)
#include "catalog/db.h"
#include "catalog/provider_data.h"
#include "catalog/records.h"
#include "catalog/schema.h"
#include "catalog/search_names.h"
#include "platform/async.h"
#include "ui/search/search_engine.h"
#include "ui/search/search_results_model.h"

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
using namespace kelora::search;

namespace {
// The vocabulary of every generated name. Several of the queries in main are taken from it, so
// changing a word changes how many items they find.
const QStringList words = u"news sport movie kids music world cinema drama family action comedy "
                          "documentary nature science history travel food weather business "
                          "classic retro premium ultra life style auto"_s.split(QLatin1Char(' '));
// Names beyond plain ASCII, so that queries such as "über" and "россия" exercise case folding too.
const QStringList accented = {"Él",  "Ñu",       "Über",  "Çà",   "Østre",
                              "Zoë", "Ångström", "Ça va", "日本", "Россия"};
const QStringList suffixes = {"", " HD", " FHD", " 4K", " +1"};

// Builds names such as "World 12 HD" from a random word, the running number and a random suffix.
// The random draws come in a fixed order, so the same seed gives the same names on each run.
QString nameFor(QRandomGenerator& rng, int i) {
    QString w = words.at(rng.bounded(int(words.size())));
    w[0] = w[0].toUpper();
    // Values 0 to 4 out of 100: about one name in twenty gets an accented word in front.
    if (rng.bounded(100) < 5)
        w = accented.at(rng.bounded(int(accented.size()))) + QLatin1Char(' ') + w;
    return u"%1 %2%3"_s.arg(w).arg(i).arg(suffixes.at(rng.bounded(int(suffixes.size()))));
}

// Years run from 1950 to 2026, so the query "(1999)" meets about one movie in 77, some 1300 of
// 100000. The records go through the catalogue's own converter before they are stored.
QJsonArray movies(int n, int seed) {
    QRandomGenerator rng(seed);
    QJsonArray out;
    for (int i = 1; i <= n; ++i)
        out.append(
            catalog::toVodStream({{"name", u"%1 (%2)"_s.arg(nameFor(rng, i)).arg(1950 + rng.bounded(77))},
                                  {"stream_type", "movie"},
                                  {"stream_id", 100000 + i},
                                  {"stream_icon", u"http://img.example.test/vod/%1.jpg"_s.arg(i)},
                                  {"rating", "7.1"},
                                  {"added", QString::number(1600000000 + i)},
                                  {"category_id", QString::number(1 + rng.bounded(375))},
                                  {"container_extension", "mp4"}}));
    return out;
}

QJsonArray series(int n, int seed) {
    QRandomGenerator rng(seed);
    QJsonArray out;
    for (int i = 1; i <= n; ++i)
        out.append(catalog::toSeries({{"name", nameFor(rng, i)},
                                      {"series_id", 5000 + i},
                                      {"cover", u"http://img.example.test/series/%1.jpg"_s.arg(i)},
                                      {"plot", "A family drama across three generations."},
                                      {"category_id", QString::number(1 + rng.bounded(120))}}));
    return out;
}

// The guide ids "ch1.us" to "chN.us" follow the running number, and guide() draws from the same
// pattern to tie its entries to these channels.
QJsonArray channels(int n, int seed) {
    QRandomGenerator rng(seed);
    QJsonArray out;
    for (int i = 1; i <= n; ++i)
        out.append(catalog::toLiveStream({{"name", nameFor(rng, i)},
                                          {"stream_type", "live"},
                                          {"stream_id", i},
                                          {"stream_icon", u"http://logos.example.test/%1.png"_s.arg(i)},
                                          {"epg_channel_id", u"ch%1.us"_s.arg(i)},
                                          {"category_id", QString::number(1 + rng.bounded(150))}}));
    return out;
}

// Spreads the entries over 48 half-hour slots starting now: entry 50 falls in slot 2 and runs from
// now + 3600 s to now + 5400 s. The channelCount has to match the number of generated channels, or
// entries would name channels that do not exist.
QJsonArray guide(int n, int channelCount, int seed) {
    QRandomGenerator rng(seed);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QJsonArray out;
    for (int i = 0; i < n; ++i) {
        QJsonObject p{{"channel_id", u"ch%1.us"_s.arg(1 + rng.bounded(channelCount))},
                      {"start", now + 1800 * (i % 48)},
                      {"stop", now + 1800 * (i % 48 + 1)},
                      {"title", nameFor(rng, i)}};
        // Zero in one draw of three, so about two thirds of the entries carry a description as
        // well as a title.
        if (rng.bounded(3))
            p.insert("description", u"Today on %1: the latest from the world of %2."_s.arg(
                                        nameFor(rng, i), words.at(rng.bounded(int(words.size())))));
        out.append(p);
    }
    return out;
}

double ms(qint64 ns) {
    return ns / 1e6;
}

// Takes a copy because it sorts. The list must not be empty. For an even count it gives the upper
// of the two middle values: of 20 times, the 11th smallest.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One search as the screen runs it: every provider at once, results in when the last is done.
struct Run {
    // ok turns false as soon as one provider fails; the items of the others still count.
    double ms = 0;
    qsizetype items = 0;
    bool ok = true;
};

// A QCoro task starts when it is created, so the first loop sets every provider going before the
// second awaits any of them. The parameters are taken by value because the coroutine can outlive
// the call's arguments.
QCoro::Task<Run> searchAll(QList<ProviderInput> providers, QString query, SearchResultsModel* model) {
    QElapsedTimer t;
    t.start();
    const QByteArray needle = catalog::searchNeedle(query);
    std::vector<QCoro::Task<ProviderOutcome>> tasks;
    for (const ProviderInput& p : providers)
        tasks.push_back(searchProvider(p, needle, {true, true, true, true}));
    SearchResults results;
    Run run;
    for (auto& task : tasks) {
        ProviderOutcome outcome = co_await std::move(task);
        run.ok = run.ok && outcome.ok;
        // A section without a group is skipped. Tasks are awaited in provider order, so the groups
        // within a section keep that order no matter which search finishes first.
        for (int s = 0; s < sectionCount; ++s)
            if (outcome.groups[size_t(s)]) {
                // Counted before the group is moved away on the next line.
                run.items += qsizetype(outcome.groups[size_t(s)]->items.size());
                results[size_t(s)].push_back(std::move(*outcome.groups[size_t(s)]));
            }
    }
    // Filling the model happens before the clock is read, so its cost is part of the search time.
    model->setResults(std::move(results));
    run.ms = ms(t.nsecsElapsed());
    co_return run;
}

// Records the longest gap between two turns of the event loop while `task` runs.
template <typename T> T watchingLoop(QCoro::Task<T> task, double* largestGap) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 largest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    // A tick at 3 ms followed by one at 19 ms makes a gap of 16 ms. The lambda's references stay
    // valid because the timer is a local that dies with them.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        largest = std::max(largest, now - last);
        last = now;
    });
    tick.start();
    // The ticks need a turning event loop, which is why the task is waited for here and not
    // awaited.
    T result = kelora::waitFor(std::move(task));
    *largestGap = std::max(*largestGap, ms(largest));
    return result;
}

// A load that does nothing, to show how large the gaps are on a quiet loop. It returns a value
// only because watchingLoop needs a result to pass on.
QCoro::Task<bool> idle(int msecs) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(msecs));
    co_return true;
}

// The first column of the first row; 0 when there is no row, -1 when the database call fails.
qint64 sqlNumber(const char* query) {
    const auto r = catalog::store::attempt(catalog::store::databasePath(), [&](catalog::db::Connection& c) {
        catalog::db::Statement s(c, query);
        return s.next() ? s.integer(0) : qint64(0);
    });
    return r ? r.value() : -1;
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // Set before the first catalogue call, so that the database is created in the temporary
    // directory.
    qputenv("KELORA_DATA_DIR", dir.path().toUtf8());

    QList<ProviderInput> providers;
    std::vector<double> writeWith, namesOnly;
    for (int p = 0; p < 3; ++p) {
        const QString id = u"provider%1"_s.arg(p);
        // The lists are generated before the clock starts, and each provider gets its own seed, so
        // their contents differ.
        const QJsonArray vod = movies(100000, 10 + p);
        const QJsonArray shows = series(20000, 20 + p);
        QElapsedTimer t;
        t.start();
        kelora::waitFor(catalog::putCatalogFile(id, ContentType::Vod, "v", "t", {}, vod));
        writeWith.push_back(ms(t.nsecsElapsed()));
        // Written after the movie time has been taken: series count in the searches but not in the
        // write figures.
        kelora::waitFor(catalog::putCatalogFile(id, ContentType::Series, "v", "t", {}, shows));
        // The prepared names' own share of the write: built and stored alone.
        t.restart();
        const auto alone =
            catalog::store::attempt(catalog::store::databasePath(), [&](catalog::db::Connection& c) {
                // The commit lies inside the timed span, so the figure includes storing the names
                // as well as building them.
                catalog::db::Transaction tx(c, catalog::db::Transaction::Kind::Write);
                catalog::store::writeSearchNames(c, id, ContentType::Vod, vod);
                tx.commit();
            });
        namesOnly.push_back(ms(t.nsecsElapsed()));
        if (!alone)
            std::printf("names write failed: %s\n", qPrintable(alone.error()));
        // Live channels and the guide are handed over in memory, whereas movies and series were
        // written to the database above.
        providers.append({id, u"Provider %1"_s.arg(p), channels(30000, 30 + p), guide(33334, 30000, 40 + p)});
    }

    // A mix of very broad queries (one letter), narrow ones (a word with a number) and two, "zzzz"
    // and "xyzzy", that match none of the generated names.
    const QStringList queries = {"a",  "e",  "news",   "sport 1", "hd",          "world 12", "q",
                                 "ñu", "4k", "comedy", "(1999)",  "россия",      "kids 5",   "the",
                                 "ul", "9",  "zzzz",   "xyzzy",   "documentary", "über"};
    SearchResultsModel model;
    double gap = 0;
    // The first search is kept out of the median because it also pays for one-time preparation.
    // Its gap is saved and the counter cleared, so the later figure covers the listed queries
    // alone.
    const Run cold = watchingLoop(searchAll(providers, u"news"_s, &model), &gap);
    const double coldGap = gap;
    gap = 0;
    std::vector<double> times;
    std::printf("query            items    ms\n");
    for (const QString& q : queries) {
        const Run run = watchingLoop(searchAll(providers, q, &model), &gap);
        times.push_back(run.ms);
        std::printf("%-14s %7lld %6.1f%s\n", qPrintable(q), static_cast<long long>(run.items), run.ms,
                    run.ok ? "" : "  FAILED");
    }
    double idleGap = 0;
    for (int i = 0; i < 3; ++i)
        (void)watchingLoop(idle(1000), &idleGap);
    const qint64 namesBytes = sqlNumber("SELECT sum(length(folded) + length(fields)) FROM search_names");
    // SQLite's length() counts characters for text; the cast to BLOB makes it count bytes.
    const qint64 fileBytes = sqlNumber("SELECT sum(length(CAST(streams AS BLOB))) FROM files");

    // These totals are fixed text and have to follow the sizes passed above: 3 x 30000 channels, 3
    // x 100000 movies, 3 x 20000 series and 3 x 33334 guide entries.
    std::printf("\nsearch: 3 providers, 90000 channels, 300000 movies, 60000 series, 100002 guide entries\n");
    std::printf("first search (folds the live lists, loads the names)  %6.1f ms, UI gap %.1f ms\n", cold.ms,
                coldGap);
    std::printf("search, median of %lld queries  %6.1f ms  max %6.1f ms   goal <= 50 ms\n",
                static_cast<long long>(times.size()), median(times),
                *std::max_element(times.begin(), times.end()));
    std::printf("UI thread, longest gap during searches  %5.1f ms (idle: %.1f ms)  goal <= 16 ms\n", gap,
                idleGap);
    std::printf("catalogue write of 100000 movies with prepared names  median %6.0f ms\n", median(writeWith));
    std::printf("  of which the prepared names                         median %6.0f ms\n", median(namesOnly));
    std::printf("prepared names on disk %.1f MB beside %.1f MB of whole-catalogue records\n",
                namesBytes / 1048576.0, fileBytes / 1048576.0);
    return 0;
}
