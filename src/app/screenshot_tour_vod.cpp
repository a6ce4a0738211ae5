// The screenshot tour's steps for the Movies and Series screens.
#include "screenshot_tour.h"

#include "downloads/client/download_client.h"
#include "host/demo_host.h"
#include "host/host_bridge.h"
#include "host/http_client.h"
#include "player/playback_state.h"
#include "ui/controls/settings_singleton.h"

#include <QCoroTimer>
#include <QQuickItem>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
// The first tile of a screen's row, once the row has one.
QQuickItem* firstTile(QQuickItem* tiles) {
    if (!tiles || tiles->property("count").toInt() == 0)
        return nullptr;
    QQuickItem* tile = nullptr;
    QMetaObject::invokeMethod(tiles, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, tile), Q_ARG(int, 0));
    return tile;
}

// The tile at `index` of a screen's row.
QQuickItem* tileAt(QQuickItem* tiles, int index) {
    if (!tiles || tiles->property("count").toInt() <= index)
        return nullptr;
    QQuickItem* tile = nullptr;
    QMetaObject::invokeMethod(tiles, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, tile), Q_ARG(int, index));
    return tile;
}

// The accordion header of the provider with this name, below `root`.
QQuickItem* header(QQuickItem* root, const QString& name) {
    if (!root)
        return nullptr;
    if (root->objectName().startsWith("accordionHeader:"_L1) && root->property("text").toString() == name)
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = header(child, name))
            return found;
    return nullptr;
}
// The screen model of a Movies or Series page.
QObject* screenModel(QQuickItem* page) {
    return page ? page->property("model").value<QObject*>() : nullptr;
}

// Takes the demo panel's API down or up again.
bool setDemoOutage(bool on) {
    const auto address = demo_host::address();
    if (!address)
        return false;
    HttpRequest request;
    request.url = u"http://%1/outage?on=%2"_s.arg(*address, on ? u"1"_s : u"0"_s);
    request.timeoutMs = 5000;
    return HttpClient::perform(request).ok;
}
} // namespace

// Movies part-way watched, as the playback of earlier evenings leaves them: the first tiles of
// the row, each stopped at another point.
QCoro::Task<bool> ScreenshotTour::seedContinueWatching() {
    QObject* movies = screenModel(item("page:movies"));
    Settings* settings = SettingsSingleton::create(nullptr, nullptr);
    if (!movies || !settings)
        co_return false;
    PlaybackStateStore playback(*settings);
    const QString playlistId = movies->property("selectedPlaylistId").toString();
    const double shares[] = {0.35, 0.7, 0.15};
    for (int i = 0; i < 3; ++i) {
        QQuickItem* tile = tileAt(item("vodTiles"), 2 + i);
        if (!tile)
            co_return false;
        const QString id = tile->objectName().section(u':', 1);
        playback.markPlaybackStarted({playlistId,
                                      ContentType::Vod,
                                      id,
                                      tile->property("title").toString(),
                                      tile->property("poster").toString(),
                                      {},
                                      {},
                                      {},
                                      {}});
        playback.savePlaybackPosition(playlistId, ContentType::Vod, id, 6000 * shares[i], 6000);
    }
    QMetaObject::invokeMethod(movies, "refreshHistory");
    co_return co_await untilShowing("vodContinue");
}

// The first of the first tiles whose panel info names a trailer: its detail view with every field.
QCoro::Task<bool> ScreenshotTour::movieDetailWithEveryField() {
    QObject* movies = screenModel(item("page:movies"));
    if (!movies)
        co_return false;
    for (int i = 0; i < 9; ++i) {
        QQuickItem* tile = tileAt(item("vodTiles"), i);
        if (!tile)
            co_return false;
        click(tile->objectName());
        if (!co_await untilShowing("vodDetail") ||
            !co_await until([movies] { return !movies->property("detailsLoading").toBool(); },
                            "the movie's info"))
            co_return false;
        if (movies->property("hasTrailer").toBool()) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(300)); // the poster and backdrop
            const bool shot = co_await shoot("46-movie-detail");
            press(Qt::Key_Escape);
            co_return shot;
        }
        press(Qt::Key_Escape);
        if (!co_await untilShowing("vodGrid"))
            co_return false;
    }
    std::fprintf(stderr, "screenshot tour: no movie with a trailer among the first tiles\n");
    co_return false;
}

// The demo panel's API goes down: the banner over the saved catalogue, then Retry once it is back.
QCoro::Task<bool> ScreenshotTour::unreachableProvider() {
    QObject* movies = screenModel(item("page:movies"));
    if (!movies || !setDemoOutage(true))
        co_return false;
    QMetaObject::invokeMethod(movies, "retryProvider");
    const bool shown =
        co_await untilShowing("vodProviderBanner") &&
        co_await until([movies] { return !movies->property("retrying").toBool(); }, "the failed refresh") &&
        co_await shoot("49-provider-unreachable");
    setDemoOutage(false);
    if (!shown)
        co_return false;
    click("providerBannerRetry");
    co_return co_await until([this] { return !item("vodProviderBanner"); }, "the provider back");
}

