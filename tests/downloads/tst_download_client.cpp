/*
 * Checks the client's side of downloads, first through free functions that judge URLs, probes and
 * records and produce the texts shown for them, then through DownloadClient with its record store
 * and the host's catalogue. Tests start from a fresh data directory, write records or a catalogue
 * into it, and read back what the client lists; waitFor turns each asynchronous call into a plain
 * result. A client built with a null bridge behaves as outside the host and still keeps local
 * records. The merge test instead needs a bridge whose commands are registered before the client
 * lists.
 */
#include "downloads/client/download_client.h"
#include "downloads/download_manager.h"
#include "fixture_server.h"
#include "host/host_bridge.h"
#include "platform/app_paths.h"
#include "platform/async.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace kelora;

namespace {
// A film record with fixed identity and title; the optional sizes let a test express an unknown
// total. Tests that store several records give each its own id and updatedAt.
DownloadRecord record(const QString& state, std::optional<qint64> done, std::optional<qint64> total) {
    DownloadRecord r;
    r.id = u"vod:p1:12"_s;
    r.type = u"vod"_s;
    r.playlistId = u"p1"_s;
    r.itemId = u"12"_s;
    r.title = u"Alpha"_s;
    r.state = state;
    r.bytesDownloaded = done;
    r.bytesTotal = total;
    return r;
}

// The title differs from those of the local records, so a title in a merged list tells which side
// won. Tests remove playlistId to get an entry without a provider.
QJsonObject hostEntry(const QString& id, const QString& state, qint64 updatedAt) {
    return {{"id", id},
            {"url", "http://media.test/a.mp4"},
            {"remoteUrl", "http://media.test/a.mp4"},
            {"fileName", "a"},
            {"type", "vod"},
            {"playlistId", "p1"},
            {"itemId", "12"},
            {"episodeId", QJsonValue()},
            {"title", "Host title"},
            {"state", state},
            {"bytesDownloaded", 10},
            {"bytesTotal", 100},
            {"updatedAt", updatedAt}};
}

// Entries are keyed by id. The directory is made first because QFile creates none, and the file is
// closed on return, so the catalogue is complete on disk before a test lists it.
void writeCatalog(const QJsonObject& entries) {
    QDir().mkpath(AppPaths::downloadsDir());
    QFile f(AppPaths::downloadsDir() + u"/catalog.json"_s);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(entries).toJson());
}
} // namespace

class TestDownloadClient : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempDataDir> m_data;

