/*
 * Drives MediaEngine through its public calls and checks the signals, state and stream facts that
 * come back, on generated media served by a local HTTP server. The media and the server are made
 * once for the run, while each test row gets an engine of its own. The engine's signals are
 * appended to m_events, which waitFor polls, so most tests load an address, wait for an event and
 * then read the engine. Two tests run the kelora-cli program against the same server, and the last
 * one calls the HLS playlist parser with no engine at all.
 */
#include "fixture_server.h"
#include "platform/app_paths.h"
#include "player/hls_variants.h"
#include "player/media_engine.h"
#include "player_media.h"
#include "test_env.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;

using namespace kelora;

// The engine on real mpv without video or audio output, on ffmpeg-made media from a fixture server.
class TestMediaEngine : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Created once in initTestCase and not reset between tests, so the two routed paths,
    // /hang.m3u8 and /guarded.ts, are each used by a single test.
    std::unique_ptr<test::FixtureServer> m_server;
    std::unique_ptr<MediaEngine> m_engine;
    // Signal names in the order they arrived. A failure is stored as error:kind:details, with the
    // kind as a number.
    QStringList m_events;

    // Gives the test a new engine and an empty log; hlsVariants also calls it midway to start
    // over. The log is cleared after the assignment, which destroys the old engine, so nothing
    // that one emitted on its way out can remain in it.
    void newEngine() {
        m_engine = std::make_unique<MediaEngine>(MediaEngine::Options{false, false, 1});
        m_events.clear();
        MediaEngine* e = m_engine.get();
        // Builds a slot that appends one fixed name. Just the pointer is captured, which works
        // because the names passed below are string literals and live for the whole run.
        const auto log = [this](const char* name) { return [this, name] { m_events << name; }; };
        connect(e, &MediaEngine::loadStarted, this, log("loadstart"));
        connect(e, &MediaEngine::metadataLoaded, this, log("metadata"));
        connect(e, &MediaEngine::dataLoaded, this, log("loadeddata"));
        connect(e, &MediaEngine::canPlay, this, log("canplay"));
        connect(e, &MediaEngine::playing, this, log("playing"));
        connect(e, &MediaEngine::firstFrame, this, log("firstframe"));
        connect(e, &MediaEngine::ended, this, log("ended"));
        // The integer value of the kind ends up in the text, so reordering ErrorKind would break
        // the comparison with error:2: in opensOnlyStreamAddresses.
        connect(e, &MediaEngine::failed, this, [this](MediaEngine::ErrorKind kind, const QString& details) {
            m_events << u"error:%1:%2"_s.arg(int(kind)).arg(details);
        });
    }
    // Runs the event loop in 20 ms steps so that signals can arrive, and returns as soon as the
    // event is in the log. An event logged before the call counts too, which is why newEngine has
    // to clear the list. After ms milliseconds it returns false and leaves the failure message to
    // the caller.
    bool waitFor(const QString& event, int ms = 20000) {
        QElapsedTimer t;
        t.start();
        while (!m_events.contains(event) && t.elapsed() < ms)
            QTest::qWait(20);
        return m_events.contains(event);
    }

