// The screenshot tour's steps for the Movies and Series screens.
#include "screenshot_tour.h"

#include "downloads/client/download_client.h"
#include "host/host_bridge.h"

#include <QCoroTimer>
#include <QQuickItem>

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
} // namespace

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
    click("vodDownload"); // stop it again
    press(Qt::Key_Escape);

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
