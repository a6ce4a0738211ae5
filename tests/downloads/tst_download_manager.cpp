/*
 * Runs the download commands end to end against a local HTTP server and checks the reply, the
 * files on disk, the catalogue and the server's request log. The usual path is to set routes on
 * the fixture server, register the commands on a fresh bridge, invoke one and compare what it left
 * behind. One server and one pair of source files serve the whole run, while routes and the data
 * folder are renewed before each test, so a test must set its routes and prepare partial files
 * before it starts a download. Resume cases are staged by writing the ".part" and ".meta.json"
 * files by hand.
 */
#include "downloads/client/download_client.h"
#include "downloads/download_catalog.h"
#include "downloads/download_manager.h"
#include "downloads/download_names.h"
#include "fixture_server.h"
#include "host/host_bridge.h"
#include "platform/app_paths.h"
#include "platform/async.h"
#include "test_env.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace kelora;

namespace {
constexpr int MiB = 1048576;

// The fixed seed gives the same bytes on each run, so a failure can be repeated. Random content
// also makes a shifted, repeated or spliced piece show up in a plain comparison, which a constant
// fill would hide.
QByteArray randomBytes(int size) {
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator gen(42);
    for (int i = 0; i < size; ++i)
        data[i] = static_cast<char>(gen.bounded(256));
    return data;
}

// A file that can't be opened reads as empty, so comparing the result with non-empty content also
// proves that the file exists.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces existing content, and the file is closed on return, so the bytes are on disk before a
// command looks at them. The check inside leaves only this helper when it fails: the calling test
// is marked as failed but runs on.
void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QJsonObject request(const QString& id, const QString& url, const QString& name = "Movie.mkv") {
    return {{"id", id},      {"url", url},         {"fileName", name}, {"title", "Movie"},
            {"type", "vod"}, {"playlistId", "p1"}, {"itemId", "12"}};
}
} // namespace

class TestDownloadManager : public QObject {
    Q_OBJECT
    QTemporaryDir m_media;
    // Created once for the run and reset before each test. A test that counts requests relies on
    // that reset, and may reset again midway to forget its own earlier requests.
    std::unique_ptr<test::FixtureServer> m_server;
    std::unique_ptr<test::TempDataDir> m_data;
    QByteArray m_source;
    QByteArray m_small; // 300000 bytes of the source, for the cases that put bodies into routes

    // Asked anew on each call instead of being kept, because the data folder changes with each
    // test and once more inside fullDiskLosesNothing.
    QString downloads() const { return AppPaths::downloadsDir(); }
    // Blocks until the command has finished. A test that must act while a transfer is running
    // calls the bridge directly and waits for the result later.
    CommandResult call(HostBridge& bridge, const QString& name, const QJsonObject& args) {
        return kelora::waitFor(bridge.invoke(name, args));
    }
    CommandResult start(HostBridge& bridge, const QString& id, const QString& path,
                        const QString& name = "Movie.mkv") {
        return call(bridge, "start_download", {{"request", request(id, m_server->namedUrl(path), name)}});
    }
    // Leaves out the HEAD requests of the probe. A GET without a Range header adds an empty
    // string, so the list tells a plain transfer from a resumed one and still has one item for
    // each GET.
    QStringList rangesSent() {
        QStringList out;
        for (const QJsonValue& r : m_server->requests())
            if (r["method"].toString() == "GET")
                out << r["headers"]["Range"].toString();
        return out;
    }

private slots:
    // Runs once before the tests. The files are written before the server that serves their folder
    // starts, and the environment is set before the first command runs. Tests use namedUrl for
    // their downloads because loopback addresses are refused.
    void initTestCase() {
        m_source = randomBytes(3 * MiB);
        writeFile(m_media.path() + "/movie.bin", m_source);
        m_small = m_source.left(300000);
        writeFile(m_media.path() + "/small.bin", m_small);
        m_server = std::make_unique<test::FixtureServer>(m_media.path());
        QVERIFY(m_server->isRunning());
        qputenv("KELORA_TEST_RESOLVE", m_server->resolveEntry().toUtf8());
    }
    // Qt Test calls this before each test function and again before each data row, so rows can't
    // see each other's files, catalogue or requests.
    void init() {
        m_server->reset();
        m_data = std::make_unique<test::TempDataDir>();
    }