private slots:
    void initTestCase() {
        // makePlayerMedia returns an error text, or an empty one on success. If this function
        // fails, QTest skips all the tests of the class.
        const QString err = test::makePlayerMedia(m_dir.path());
        QVERIFY2(err.isEmpty(), qPrintable(err));
        m_server = std::make_unique<test::FixtureServer>(m_dir.path());
        QVERIFY(m_server->isRunning());
    }
    void init() { newEngine(); }
    // Runs after each row, failed ones included, so playback from one test cannot go on into the
    // next.
    void cleanup() { m_engine.reset(); }

    // Playlists may carry any address; only network streams and downloaded files are opened.
    void opensOnlyStreamAddresses_data() {
        // DOWNLOADS stands for the downloads folder, whose path is known only when the test itself
        // has set up its temporary data folder.
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("refusal"); // empty = opened
        QTest::newRow("file") << "file:///etc/passwd"
                              << "a \"file:\" address is not a network stream and is not played";
        // There is no scheme to quote here, so the refusal speaks of "this address".
        QTest::newRow("bare path") << "/etc/passwd"
                                   << "this address is not a network stream and is not played";
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << "a \"javascript:\" address is not a network stream and is not played";
        QTest::newRow("engine protocol") << "av://lavfi:testsrc"
                                         << "a \"av:\" address is not a network stream and is not played";
        QTest::newRow("file outside downloads through ..")
            << "DOWNLOADS/../h264_aac.mp4"
            << "a \"file:\" address is not a network stream and is not played";
        QTest::newRow("downloaded file") << "DOWNLOADS/h264_aac.mp4"
                                         << "";
    }
    void opensOnlyStreamAddresses() {
        QFETCH(QString, url);
        QFETCH(QString, refusal);
        test::TempDataDir data;
        const QString downloads = AppPaths::downloadsDir();
        QFile::copy(m_dir.path() + "/h264_aac.mp4", downloads + "/h264_aac.mp4");
        // A second copy outside the downloads folder gives the ".." row a real file to point at,
        // so that row is about the path and not about a missing file.
        QFile::copy(m_dir.path() + "/h264_aac.mp4", data.path() + "/h264_aac.mp4");
        // The placeholder becomes a file: URL of the folder. Addresses without it pass through
        // unchanged.
        url.replace("DOWNLOADS", QUrl::fromLocalFile(downloads).toString());
        m_engine->load(url);
        if (refusal.isEmpty()) {
            QVERIFY2(waitFor("firstframe"), qPrintable(m_events.join(' ')));
            return;
        }
        // The log is compared without any waiting, so a refusal has to be reported inside load
        // itself. It must also be the sole entry: a refused address gives no loadstart.
        QCOMPARE(m_events, QStringList{u"error:2:"_s + refusal});
        QCOMPARE(m_engine->state(), MediaEngine::State::Failed);
    }

    void playsEachFormat_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("video");
        QTest::addColumn<QString>("audio");
        // No profile is set in this test, and the expected 640x360 is the higher of the two
        // variants that hlsVariants finds in the same playlist.
        QTest::newRow("HLS") << "/hls/master.m3u8" << QSize(640, 360) << "h264"
                             << "aac";
        QTest::newRow("MPEG-TS HEVC AC-3") << "/hevc_ac3.ts" << QSize(352, 288) << "hevc"
                                           << "ac3";
        // Codec names are expected in ffmpeg's spelling, so MPEG-2 video is mpeg2video.
        QTest::newRow("MPEG-TS MPEG-2 MP2") << "/mpeg2_mp2.ts" << QSize(320, 240) << "mpeg2video"
                                            << "mp2";
        QTest::newRow("MP4 H.264 AAC") << "/h264_aac.mp4" << QSize(320, 240) << "h264"
                                       << "aac";
        QTest::newRow("MKV E-AC-3") << "/eac3.mkv" << QSize(256, 144) << "h264"
                                    << "eac3";
    }
    void playsEachFormat() {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        QFETCH(QString, video);
        QFETCH(QString, audio);
        m_engine->load(m_server->url(path));
        QVERIFY2(waitFor("firstframe"), qPrintable(m_events.join(' ')));
        QCOMPARE(m_engine->state(), MediaEngine::State::Playing);
        // The first six events must come in exactly this order; mid(0, 6) ignores whatever was
        // logged after them.
        QCOMPARE(m_events.mid(0, 6),
                 QStringList({"loadstart", "metadata", "loadeddata", "canplay", "playing", "firstframe"}));
        // The size and the bitrate are polled, so they may become known after the first frame. The
        // codecs are read without waiting once the size is right.
        QTRY_COMPARE(m_engine->videoSize(), size);
        QCOMPARE(m_engine->videoCodec(), video);
        QCOMPARE(m_engine->audioCodec(), audio);
        QVERIFY(m_engine->readyState() >= 2);
        QTRY_VERIFY(m_engine->bitrateKbps() > 0);
    }

    // The preview strip starts on the lowest variant and moves up to what fits its view; mpv's
    // own choice ("native") is the highest.
    void hlsVariants() {
        // The profile is set before load so that it already governs the choice of the first
        // variant.
        m_engine->setProfile(PlaybackProfile::liveStrip());
        QSignalSpy switched(m_engine.get(), &MediaEngine::variantSwitched);
        m_engine->load(m_server->url("/hls/master.m3u8"));
        QVERIFY(waitFor("playing"));
        QTRY_COMPARE(m_engine->variants().size(), 2);
        QCOMPARE(m_engine->variants()[0].bandwidth, 405900); // as the playlist says
        QCOMPARE(m_engine->variants()[1].height, 360);
        QCOMPARE(m_engine->currentVariant(), 0);
        QTRY_COMPARE(m_engine->videoSize(), QSize(320, 180));
        // The lower variant's 405900 bits per second are 405.9 kbps, reported rounded to 406.
        QCOMPARE(m_engine->bitrateKbps(), 406);

        // The upper variant, 640x360, is larger than this view in both directions, while 320x180
        // fits.
        m_engine->setViewSize(QSize(400, 300)); // only the lower one fits
        // No switch is expected, so there is no signal to wait for. The pause gives a wrong switch
        // time to happen before the check.
        QTest::qWait(300);
        QCOMPARE(m_engine->currentVariant(), 0);
        m_engine->setViewSize(QSize(1280, 720));
        QTRY_COMPARE(m_engine->currentVariant(), 1);
        // The signal's first argument is the index of the variant switched to. last() is read
        // because the spy has been counting since before the load.
        QCOMPARE(switched.last().at(0).toInt(), 1);
        QTRY_COMPARE(m_engine->videoSize(), QSize(640, 360));

        // The native half needs an engine that has not been through liveStrip. The spy above
        // watched the old engine and hears nothing from this one.
        newEngine();
        m_engine->setProfile(PlaybackProfile::native());
        m_engine->load(m_server->url("/hls/master.m3u8"));
        QVERIFY(waitFor("playing"));
        QTRY_COMPARE(m_engine->currentVariant(), 1);
    }

    void failures_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<MediaEngine::ErrorKind>("kind");
        QTest::addColumn<QString>("details");
        QTest::newRow("HLS 404") << "/missing.m3u8" << MediaEngine::ErrorKind::Network << "HTTP error 404";
        QTest::newRow("file 404") << "/missing.mp4" << MediaEngine::ErrorKind::Network << "HTTP error 404";
        // The route set in the test hangs for 20 s, longer than the 15 s the test waits, so this
        // row can pass only through the engine's own time limit.
        QTest::newRow("never answers")
            << "/hang.m3u8" << MediaEngine::ErrorKind::Network << "no answer from the server within 1 s";
        QTest::newRow("not media") << "/garbage.ts" << MediaEngine::ErrorKind::Media << "";
    }
    void failures() {
        QFETCH(QString, path);
        QFETCH(MediaEngine::ErrorKind, kind);
        QFETCH(QString, details);
        m_server->route(QJsonObject{{"path", "/hang.m3u8"}, {"hang", true}, {"hang_seconds", 20}});
        // The spy is connected before load so that it holds the first failure, whenever it comes.
        QSignalSpy failed(m_engine.get(), &MediaEngine::failed);
        m_engine->load(m_server->url(path));
        // wait counts only signals emitted after it begins, so these failures must arrive after
        // load has returned, unlike the refusals in opensOnlyStreamAddresses.
        QVERIFY(failed.wait(15000));
        QCOMPARE(failed.first().at(0).value<MediaEngine::ErrorKind>(), kind);
        // A partial match is enough: the engine may put more text around the expected words.
        QVERIFY2(failed.first().at(1).toString().contains(details),
                 qPrintable(failed.first().at(1).toString()));
        QVERIFY(!failed.first().at(1).toString().isEmpty());
        QCOMPARE(m_engine->state(), MediaEngine::State::Failed);
        // A failed load reads as 3, while an engine that was stopped reads as 0 (see controls).
        QCOMPARE(m_engine->networkState(), 3);
        QVERIFY(!m_events.contains("playing"));
    }

    // The controls a desktop player needs, and the read-outs the start-up panel shows.
    void controls() {
        m_engine->load(m_server->url("/long.mp4"));
        QVERIFY(waitFor("playing"));
        QVERIFY(m_engine->hasDuration());
        QVERIFY(qAbs(m_engine->duration() - 120) < 1);
        m_engine->seek(60);
        // The upper bound leaves room for up to 10 s of playback between the seek and the reading.
        QTRY_VERIFY(m_engine->position() >= 60 && m_engine->position() < 70);
        QTRY_VERIFY(m_engine->bufferedSeconds() > 60);
        // A relative jump: from somewhere in 60 to 70 s it must land in 50 to 60 s.
        m_engine->seekBy(-10);
        QTRY_VERIFY(m_engine->position() >= 50 && m_engine->position() < 60);
        m_engine->pause();
        QTRY_COMPARE(m_engine->state(), MediaEngine::State::Paused);
        m_engine->togglePause();
        QTRY_COMPARE(m_engine->state(), MediaEngine::State::Playing);
        m_engine->setVolume(40);
        m_engine->setMuted(true);
        // Muting must leave the volume at 40. The tolerance is there because the volume is a
        // floating-point number.
        QTRY_VERIFY(m_engine->isMuted() && qAbs(m_engine->volume() - 40) < 0.01);
        // stop takes effect within the call: the state is compared at once, whereas pausing is
        // polled for.
        m_engine->stop();
        QCOMPARE(m_engine->state(), MediaEngine::State::Idle);
        QCOMPARE(m_engine->networkState(), 0);
    }

    // kelora-cli play: events and facts as JSON lines; status 0 when it played, else 1 and the
    // player's error text.
    void cliPlay_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("facts");
        // The facts are pieces of raw JSON text. "firstFrameMs": is given without a value because
        // the time differs from run to run.
        QTest::newRow("plays") << "/hevc_ac3.ts" << 0
                               << QStringList{R"("played":true)", R"("codecs":"hevc / ac3")",
                                              R"("firstFrameMs":)",
                                              QString::fromUtf8(R"("resolution":"352×288")")};
        QTest::newRow("404") << "/missing.m3u8" << 1 << QStringList{R"("played":false)"};
    }
    void cliPlay() {
        QFETCH(QString, path);
        QFETCH(int, code);
        QFETCH(QStringList, facts);
        QProcess p;
        // The build folder macro and the path are joined to the leading u"" at compile time, which
        // makes the whole literal UTF-16, as the _s suffix needs here.
        p.start(u"" KELORA_BUILD_DIR "/kelora-cli"_s, {"play", m_server->url(path), "--seconds", "0.2"});
        QVERIFY(p.waitForFinished(30000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), code);
        // Each line is a JSON object of its own. The first is the loadstart event and the last one
        // carries the facts about the run, so the table's facts are looked up there.
        const QStringList lines = out.trimmed().split('\n');
        QVERIFY(lines.first().contains(R"("event":"loadstart")"));
        for (const QString& fact : facts)
            QVERIFY2(lines.last().contains(fact), qPrintable(lines.last()));
        // This checks both directions: a run that plays must report a first frame, and a run that
        // fails must not.
        QCOMPARE(out.contains(R"("event":"firstframe")"), code == 0);
        // The 404 row is the only failing one, so its text can be fixed here. Another failing row
        // would need an expected text in the table.
        if (code != 0)
            QVERIFY2(err.startsWith("Network error loading stream: http: HTTP error 404"), qPrintable(err));
    }

    // A stream that answers 403 unless the entry's own User-Agent and Referer arrive, as some
    // providers' do; the headers travel as the URL's suffix.
    void sendsEntryHeaders_data() {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("plays");
        // %20 is a space and %2C a comma. Both values contain a comma, which has to reach the
        // server as part of the value and not as a separator between headers.
        QTest::newRow("pairs, percent-encoded")
            << "|User-Agent=Kelora%20Test%2C1.0&Referer=http%3A%2F%2Fportal.test%2Fa%2Cb" << true;
        // The same two headers in quotes, split by | instead of &, with their commas and slashes
        // left unencoded.
        QTest::newRow("quoted values")
            << R"(|Referer="http://portal.test/a,b"|User-Agent="Kelora Test,1.0")" << true;
        QTest::newRow("without the Referer") << "|User-Agent=Kelora%20Test%2C1.0" << false;
    }
    void sendsEntryHeaders() {
        QFETCH(QString, suffix);
        QFETCH(bool, plays);
        // The required values are written decoded, as they must arrive at the server.
        m_server->route(QJsonObject{{"path", "/guarded.ts"},
                                    {"file", "hevc_ac3.ts"},
                                    {"require_headers", QJsonObject{{"User-Agent", "Kelora Test,1.0"},
                                                                    {"Referer", "http://portal.test/a,b"}}}});
        const QString url = m_server->url("/guarded.ts") + suffix;
        m_engine->load(url);
        if (plays)
            QVERIFY2(waitFor("firstframe"), qPrintable(m_events.join(' ')));
        else
            QTRY_VERIFY_WITH_TIMEOUT(m_events.join(' ').contains("HTTP error 403"), 20000);

        // The command-line player gets the same address, suffix included, and has to come to the
        // same result as the engine.
        QProcess p;
        p.start(u"" KELORA_BUILD_DIR "/kelora-cli"_s, {"play", url, "--seconds", "0.2"});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), plays ? 0 : 1);
    }

    void masterPlaylist() {
        const QByteArray text =
            "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000,CODECS=\"avc1.4d401f,mp4a.40.2\","
            "RESOLUTION=1280x720\nhi/index.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=200000\nlo.m3u8\n";
        // The variants keep the playlist's order: 800000 stays ahead of 200000. The comma inside
        // the quoted CODECS value must not end the attribute, or the RESOLUTION behind it would be
        // misread.
        const auto v = parseHlsVariants(text);
        QCOMPARE(v.size(), 2);
        QCOMPARE(v[0].codecs, "avc1.4d401f,mp4a.40.2");
        QCOMPARE(v[0].width, 1280);
        // The second entry has no RESOLUTION; the variant is kept and its height reads as 0.
        QCOMPARE(v[1].height, 0);
        QCOMPARE(v[1].uri, "lo.m3u8");
        // A media playlist lists segments and no variants, so the result is empty.
        QVERIFY(parseHlsVariants("#EXTM3U\n#EXTINF:2,\nseg0.ts\n").isEmpty());
    }
};

// A core application is enough, since the engine runs without output; its event loop still
// delivers the signals.
QTEST_GUILESS_MAIN(TestMediaEngine)
#include "tst_media_engine.moc"