private slots:
    // Replaced before every test function and data row; records left from an earlier one would
    // upset the list sizes asserted below.
    void init() { m_data = std::make_unique<test::TempDataDir>(); }

    // The file extension at the end of the path decides, without regard to case, query or
    // fragment, but a playlist mark anywhere in the URL refuses it.
    void downloadableUrls_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("downloadable");
        QTest::newRow("mp4 with query") << "http://h/movie/u/p/1.mp4?token=x" << true;
        QTest::newRow("upper-case MKV") << "http://h/a.MKV" << true;
        QTest::newRow("fragment") << "http://h/a.webm#t=3" << true;
        // The path ends in .mp4, yet the m3u8 in the query is enough to refuse it.
        QTest::newRow("hls in query") << "http://h/a.mp4?src=b.m3u8" << false;
        QTest::newRow("mpegurl") << "http://h/play?type=mpegurl&f=a.mp4" << false;
        QTest::newRow("ts is not a file download") << "http://h/a.ts" << false;
        // The extension has to end the path; merely containing .mp4 isn't enough.
        QTest::newRow("mp4 inside the path only") << "http://h/a.mp4x" << false;
        // Accepted here although validateDownloadUrl refuses relative URLs: this function looks at
        // the kind of file, not at the host.
        QTest::newRow("relative") << "/movies/a.mov" << true;
        QTest::newRow("empty") << "" << false;
    }
    void downloadableUrls() {
        QFETCH(QString, url);
        QFETCH(bool, downloadable);
        QCOMPARE(downloads::isDownloadableFileUrl(url), downloadable);
    }

    // One probe is changed step by step while supported stays true, so each refusal comes from the
    // content type or the length and not from that flag.
    void probeRules() {
        DownloadProbeResult p;
        p.supported = true;
        p.contentLength = 100;
        p.contentType = u"video/mp4"_s;
        QVERIFY(downloads::isProbeDownloadable(p));
        p.contentType = u"application/x-mpegURL"_s;
        QVERIFY(!downloads::isProbeDownloadable(p));
        // Cleared so that the playlist type can't be what refuses the zero length.
        p.contentType.reset();
        p.contentLength = 0;
        QVERIFY(!downloads::isProbeDownloadable(p));
        p.contentLength.reset();
        QVERIFY(!downloads::isProbeDownloadable(p));
    }

    // Outside the host nothing is sent and the reasons say why.
    void probeOutsideTheHost() {
        DownloadClient client(nullptr);
        const auto mkv = kelora::waitFor(client.probeForDownload(u"http://h/a.mkv"_s));
        QVERIFY(mkv.isOk());
        QCOMPARE(mkv.value().reason.value_or(QString()), u"Downloads require the TV app"_s);
        // A playlist is refused for what it is, even where the missing host would be reason
        // enough.
        const auto hls = kelora::waitFor(client.probeForDownload(u"http://h/live.m3u8"_s));
        QCOMPARE(hls.value().reason.value_or(QString()), u"Streaming playlists are not downloadable"_s);
        // Without a host, starting yields an ok result with no value and listing yields an empty
        // list; neither is an error.
        QVERIFY(!kelora::waitFor(client.startHostDownload({})).value().has_value());
        QVERIFY(kelora::waitFor(client.listHostDownloads()).value().isEmpty());
    }

    void statusTexts_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total"); // 0: unknown
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("badge"); // empty: none
        // Typed as qint64 so that the products match the column: Qt Test demands the exact column
        // type in a cell, hence also the qint64(...) casts below.
        const qint64 MiB = 1048576;
        // 150 of 100 MiB would be 150%, and the text stops at 100.
        QTest::newRow("overshoot caps at 100")
            << "downloading" << 150 * MiB << 100 * MiB << "Downloading 100%"
            << "Downloading 100%";
        QTest::newRow("unknown total") << "downloading" << 5 * MiB << qint64(0) << "Downloading"
                                       << "Downloading";
        // The status and the badge differ here: the status names the cancellation, while the badge
        // just says the file is incomplete.
        QTest::newRow("canceled at 42") << "canceled" << qint64(42) << qint64(100) << "Canceled 42%"
                                        << "Incomplete 42%";
        // 1 of 3 is 33.3%, shown as 33.
        QTest::newRow("error") << "error" << qint64(1) << qint64(3) << "Incomplete 33%"
                               << "Incomplete 33%";
        // A finished download has no badge at all; the empty string stands for the missing value.
        QTest::newRow("ready") << "ready" << qint64(100) << qint64(100) << "Downloaded"
                               << "";
    }
    void statusTexts() {
        QFETCH(QString, state);
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QFETCH(QString, status);
        QFETCH(QString, badge);
        const DownloadRecord r = record(state, done, total ? std::optional<qint64>(total) : std::nullopt);
        QCOMPARE(downloads::downloadStatusText(r), status);
        QCOMPARE(downloads::tileDownloadBadge(&r).value_or(QString()), badge);
        // The label opens with the cancel action just for the "downloading" state, and the status
        // text always ends it.
        QCOMPARE(downloads::downloadItemLabel(r),
                 (state == "downloading"_L1 ? u"Cancel download Alpha "_s : u"Downloaded item Alpha "_s) +
                     status);
    }

    void offlinePlayback() {
        // This record has a local path but no URI, so the path itself is the source to play. The
        // next one has both, and its URI is played.
        DownloadRecord mkv = record(u"ready"_s, 1, 1);
        mkv.localPath = u"/data/downloads/vod_p1_12-Alpha.MKV"_s;
        QCOMPARE(downloads::playableSource(u"http://remote"_s, &mkv), *mkv.localPath);

        DownloadRecord mp4 = mkv;
        mp4.localPath = u"/data/downloads/vod_p1_12-Alpha.mp4"_s;
        mp4.localUri = u"file:///data/downloads/vod_p1_12-Alpha.mp4"_s;
        QCOMPARE(downloads::playableSource(u"http://remote"_s, &mp4), *mp4.localUri);

        // The path and URI stay set, so it is the state alone that sends playback to the remote
        // URL. A null record gives the remote URL too.
        mp4.state = u"canceled"_s;
        QVERIFY(!downloads::isOfflinePlayable(&mp4));
        QCOMPARE(downloads::playableSource(u"http://remote"_s, &mp4), u"http://remote"_s);
        QCOMPARE(downloads::playableSource(u"http://remote"_s, nullptr), u"http://remote"_s);
    }

    void hostEntries() {
        QJsonObject noProvider = hostEntry(u"x"_s, u"ready"_s, 5);
        noProvider.remove("playlistId");
        QVERIFY(!downloads::recordFromHostEntry(noProvider, 1));

        // Leaves out title, remoteUrl, state and updatedAt to show what fills them: the file name,
        // the url, "error" and the time passed in, here 99. A null etag reads as no value.
        QJsonObject bare{{"id", "vod:p1:7"},     {"url", "http://h/a.mp4"}, {"fileName", "vod_p1_7-a.mp4"},
                         {"type", "vod"},        {"playlistId", "p1"},      {"itemId", "7"},
                         {"etag", QJsonValue()}, {"acceptsRanges", true}};
        const auto r = downloads::recordFromHostEntry(bare, 99);
        QVERIFY(r);
        QCOMPARE(r->title, u"vod_p1_7-a.mp4"_s);
        QCOMPARE(r->remoteUrl, u"http://h/a.mp4"_s);
        QCOMPARE(r->state, u"error"_s);
        QCOMPARE(r->supportsResume, std::optional<bool>(true));
        QVERIFY(!r->etag);
        QCOMPARE(r->updatedAt, 99);

        DownloadRecord start = record(u"downloading"_s, 0, 100);
        start.etag = u"\"v1\""_s;
        // Values in the result replace those of the record, a null leaves them alone, and
        // updatedAt becomes the time passed in, 7.
        const DownloadRecord merged = downloads::mergeDownloadResult(
            start,
            {{"state", "ready"}, {"localPath", "/d/a.mp4"}, {"bytesDownloaded", 100}, {"etag", QJsonValue()}},
            7);
        QCOMPARE(merged.state, u"ready"_s);
        QCOMPARE(merged.localPath.value_or(QString()), u"/d/a.mp4"_s);
        QCOMPARE(merged.etag, start.etag); // a null keeps the record's value
        QCOMPARE(merged.updatedAt, 7);
        // An unknown state is ignored and the record keeps its own.
        QCOMPARE(downloads::mergeDownloadResult(start, {{"state", "whatever"}}, 7).state, u"downloading"_s);
    }

    // The record store and the merge with the host's catalogue: newest first, host wins a tie,
    // entries without a provider never listed.
    void listMergesHostCatalogue() {
        HostBridge bridge;
        DownloadManager::registerCommands(bridge);
        DownloadClient client(&bridge);

        // The three local records cover the cases of the merge: same time as the host (2000 and
        // 2000), newer than the host (5000 against 4000), and unknown to the host.
        DownloadRecord tie = record(u"downloading"_s, 1, 100);
        tie.id = u"vod:p1:1"_s;
        tie.title = u"Local title"_s;
        tie.updatedAt = 2000;
        DownloadRecord newer = record(u"downloading"_s, 1, 100);
        newer.id = u"vod:p1:2"_s;
        newer.title = u"Local newer"_s;
        newer.updatedAt = 5000;
        DownloadRecord onlyLocal = record(u"canceled"_s, 1, 100);
        onlyLocal.id = u"vod:p1:3"_s;
        onlyLocal.updatedAt = 1000;
        for (const DownloadRecord& r : {tie, newer, onlyLocal})
            QVERIFY(kelora::waitFor(client.putDownloadRecord(r)).isOk());

        // With 9000 it would head the list if it were let in, so a missing provider check shows at
        // once.
        QJsonObject orphan = hostEntry(u"vod:p1:4"_s, u"ready"_s, 9000);
        orphan.remove("playlistId");
        writeCatalog({{"vod:p1:1", hostEntry(u"vod:p1:1"_s, u"ready"_s, 2000)},
                      {"vod:p1:2", hostEntry(u"vod:p1:2"_s, u"canceled"_s, 4000)},
                      {"vod:p1:4", orphan}});

        const auto list = kelora::waitFor(client.listDownloads());
        QVERIFY2(list.isOk(), qPrintable(list.error()));
        QStringList order, titles;
        for (const DownloadRecord& r : list.value()) {
            order << r.id;
            titles << r.title;
        }
        // Sorted by the winning times 5000, 2000 and 1000. The second title is the host's because
        // a tie goes to the host, and the third is the default of record().
        QCOMPARE(order, (QStringList{"vod:p1:2", "vod:p1:1", "vod:p1:3"}));
        QCOMPARE(titles, (QStringList{"Local newer", "Host title", "Alpha"}));

        // Host records merged into the list are not written back.
        const auto stored = kelora::waitFor(client.store().all());
        // Listing must leave the store as it was, so the host's title may appear in the list above
        // but not here.
        for (const DownloadRecord& r : stored.value())
            QVERIFY(r.title != u"Host title"_s);

        QVERIFY(kelora::waitFor(client.deleteDownloadRecord(u"vod:p1:3"_s)).isOk());
        QCOMPARE(kelora::waitFor(client.store().all()).value().size(), 2);
    }

    // A "downloading" record that no start of this run owns was left by a run that ended
    // mid-transfer: it is listed as interrupted and reads as incomplete, not as running.
    void leftDownloadIsInterrupted() {
        DownloadClient client(nullptr);
        DownloadRecord left = record(u"downloading"_s, 50, 100);
        left.id = u"vod:p1:9"_s;
        QVERIFY(kelora::waitFor(client.putDownloadRecord(left)).isOk());
        // Lists anew on each call, because whether a record is interrupted depends on the claims
        // held at that moment. If the id is missing, a default record comes back and the checks
        // that follow fail.
        auto listed = [&] {
            for (const DownloadRecord& r : kelora::waitFor(client.listDownloads()).value())
                if (r.id == left.id)
                    return r;
            return DownloadRecord();
        };
        {
            // Marks the id as owned by this run for as long as the variable lives. It needs a
            // name, since a temporary would be gone before the listing; after the closing brace
            // the same stored record lists as interrupted.
            const DownloadClient::TransferClaim running(left.id);
            const DownloadRecord r = listed();
            QVERIFY(!r.interrupted);
            QCOMPARE(downloads::tileDownloadBadge(&r), std::optional<QString>(u"Downloading 50%"_s));
        }
        const DownloadRecord r = listed();
        QVERIFY(r.interrupted);
        QCOMPARE(r.state, u"downloading"_s); // stored as it was
        QCOMPARE(downloads::downloadStatusText(r), u"Incomplete 50%"_s);
        QCOMPARE(downloads::tileDownloadBadge(&r), std::optional<QString>(u"Incomplete 50%"_s));
        QCOMPARE(downloads::downloadItemLabel(r), u"Downloaded item Alpha Incomplete 50%"_s);
        // An interrupted record no longer counts as running but still counts as active or ready,
        // so code choosing between the two checks gets different answers.
        QVERIFY(!downloads::isRunning(r) && downloads::isActiveOrReady(r));
        QVERIFY(kelora::waitFor(client.deleteDownloadRecord(left.id)).isOk());
    }

    // The first client is destroyed at the end of the inner block, so the second one can find the
    // record just through what was saved in the data directory.
    void storeSurvivesReopen() {
        {
            DownloadClient client(nullptr);
            QVERIFY(kelora::waitFor(client.putDownloadRecord(record(u"downloading"_s, 5, 10))).isOk());
        }
        DownloadClient again(nullptr);
        const auto all = kelora::waitFor(again.listDownloads());
        QCOMPARE(all.value().size(), 1);
        QCOMPARE(all.value().first().bytesDownloaded, std::optional<qint64>(5));
        // record() sets no updatedAt, yet the list must carry a positive time, since its order
        // depends on it.
        QVERIFY(all.value().first().updatedAt > 0);
    }
};

QTEST_GUILESS_MAIN(TestDownloadClient)
#include "tst_download_client.moc"