    // The rows pin down the naming rules. A character outside the kept set becomes one underscore,
    // so ": " turns into two. A wished name without an extension is dropped and the id alone gets
    // ".mp4". Underscores at the start are trimmed, which makes "Ünïcode" into "n_code", and a
    // blank id becomes "download".
    void names_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("wished");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("extension kept") << "vod:abc:12"
                                        << "Movie: The Return (2019).MKV"
                                        << "vod_abc_12-Movie__The_Return__2019_.MKV";
        QTest::newRow("no extension") << "vod:abc:12"
                                      << "Trailer"
                                      << "vod_abc_12.mp4";
        QTest::newRow("stars only") << "a"
                                    << " *** "
                                    << "a.mp4";
        QTest::newRow("blank id") << "   "
                                  << "x.ts"
                                  << "download-x.ts";
        QTest::newRow("unicode") << "Ünïcode"
                                 << "ok.mp4"
                                 << "n_code-ok.mp4";
        // The wished name is cut to 120 characters before its extension is looked for. 130 letters
        // and ".mkv" lose the dot in the cut, so the name counts as having no extension and only
        // the id remains.
        QTest::newRow("long name cuts extension") << "id" << QString(130, 'a') + ".mkv"
                                                  << "id.mp4";
        // Here the dot is at position 100 and survives the cut: 100 letters, 4 characters of
        // ".mkv" and 16 more letters make 120, so 16 of the 30 trailing letters are kept.
        QTest::newRow("long name keeps dot") << "id" << QString(100, 'a') + ".mkv" + QString(30, 'b')
                                             << "id-" + QString(100, 'a') + ".mkv" + QString(16, 'b');
    }
    void names() {
        QFETCH(QString, id);
        QFETCH(QString, wished);
        QFETCH(QString, fileName);
        QCOMPARE(downloadFileName(id, wished), fileName);
    }

    // A 3 MiB file gives five events: one at 0 bytes, one after each further MiB, the last of
    // these at the full size, and then "ready".
    void freshDownloadReportsEachMiB() {
        HostBridge bridge;
        DownloadManager::registerCommands(bridge);
        QList<QJsonObject> events;
        bridge.listen("download://progress",
                      [&](const QJsonObject& e) { events << e["payload"].toObject(); });
        const CommandResult r = start(bridge, "vod:1", "/movie.bin");
        QVERIFY2(r.isOk(), qPrintable(r.error()));
        const QJsonObject entry = r.value().toObject();
        QCOMPARE(entry["state"].toString(), u"ready"_s);
        QCOMPARE(entry["bytesTotal"].toInteger(), 3 * MiB);
        QCOMPARE(readFile(entry["localPath"].toString()), m_source);
        QVERIFY(!QFile::exists(entry["localPath"].toString() + ".meta.json"));

        // Progress events may reach the listener after the command's own result, so the count is
        // polled instead of being read once.
        QTRY_COMPARE(events.size(), 5);
        QStringList states;
        QList<qint64> bytes;
        for (const QJsonObject& e : events) {
            states << e["state"].toString();
            bytes << e["bytesDownloaded"].toInteger();
        }
        QCOMPARE(states, (QStringList{"downloading", "downloading", "downloading", "downloading", "ready"}));
        QCOMPARE(bytes.first(), 0);
        QCOMPARE(bytes.at(3), 3 * MiB);
        // A report comes with the first chunk that takes the count at least 1 MiB past the
        // previous report, so the middle values can overshoot the exact multiples. Only the
        // spacing and the upper bound are fixed, not the numbers.
        QVERIFY(bytes.at(1) >= MiB && bytes.at(2) - bytes.at(1) >= MiB && bytes.at(2) < 3 * MiB);

        const QJsonArray listed = call(bridge, "list_downloads", {}).value().toArray();
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.at(0)["id"].toString(), u"vod:1"_s);
        QVERIFY(call(bridge, "get_download", {{"id", "nope"}}).value().isNull());
    }

    // An entry's own headers go with the probe and the transfer.
    void sendsEntryHeaders_data() {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("done");
        // The headers follow the URL after a "|", joined by "&" and percent-encoded. They must be
        // decoded before sending: "Kelora%20Test" has to arrive as "Kelora Test" to match the
        // route.
        QTest::newRow("both headers")
            << "|User-Agent=Kelora%20Test&Referer=http%3A%2F%2Fportal.test%2F" << true;
        QTest::newRow("none") << "" << false;
    }
    void sendsEntryHeaders() {
        QFETCH(QString, suffix);
        QFETCH(bool, done);
        // The route names no method, so it covers the HEAD and the GET alike. The row without
        // headers has to fail, which shows that the server really enforces them and the other row
        // doesn't pass by accident.
        m_server->route({{"path", "/guarded.bin"},
                         {"file", "small.bin"},
                         {"require_headers",
                          QJsonObject{{"User-Agent", "Kelora Test"}, {"Referer", "http://portal.test/"}}}});
        HostBridge bridge;
        DownloadManager::registerCommands(bridge);
        const CommandResult r =
            call(bridge, "start_download",
                 {{"request", request("vod:h", m_server->namedUrl("/guarded.bin") + suffix)}});
        QCOMPARE(r.isOk(), done);
        if (done)
            QCOMPARE(readFile(r.value().toObject()["localPath"].toString()), m_small);
    }

    void cancelStopsAtTheNextChunkAndResumeAppends() {
        // 3 MiB in chunks of 65536 bytes is 48 chunks, and at 40 ms each the transfer lasts almost
        // two seconds. That leaves time to start a second download and to cancel while the first
        // is still running.
        m_server->route({{"path", "/slow.bin"},
                         {"file", "movie.bin"},
                         {"etag", "\"v1\""},
                         {"chunk_size", 65536},
                         {"chunk_delay_ms", 40}});
        HostBridge bridge;
        DownloadManager::registerCommands(bridge);
        // Invoked without waiting, since the rest of the test needs the transfer in progress. The
        // result is collected after the cancel.
        auto running =
            bridge.invoke("start_download", {{"request", request("vod:2", m_server->namedUrl("/slow.bin"))}});
        const QString part = downloads() + "/vod_2-Movie.mkv.part";
        // Three chunks are 196608 bytes, so reaching 200000 means that part of a fourth has been
        // written and there is a real partial file to keep.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(part).size() >= 200000, 20000);

        // A second start of the same id is refused while the first runs.
        const CommandResult twice = start(bridge, "vod:2", "/slow.bin");
        QCOMPARE(twice.error(), u"Download vod:2 is already in progress"_s);

        QVERIFY(call(bridge, "cancel_download", {{"id", "vod:2"}}).value().isNull());
        // The cancelled command ends as a success with the state "canceled", not as an error.
        // Waiting for it here also makes sure that writing has stopped before the size of the
        // partial file is taken below.
        const CommandResult canceled = kelora::waitFor(std::move(running));
        QVERIFY2(canceled.isOk(), qPrintable(canceled.error()));
        QCOMPARE(canceled.value()["state"].toString(), u"canceled"_s);
        QVERIFY(QFile::exists(part));
        QVERIFY(QFile::exists(downloads() + "/vod_2-Movie.mkv.meta.json"));
        QCOMPARE(call(bridge, "get_download", {{"id", "vod:2"}}).value()["state"].toString(), u"canceled"_s);

        // Read before the second start, which appends to this same file. It is the offset that the
        // resumed request must ask for.
        const qint64 kept = QFileInfo(part).size();
        // Clears the request log so that only the resumed GET is left to compare, and makes room
        // for a route without the delays. The etag stays the same, otherwise the download would
        // start over.
        m_server->reset();
        m_server->route({{"path", "/slow.bin"}, {"file", "movie.bin"}, {"etag", "\"v1\""}});
        const CommandResult resumed = start(bridge, "vod:2", "/slow.bin");
        QVERIFY2(resumed.isOk(), qPrintable(resumed.error()));
        QCOMPARE(rangesSent(), QStringList{u"bytes=%1-"_s.arg(kept)});
        QCOMPARE(readFile(resumed.value()["localPath"].toString()), m_source);
    }

    // A resume needs the stored etag to equal the server's. A changed one, or one that appears
    // where none was stored, leads to a plain GET from the start. In the last row the range is
    // asked for but answered with the whole file, which must then replace the partial bytes.
    void resumeDecisions_data() {
        QTest::addColumn<QString>("storedEtag"); // empty = null
        QTest::addColumn<QString>("serverEtag"); // empty = none
        QTest::addColumn<bool>("ignoreRange");   // server answers 200 to the ranged GET
        QTest::addColumn<bool>("expectRange");
        QTest::newRow("same etag") << "\"v1\""
                                   << "\"v1\"" << false << true;
        QTest::newRow("changed etag") << "\"v1\""
                                      << "\"v2\"" << false << false;
        QTest::newRow("etag appears") << ""
                                      << "\"v2\"" << false << false;
        QTest::newRow("200 instead of 206") << "\"v1\""
                                            << "\"v1\"" << true << true;
    }
    void resumeDecisions() {
        QFETCH(QString, storedEtag);
        QFETCH(QString, serverEtag);
        QFETCH(bool, ignoreRange);
        QFETCH(bool, expectRange);
        const QString base = downloads() + "/vod_3-Movie.mkv";
        writeFile(base + ".part", m_source.left(MiB));
        const QJsonValue etag = storedEtag.isEmpty() ? QJsonValue() : QJsonValue(storedEtag);
        // The stored url "x" is not the one requested, yet two rows expect a ranged request, so
        // the url kept here doesn't decide whether a partial file is continued.
        writeFile(base + ".meta.json", QJsonDocument(QJsonObject{{"url", "x"},
                                                                 {"etag", etag},
                                                                 {"lastModified", QJsonValue()},
                                                                 {"acceptsRanges", true},
                                                                 {"bytesTotal", 3 * MiB}})
                                           .toJson());
        QJsonObject route{{"path", "/m.bin"}, {"file", "movie.bin"}, {"ignore_range", ignoreRange}};
        if (!serverEtag.isEmpty())
            route["etag"] = serverEtag;
        // Without this header the probe could find no support for ranges, and the download would
        // never send the ranged GET that this row is about.
        if (ignoreRange) // the HEAD still advertises ranges
            route["headers"] = QJsonObject{{"Accept-Ranges", "bytes"}};
        m_server->route(route);
        HostBridge bridge;
        DownloadManager::registerCommands(bridge);
        const CommandResult r = start(bridge, "vod:3", "/m.bin");
        QVERIFY2(r.isOk(), qPrintable(r.error()));
        // Appending the whole body to the 1 MiB already there would give 4 MiB, so equality with
        // the source proves that a full answer starts the file anew.
        QCOMPARE(readFile(base), m_source);
        const QStringList ranges = rangesSent();
        QCOMPARE(ranges.last(), expectRange ? u"bytes=%1-"_s.arg(MiB) : QString());
    }

    // The partial file already holds all 3145728 bytes, so a resume asks for "bytes=3145728-"
    // while the last byte is 3145727. The server can't satisfy that range and answers 416, which
    // has to count as finished, not as a failure.
    void completePartialFinishesOn416() {
        const QString base = downloads() + "/vod_4-Movie.mkv";
        writeFile(base + ".part", m_source);
        writeFile(
            base + ".meta.json",
            QJsonDocument(QJsonObject{{"url", "x"}, {"etag", "\"v1\""}, {"acceptsRanges", true}}).toJson());
        m_server->route({{"path", "/m.bin"}, {"file", "movie.bin"}, {"etag", "\"v1\""}});
        HostBridge bridge;
        DownloadManager::registerCommands(bridge);
        const CommandResult r = start(bridge, "vod:4", "/m.bin");
        QVERIFY2(r.isOk(), qPrintable(r.error()));
        QCOMPARE(r.value()["state"].toString(), u"ready"_s);
        QCOMPARE(readFile(base), m_source);
    }

    // Servers that lie about what they sent: a download ends "ready" only with one whole file.
    void dishonestReplies_data() {
        QTest::addColumn<QJsonObject>("get");
        QTest::addColumn<int>("partial");   // bytes of a resumable partial file, 0 = none
        QTest::addColumn<QString>("error"); // the error's beginning; empty = ready with the whole file
        const int n = m_small.size(), half = n / 2;
        // With half of 300000 bytes delivered the message reads "received 150000 of 300000 bytes".
        const QString shortBody =
            u"Failed to read download chunk: received %1 of %2 bytes"_s.arg(half).arg(n);
        const auto b64 = [](const QByteArray& d) { return QString::fromLatin1(d.toBase64()); };
        // Without a length the closing of the connection looks like a normal end of the body, so
        // only the total from the probe reveals that half is absent.
        QTest::newRow("closes early without a length")
            << QJsonObject{{"body_b64", b64(m_small.left(half))}, {"no_length", true}} << 0 << shortBody;
        QTest::newRow("length below the probe's")
            << QJsonObject{{"body_b64", b64(m_small.left(half))}} << 0 << shortBody;
        QTest::newRow("plain GET answered 206 with half")
            << QJsonObject{{"status", 206},
                           {"headers",
                            QJsonObject{{"Content-Range", u"bytes 0-%1/%2"_s.arg(half - 1).arg(n)}}},
                           {"body_b64", b64(m_small.left(half))}}
            << 0 << shortBody;
        // The range starts at 0 although 100000 bytes are already on disk. Appending would give
        // 400000 bytes, so the partial file has to be overwritten from the start, and the download
        // then ends well.
        QTest::newRow("resume answered 206 from byte 0")
            << QJsonObject{{"status", 206},
                           {"headers", QJsonObject{{"Content-Range", u"bytes 0-%1/%2"_s.arg(n - 1).arg(n)}}},
                           {"body_b64", b64(m_small)}}
            << 100000 << QString();
        // An answer that starts at 5000 fits neither the 100000 bytes on disk nor a fresh start.
        // It is refused before a byte is written, so the partial file stays as it was.
        QTest::newRow("resume answered 206 from elsewhere")
            << QJsonObject{{"status", 206},
                           {"headers",
                            QJsonObject{{"Content-Range", u"bytes 5000-%1/%2"_s.arg(n - 1).arg(n)}}},
                           {"body_b64", b64(m_small.mid(5000))}}
            << 100000 << "Failed to start download: ";
        // The body is consistent with its own header: it starts at 100000, has 199999 bytes and
        // ends at a total of 299999. Only the comparison with the 300000 bytes from the probe
        // shows that it belongs to a different file.
        QTest::newRow("resume whose total differs")
            << QJsonObject{{"status", 206},
                           {"headers",
                            QJsonObject{{"Content-Range", u"bytes 100000-%1/%2"_s.arg(n - 2).arg(n - 1)}}},
                           {"body_b64", b64(m_small.mid(100000, n - 100001))}}
            << 100000 << "Failed to read download chunk: ";
    }
    void dishonestReplies() {
        QFETCH(QJsonObject, get);
        QFETCH(int, partial);
        QFETCH(QString, error);
        const QString base = downloads() + "/vod_7-Movie.mkv";
        if (partial > 0) {
            writeFile(base + ".part", m_small.left(partial));
            writeFile(base + ".meta.json",
                      QJsonDocument(QJsonObject{{"url", "x"}, {"etag", "\"v1\""}, {"acceptsRanges", true}})
                          .toJson());
        }
        // Two routes share the path and differ by method, which lets the probe and the transfer
        // get contradictory answers.
        m_server->route({{"path", "/t.bin"}, {"method", "HEAD"}, {"file", "small.bin"}, {"etag", "\"v1\""}});
        get["path"] = "/t.bin";
        get["method"] = "GET";
        m_server->route(get);
        HostBridge bridge;
        DownloadManager::registerCommands(bridge);
        const CommandResult r = start(bridge, "vod:7", "/t.bin");
        if (error.isEmpty()) {
            QVERIFY2(r.isOk(), qPrintable(r.error()));
            QCOMPARE(readFile(base), m_small);
            return;
        }
        QVERIFY2(!r.isOk() && r.error().startsWith(error), qPrintable(r.isOk() ? "ready" : r.error()));
        QVERIFY(!QFile::exists(base));
        QVERIFY(call(bridge, "get_download", {{"id", "vod:7"}}).value().isNull());
        // Checked only where the answer was refused at the start. When reading fails later, bytes
        // may already have been added to the partial file.
        if (partial > 0 && error.startsWith("Failed to start"))
            QCOMPARE(readFile(base + ".part"), m_small.left(partial)); // nothing appended
    }

    // The file changed between the probe and the transfer: the server sends the new file whole
    // instead of a tail that would be spliced onto the old head.
    void resumeOfAChangedFileTakesTheNewFile() {
        // Reversing keeps the length, so no size check can notice the change; only the etag can.
        QByteArray changed = m_small;
        std::reverse(changed.begin(), changed.end());
        writeFile(m_media.path() + "/changed.bin", changed);
        const QString base = downloads() + "/vod_8-Movie.mkv";
        writeFile(base + ".part", m_small.left(100000));
        writeFile(
            base + ".meta.json",
            QJsonDocument(QJsonObject{{"url", "x"}, {"etag", "\"v1\""}, {"acceptsRanges", true}}).toJson());
        // The HEAD still reports the stored etag, so the manager decides to resume. The GET finds
        // "v2" and, because If-Range no longer matches, sends the complete new file instead of the
        // tail.
        m_server->route({{"path", "/c.bin"}, {"method", "HEAD"}, {"file", "small.bin"}, {"etag", "\"v1\""}});
        m_server->route({{"path", "/c.bin"}, {"method", "GET"}, {"file", "changed.bin"}, {"etag", "\"v2\""}});
        HostBridge bridge;
        DownloadManager::registerCommands(bridge);
        const CommandResult r = start(bridge, "vod:8", "/c.bin");
        QVERIFY2(r.isOk(), qPrintable(r.error()));
        QCOMPARE(readFile(base), changed);
        const QJsonArray log = m_server->requests();
        QCOMPARE(log.last()["headers"]["If-Range"].toString(), u"\"v1\""_s);
        QCOMPARE(log.last()["headers"]["Range"].toString(), u"bytes=100000-"_s);
    }

    // The URL itself is accepted and the probe succeeds; only the GET is redirected, to the
    // server's loopback address. The address rule therefore has to be applied to the redirect's
    // target too, before it is contacted, which the request log confirms.
    void transferRedirectedToLoopbackWritesNothing() {
        m_server->route({{"path", "/m.bin"}, {"method", "HEAD"}, {"file", "movie.bin"}});
        m_server->route({{"path", "/m.bin"}, {"method", "GET"}, {"redirect", m_server->url("/movie.bin")}});
        HostBridge bridge;
        DownloadManager::registerCommands(bridge);
        const CommandResult r = start(bridge, "vod:9", "/m.bin");
        QCOMPARE(r.error(), u"Local/private download addresses are not allowed"_s);
        for (const QJsonValue& logged : m_server->requests())
            QVERIFY(logged["path"].toString() != "/movie.bin");
        // The size of a file that doesn't exist is also 0, so this accepts both an empty partial
        // file and none at all.
        QCOMPARE(QFileInfo(downloads() + "/vod_9-Movie.mkv.part").size(), 0);
        QVERIFY(!QFile::exists(downloads() + "/vod_9-Movie.mkv"));
    }

    // The connection drops 5 bytes past the first MiB. Unlike a cancelled download, a failed one
    // gets no catalogue entry; it is reported by the error event and by the command's result, with
    // the same text.
    void hangUpLeavesPartForLater() {
        m_server->route(
            {{"path", "/cut.bin"}, {"method", "GET"}, {"file", "movie.bin"}, {"hangup_after", MiB + 5}});
        HostBridge bridge;
        DownloadManager::registerCommands(bridge);
        QList<QJsonObject> events;
        bridge.listen("download://progress",
                      [&](const QJsonObject& e) { events << e["payload"].toObject(); });
        const CommandResult r = start(bridge, "vod:5", "/cut.bin");
        QVERIFY(r.error().startsWith("Failed to read download chunk: "));
        QTRY_VERIFY(!events.isEmpty() && events.last()["state"].toString() == "error");
        QCOMPARE(events.last()["error"].toString(), r.error());
        QVERIFY(QFile::exists(downloads() + "/vod_5-Movie.mkv.part"));
        QVERIFY(call(bridge, "get_download", {{"id", "vod:5"}}).value().isNull());
    }

    void deleteSweepsOnlyTheIdsFiles() {
        const QString d = downloads();
        // No entry exists for this id, so its files can be found only by name. The id's part must
        // be followed by "-" or ".": "vod_abc_123" and "vod_abc_12x" begin the same way but belong
        // to other ids.
        const QStringList mine = {"vod_abc_12-Movie.mkv", "vod_abc_12-Movie.mkv.part",
                                  "vod_abc_12-Movie.mkv.meta.json", "vod_abc_12.mp4", "vod_abc_12.mp4.part"};
        const QStringList others = {"vod_abc_123-Other.mkv", "vod_abc_123.mp4", "vod_abc_12x.mp4"};
        for (const QString& f : mine + others)
            writeFile(d + "/" + f, "x");
        HostBridge bridge;
        DownloadManager::registerCommands(bridge);
        m_server->route({{"path", "/m.bin"}, {"file", "movie.bin"}});
        QVERIFY(start(bridge, "catalog", "/m.bin", "x").isOk()); // catalog.mp4 next to catalog.json
        QVERIFY(call(bridge, "delete_download", {{"id", "vod:abc:12"}}).isOk());
        // Files of this id start with "catalog.", which also fits the catalogue itself, so the
        // sweep must leave "catalog.json" out.
        QVERIFY(call(bridge, "delete_download", {{"id", "catalog"}}).isOk());
        QStringList left = QDir(d).entryList(QDir::Files);
        left.sort();
        QStringList expected = others + QStringList{"catalog.json"};
        expected.sort();
        QCOMPARE(left, expected);
        QCOMPARE(call(bridge, "list_downloads", {}).value().toArray().size(), 0);
    }

    // Ids whose sanitised forms share a prefix or are equal never touch each other's files.
    void idsSharingNamesKeepTheirOwnFiles() {
        m_server->route({{"path", "/s.bin"}, {"file", "small.bin"}});
        HostBridge bridge;
        DownloadManager::registerCommands(bridge);
        QHash<QString, QString> paths;
        // The order matters: "a b" and "a_b" both become "a_b", and the one that starts first gets
        // the plain name while the second gets "-2". The files of "a-x" also begin with "a-", like
        // those of "a", so a prefix alone can't tell whose they are.
        for (const QString id : {"a", "a-x", "a.x", "a b", "a_b"}) {
            const CommandResult r = start(bridge, id, "/s.bin");
            QVERIFY2(r.isOk(), qPrintable(r.error()));
            paths[id] = r.value()["localPath"].toString();
        }
        QCOMPARE(QSet<QString>(paths.cbegin(), paths.cend()).size(), paths.size());
        QCOMPARE(QFileInfo(paths["a b"]).fileName(), u"a_b-Movie.mkv"_s);
        QCOMPARE(QFileInfo(paths["a_b"]).fileName(), u"a_b-2-Movie.mkv"_s);

        QVERIFY(call(bridge, "delete_download", {{"id", "a"}}).isOk());
        QVERIFY(call(bridge, "delete_download", {{"id", "a b"}}).isOk());
        QVERIFY(!QFile::exists(paths["a"]) && !QFile::exists(paths["a b"]));
        for (const QString id : {"a-x", "a.x", "a_b"}) {
            QCOMPARE(call(bridge, "get_download", {{"id", id}}).value()["state"].toString(), u"ready"_s);
            QCOMPARE(readFile(paths[id]), m_small);
        }
        // A restart of an id keeps the file its entry already has.
        const CommandResult again = start(bridge, "a_b", "/s.bin");
        // By now "a_b-Movie.mkv" is free again because "a b" was deleted, but the restart still
        // has to use the "-2" name recorded in the entry instead of choosing a new one.
        QCOMPARE(again.value()["localPath"].toString(), paths["a_b"]);
    }

    // A transfer that failed leaves its partial file without a catalogue entry; another id with the
    // same file name neither continues it nor sweeps it away.
    void leftPartialOfAnotherIdIsNeitherResumedNorSwept() {
        // The first transfer is cut after exactly 100000 bytes, so later comparisons can tell
        // whether the other id appended to, replaced or removed the partial file.
        m_server->route(
            {{"path", "/cut.bin"}, {"method", "GET"}, {"file", "small.bin"}, {"hangup_after", 100000}});
        m_server->route({{"path", "/s.bin"}, {"file", "small.bin"}});
        HostBridge bridge;
        DownloadManager::registerCommands(bridge);
        QVERIFY(start(bridge, "a b", "/cut.bin").error().startsWith("Failed to read download chunk: "));
        const QString left = downloads() + "/a_b-Movie.mkv.part";
        QCOMPARE(readFile(left), m_small.left(100000));

        const CommandResult other = start(bridge, "a_b", "/s.bin");
        QVERIFY2(other.isOk(), qPrintable(other.error()));
        QCOMPARE(QFileInfo(other.value()["localPath"].toString()).fileName(), u"a_b-2-Movie.mkv"_s);
        QCOMPARE(readFile(other.value()["localPath"].toString()), m_small);
        // The leftover begins with "a_b-" as well, so deleting this id by prefix alone would take
        // it along. Both the partial file and its side file must remain.
        QVERIFY(call(bridge, "delete_download", {{"id", "a_b"}}).isOk());
        QCOMPARE(readFile(left), m_small.left(100000));
        QVERIFY(QFile::exists(downloads() + "/a_b-Movie.mkv.meta.json"));
    }

    void editedCatalogueCannotDeleteOutsideTheFolder() {
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.path() + "/keep.txt";
        writeFile(outside, "precious");
        writeFile(downloads() + "/../keep2.txt", "precious");
        const auto entry = [](const QString& id, const QString& path, const QString& name) {
            return QJsonObject{
                {"id", id},          {"url", "x"},       {"remoteUrl", "x"},     {"fileName", name},
                {"localPath", path}, {"state", "ready"}, {"bytesDownloaded", 1}, {"updatedAt", 1}};
        };
        // Two ways of pointing outside: an absolute path in another folder, and a path that climbs
        // out with "..", where the stored file name agrees with it. The delete still succeeds and
        // removes the entries, but leaves both files alone.
        writeFile(
            downloads() + "/catalog.json",
            QJsonDocument(QJsonObject{{"t1", entry("t1", outside, "keep.txt")},
                                      {"t2", entry("t2", downloads() + "/../keep2.txt", "../keep2.txt")}})
                .toJson());
        HostBridge bridge;
        DownloadManager::registerCommands(bridge);
        QVERIFY(call(bridge, "delete_download", {{"id", "t1"}}).isOk());
        QVERIFY(call(bridge, "delete_download", {{"id", "t2"}}).isOk());
        QCOMPARE(readFile(outside), QByteArray("precious"));
        QCOMPARE(readFile(downloads() + "/../keep2.txt"), QByteArray("precious"));
        QCOMPARE(call(bridge, "list_downloads", {}).value().toArray().size(), 0);
    }

    void corruptCatalogueFailsCommandsButTransferKeepsItsFile() {
        writeFile(downloads() + "/catalog.json", "{ not json");
        HostBridge bridge;
        DownloadManager::registerCommands(bridge);
        // Even cancelling an id that isn't running reads the catalogue, so all four commands
        // report the parse error instead of treating the catalogue as empty.
        for (const auto& [name, args] :
             QList<QPair<QString, QJsonObject>>{{"list_downloads", {}},
                                                {"get_download", {{"id", "a"}}},
                                                {"cancel_download", {{"id", "a"}}},
                                                {"delete_download", {{"id", "a"}}}}) {
            const CommandResult r = call(bridge, name, args);
            QVERIFY2(r.error().startsWith("Failed to parse download catalog: "), qPrintable(name));
        }
        m_server->route({{"path", "/m.bin"}, {"file", "movie.bin"}});
        const CommandResult r = start(bridge, "vod:6", "/m.bin");
        QVERIFY(r.error().startsWith("Failed to parse download catalog: "));
        // The transfer itself completes and its file gets the final name; the command fails only
        // because the entry can't be recorded. The downloaded bytes must not be thrown away for
        // that.
        QCOMPARE(readFile(downloads() + "/vod_6-Movie.mkv"), m_source);
    }

    // On a full disk a download fails with the system's words and keeps what it wrote for a
    // resume, and the catalogue of earlier downloads stays whole, also when it must be rewritten.
    void fullDiskLosesNothing() {
        QTemporaryDir mountPoint;
        const QString root = mountPoint.path();
        // The 2 MiB file system holds the small file of 300000 bytes but not the 3 MiB one.
        // Mounting needs privileges, so the test is skipped where it isn't possible.
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=2m", "tmpfs", root}) != 0)
            QSKIP("a small tmpfs could not be mounted (needs root)");
        // Guards run in reverse order of declaration: the data folder is restored first, then the
        // file system is unmounted, and last the temporary directory is removed, which could not
        // be done while it is still a mount point.
        const auto unmount = qScopeGuard([&root] { QProcess::execute("umount", {root}); });
        const QByteArray dataDir = qgetenv("KELORA_DATA_DIR");
        qputenv("KELORA_DATA_DIR", root.toUtf8());
        const auto restore = qScopeGuard([&dataDir] { qputenv("KELORA_DATA_DIR", dataDir); });

        HostBridge bridge;
        DownloadManager::registerCommands(bridge);
        const CommandResult first = start(bridge, "vod:1", "/small.bin", "Small.mkv");
        QVERIFY2(first.isOk(), qPrintable(first.error()));
        const QByteArray catalogue = readFile(downloads() + "/catalog.json");
        QVERIFY(catalogue.contains("vod:1"));

        const CommandResult full = start(bridge, "vod:2", "/movie.bin");
        QVERIFY(!full.isOk());
        QVERIFY2(full.error().contains("No space left on device"), qPrintable(full.error()));
        QVERIFY(!QFile::exists(downloads() + "/vod_2-Movie.mkv"));
        QVERIFY(QFileInfo(downloads() + "/vod_2-Movie.mkv.part").size() > 0);
        QCOMPARE(readFile(downloads() + "/catalog.json"), catalogue);
        QCOMPARE(call(bridge, "get_download", {{"id", "vod:1"}}).value()["state"].toString(), u"ready"_s);
        QVERIFY(call(bridge, "get_download", {{"id", "vod:2"}}).value().isNull());

        // A catalogue that no longer fits is not written at all.
        auto entries = DownloadCatalog::load(downloads()).value();
        // The failed download has left the disk full, and 2000 more entries make the catalogue far
        // larger than before. Saving must fail without touching the old file, whose bytes are
        // compared below.
        for (int i = 0; i < 2000; ++i) {
            DownloadCatalogEntry e = entries.value("vod:1");
            e.id = u"vod:x%1"_s.arg(i);
            entries.insert(e.id.toUtf8(), e);
        }
        QVERIFY(!DownloadCatalog::save(downloads(), entries));
        QCOMPARE(readFile(downloads() + "/catalog.json"), catalogue);
        // The "?" requires at least one character after "catalog.json", so the catalogue itself
        // doesn't match, while a temporary file left by the failed save would, even a hidden one.
        QCOMPARE(QDir(downloads()).entryList({"catalog.json?*"}, QDir::Files | QDir::Hidden), QStringList());
    }

    void badRequests_data() {
        QTest::addColumn<QJsonObject>("req");
        QTest::addColumn<QString>("error");
        QJsonObject noUrl = request("x", "http://media.test/a");
        noUrl.remove("url");
        QTest::newRow("missing field")
            << noUrl << "invalid args `request` for command `start_download`: missing field `url`";
        QTest::newRow("private address")
            << request("x", "http://10.0.0.1/a.mp4") << "Local/private download addresses are not allowed";
        QTest::newRow("hls") << request("x", m_server->namedUrl("/live.m3u8"))
                             << "HLS playlist URLs are not downloadable";
    }
    void badRequests() {
        QFETCH(QJsonObject, req);
        QFETCH(QString, error);
        // The playlist is really served, so its refusal can't be mistaken for the failure of a
        // request to an unknown path.
        m_server->route({{"path", "/live.m3u8"}, {"body", "#EXTM3U"}});
        HostBridge bridge;
        DownloadManager::registerCommands(bridge);
        QCOMPARE(call(bridge, "start_download", {{"request", req}}).error(), error);
        // The app's typed call says the same.
        QCOMPARE(kelora::waitFor(DownloadClient(&bridge).startHostDownload(req)).error(), error);
    }
};

// Supplies a main function with a core application and no GUI, so the tests run without a display.
// The moc output is included below it because the class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestDownloadManager)
#include "tst_download_manager.moc"