// The demo's Xtream panel holds the movies and series; its M3U list sorts first.
QCoro::Task<bool> ScreenshotTour::chooseDemoPanel() {
    const QString name = u"Kelora Demo TV"_s;
    if (!co_await until([this, name] { return header(item("vodSidebar"), name) != nullptr; },
                        "the demo panel"))
        co_return false;
    // A header click toggles its section: only choose the panel when its items are not showing yet.
    for (int waited = 0; waited < 3000 && !firstTile(item("vodTiles")); waited += 50)
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    if (!firstTile(item("vodTiles")))
        click(header(item("vodSidebar"), name)->objectName());
    co_return true;
}

QCoro::Task<bool> ScreenshotTour::vodSteps() {
    showPage(u"movies"_s, 2);
    if (!co_await untilShowing("page:movies") || !co_await chooseDemoPanel() ||
        !co_await until([this] { return firstTile(item("vodTiles")) != nullptr; }, "the movie tiles") ||
        !co_await shoot("40-movies-grid"))
        co_return false;

    if (!co_await seedContinueWatching() || !co_await shoot("47-movies-continue-watching") ||
        !co_await movieDetailWithEveryField())
        co_return false;

    click("vodSortButton");
    if (!co_await untilShowing("vodSortMenu") || !co_await shoot("41-movies-sort-menu"))
        co_return false;
    press(Qt::Key_Escape);
    if (!co_await until([this] { return !item("vodSortMenu"); }, "the closed sort menu"))
        co_return false;

    // A movie's detail view with its download running.
    click(firstTile(item("vodTiles"))->objectName());
    if (!co_await untilShowing("vodDetail") ||
        !co_await until([this] { return text("vodDownload") == "Download"_L1; }, "the download offer"))
        co_return false;
    click("vodDownload");
    // A small demo file may finish between two looks; the shot then shows the finished download.
    if (!co_await until(
            [this] {
                const QString label = text("vodDownload");
                return label.startsWith("Stop download"_L1) || label == "Delete download"_L1;
            },
            "the started download") ||
        !co_await shoot("42-movie-detail-downloading"))
        co_return false;
    // The demo sends downloads at a slow pace: the Downloads page catches this one running.
    showPage(u"downloads"_s, 2);
    if (!co_await untilShowing("page:downloads") ||
        !co_await until(
            [this] {
                return text("downloadStatus").startsWith("Downloading"_L1) &&
                       text("downloadStatus").contains("left"_L1);
            },
            "the running download") ||
        !co_await shoot("48-downloads-page"))
        co_return false;
    click("downloadCancel");
    if (!co_await until([this] { return !item("downloadCancel"); }, "the canceled download"))
        co_return false;
    showPage(u"movies"_s, 2);
    if (!co_await untilShowing("page:movies") ||
        !co_await until([this] { return firstTile(item("vodTiles")) != nullptr; }, "the movie tiles") ||
        !co_await unreachableProvider())
        co_return false;

    // A download that an earlier run of the app left behind mid-transfer, as the next start shows it.
    QQuickItem* second = tileAt(item("vodTiles"), 1);
    QObject* movies =
        item("page:movies") ? item("page:movies")->property("model").value<QObject*>() : nullptr;
    if (!second || !movies)
        co_return false;
    DownloadRecord left;
    left.itemId = second->objectName().section(u':', 1);
    left.playlistId = movies->property("selectedPlaylistId").toString();
    left.id = downloads::downloadKey({u"vod"_s, left.playlistId, left.itemId});
    left.type = u"vod"_s;
    left.title = second->property("title").toString();
    left.state = u"downloading"_s;
    left.bytesDownloaded = 35 * 1048576;
    left.bytesTotal = 100 * 1048576;
    if (!co_await DownloadClient(nullptr).putDownloadRecord(left))
        co_return false;
    showPage(u"epg"_s);
    if (!co_await until([this] { return !item("page:movies"); }, "the live TV page"))
        co_return false;
    showPage(u"movies"_s, 2);
    if (!co_await untilShowing("page:movies") ||
        !co_await until([this] { return tileAt(item("vodTiles"), 1) != nullptr; }, "the movie tiles"))
        co_return false;
    click(tileAt(item("vodTiles"), 1)->objectName());
    if (!co_await untilShowing("vodDetail") ||
        !co_await until([this] { return text("vodDownload").startsWith("Resume download"_L1); },
                        "the left download") ||
        !co_await shoot("45-movie-detail-left-download"))
        co_return false;
    click("vodCleanUp");
    if (!co_await until([this] { return !item("vodCleanUp"); }, "the cleaned-up download"))
        co_return false;
    press(Qt::Key_Escape);

    showPage(u"series"_s, 2);
    if (!co_await untilShowing("page:series") || !co_await chooseDemoPanel() ||
        !co_await until([this] { return firstTile(item("vodTiles")) != nullptr; }, "the series tiles") ||
        !co_await shoot("43-series-grid"))
        co_return false;
    click(firstTile(item("vodTiles"))->objectName());
    if (!co_await untilShowing("vodDetail") || !co_await untilShowing("vodEpisodes") ||
        !co_await shoot("44-series-detail"))
        co_return false;
    press(Qt::Key_Escape);
    press(Qt::Key_Escape);
    co_return co_await until([this] { return !item("page:series"); }, "the live TV page");
}

} // namespace kelora
