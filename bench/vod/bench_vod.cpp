// Times the Movies screen over a provider with many movies: from the provider's selection to the
// first page of tiles, and the longest stall of the UI thread while it loads.
// usage: bench_vod [MOVIES]   (works in a fresh temporary data directory)
#include "account/account_client.h"
#include "account/session_store.h"
#include "catalog/provider_data.h"
#include "catalog/records.h"
#include "catalog/stream_index.h"
#include "loader/main_data_model.h"
#include "platform/async.h"
#include "platform/settings.h"
#include "ui/vod/vod_screen_model.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

using namespace Qt::StringLiterals;
using namespace kelora;

namespace {
// Nothing random here: the number alone decides year and category. Movie 250 gets the year 1969
// and category 1, so 100000 movies spread evenly, 400 to a category.
QJsonArray movies(int n) {
    QJsonArray out;
    for (int i = 1; i <= n; ++i)
        out.append(catalog::toVodStream({{"name", u"Movie %1 (%2)"_s.arg(i).arg(1950 + i % 77)},
                                         {"stream_id", 100000 + i},
                                         {"stream_icon", u"http://img.example.test/vod/%1.jpg"_s.arg(i)},
                                         {"rating", "7.1"},
                                         {"category_id", QString::number(1 + i % 250)},
                                         {"container_extension", "mp4"}}));
    return out;
}

// The longest gap between ticks of a 1 ms timer on the UI thread.
class StallMeter : public QObject {
public:
    // The timer lives on the thread that creates the meter, so that thread's event loop is the one
    // being measured. A blocked loop delays the next tick, and the delay shows as a gap.
    StallMeter() {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_worst = std::max(m_worst, now - m_last);
            m_last = now;
        });
        m_timer.start(1);
        m_clock.start();
    }
    // Moves the last tick to now as well; otherwise the time before the reset would count into the
    // first gap after it.
    void reset() {
        m_worst = 0;
        m_last = m_clock.nsecsElapsed();
    }
    // A gap counts once the tick that ends it has arrived.
    double worstMs() const { return m_worst / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0, m_worst = 0;
};

// shown() sets the loading off, then the tile count is polled every millisecond, with the event
// loop free in between. After 60 s it gives up and returns the time anyway; the caller prints the
// tile count, so 0 tiles marks that case. The screen must stay alive until the task ends.
QCoro::Task<double> firstPage(VodScreenModel& screen) {
    QElapsedTimer clock;
    clock.start();
    screen.shown();
    while (screen.tiles()->count() == 0 && clock.elapsed() < 60000)
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    co_return clock.nsecsElapsed() / 1e6;
}

QCoro::Task<int> run(int count) {
    const QString id = u"bench-provider"_s;
    ProviderMeta meta;
    meta.id = id;
    meta.name = u"Bench"_s;
    meta.url = u"http://127.0.0.1:9/playlist.m3u"_s;
    meta.type = ProviderType::M3u;
    meta.vod_count = count;
    // The provider, its movies and their index are all stored before the data model syncs, so both
    // visits start from a complete catalogue.
    co_await catalog::putMeta(meta);
    const QJsonArray all = movies(count);
    co_await catalog::putCatalogFile(id, ContentType::Vod, u"v1"_s, u"2026-01-01T00:00:00.000Z"_s, {}, all);
    co_await catalog::writeStreamIndex(id, ContentType::Vod, all);

    // The client keeps a pointer to this store, so the store is declared first and destroyed last.
    SessionStore sessions;
    auto client = std::make_shared<AccountClient>(&sessions, u"http://127.0.0.1:9"_s); // no server
    MainDataModel data(client);
    co_await data.sync();
    Settings settings(qEnvironmentVariable("KELORA_DATA_DIR"));
    StallMeter stalls;
    // Each visit builds a new screen over the same data model and settings, so the warm one shows
    // what is gained from state kept outside the screen.
    for (const char* visit : {"cold", "warm"}) {
        VodScreenModel screen;
        screen.setDataModel(&data);
        screen.setSettings(&settings);
        // Leaves the building and wiring of the screen out of the stall figure.
        stalls.reset();
        const double ms = co_await firstPage(screen);
        std::printf("%s: first page of %d tiles after %.1f ms (goal <= 200 ms); longest UI stall %.1f ms\n",
                    visit, screen.tiles()->count(), ms, stalls.worstMs());
        // The meter is not reset here: the second stall figure covers the whole visit and is never
        // below the first.
        co_await screen.settled();
        std::printf("%s: settled with %d movies loaded; longest UI stall %.1f ms\n", visit,
                    screen.loadedCount(), stalls.worstMs());
    }
    co_return 0;
}
} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    // Has to precede run(), which reads this variable for the settings. The directory is removed
    // only when main returns, after the run is over.
    qputenv("KELORA_DATA_DIR", dir.path().toUtf8());
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    std::printf("%d movies in one provider\n", count);
    return kelora::waitFor(run(count));
}
