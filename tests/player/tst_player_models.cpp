/*
 * Checks the rules that the player models add to the engine: how the live player retries and
 * changes its playback path, how the VOD player opens, resumes, reports and reacts to keys, and
 * how the broadcast overlay shows its card, badges and history. The live and VOD tests play
 * generated media from the fixture server through real mpv, built by the livePlayer and vodPlayer
 * helpers, and mostly poll until the model reaches a state. The overlay tests need no media and
 * call the model directly. One settings file is shared by the whole run.
 */
#include "fixture_server.h"
#include "host/host_window.h"
#include "platform/app_paths.h"
#include "platform/settings.h"
#include "player/playback_state.h"
#include "player_media.h"
#include "test_env.h"
#include "ui/player/broadcast_overlay_model.h"
#include "ui/player/live_player_model.h"
#include "ui/player/vod_player_model.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;

using namespace kelora;

namespace {
constexpr MediaEngine::Options headless{false, false, 1};

// Records what the VOD player asks of the window.
class FakeWindow : public HostWindow {
public:
    // The calls in order, with flags written as 0 or 1: setFullscreen(false) is noted as
    // fullscreen:0.
    QStringList calls;
    void setDecorations(bool on) override { calls << u"decorations:%1"_s.arg(on); }
    void setFullscreen(bool on) override { calls << u"fullscreen:%1"_s.arg(on); }
    // Answering true means that the tests cover a window that accepts this mode.
    bool setSimpleFullscreen(bool on) override {
        calls << u"simple:%1"_s.arg(on);
        return true;
    }
    void close() override {}
    QJsonObject state() const override { return {}; }
};
} // namespace

// The players' rules on real mpv without output, against ffmpeg-made media on a fixture server.
class TestPlayerModels : public QObject {
    Q_OBJECT
    test::TempDataDir m_data;
    // Members are initialised in the order they are declared, so m_data has to stay above this one
    // and m_raw.
    std::unique_ptr<Settings> m_settings = std::make_unique<Settings>(m_data.path());
    SettingsStore m_raw{AppPaths::settingsFile(m_data.path())}; // the same file, as stored text
    QTemporaryDir m_media;
    std::unique_ptr<test::FixtureServer> m_server;

    // Makes a live player for channel 7. The engine preference is stored before the model is
    // created, and removed when none is given, so that a value from an earlier test does not carry
    // over. There is no call that starts playback: the tests set these properties and then wait.
    std::unique_ptr<LivePlayerModel> livePlayer(const QString& url, const QString& preference = {}) {
        if (preference.isEmpty())
            m_raw.remove(Settings::playbackEngineKey);
        else
            m_raw.set(Settings::playbackEngineKey, preference);
        auto p = std::make_unique<LivePlayerModel>(headless, m_settings.get());
        // A short pause between attempts, so tests that need several failed loads stay quick.
        p->setRetryDelayMs(20);
        p->setProvider({{"id", "p1"}, {"type", "m3u"}, {"url", m_server->url("/list.m3u")}});
        p->setChannelId("7");
        p->setChannelName("News");
        p->setChannelUrl(url);
        return p;
    }

    // Keeps the player together with the store it was given a pointer to. Members are destroyed in
    // reverse order, so the player goes before its store.
    struct Vod {
        std::unique_ptr<PlaybackStateStore> store;
        std::unique_ptr<VodPlayerModel> player;
        QStringList steps;
    };
    // The player comes back closed. A test calls setOpen(true) itself and can first prepare stored
    // records, routes or a window.
    Vod vodPlayer(const QString& url, const QString& type = "vod", const QString& episode = {}) {
        Vod v;
        v.store = std::make_unique<PlaybackStateStore>(*m_settings);
        // The last value differs from the one in headless, with which a silent server fails after
        // 1 s (see "never answers"). Such an early failure would come before the 5 s stall that
        // vodStallsWithoutMetadata waits for.
        v.player = std::make_unique<VodPlayerModel>(MediaEngine::Options{false, false, 10}, v.store.get());
        VodPlayerModel* p = v.player.get();
        QStringList* steps = &v.steps;
        // statusChanged may come several times within one step, so a step is added only when it
        // differs from the last one, and only while a status is shown.
        connect(p, &VodPlayerModel::statusChanged, p, [p, steps] {
            if (p->hasStatus() && (steps->isEmpty() || steps->last() != p->step()))
                *steps << p->step();
        });
        p->setPlaylistId("p1");
        p->setItemType(type);
        p->setItemId(type == "vod" ? "m1" : "s1");
        p->setEpisodeId(episode);
        p->setUrl(url);
        return v;
    }

private slots:
    void initTestCase() {
        const QString err = test::makePlayerMedia(m_media.path());
        QVERIFY2(err.isEmpty(), qPrintable(err));
        m_server = std::make_unique<test::FixtureServer>(m_media.path());
        QVERIFY(m_server->isRunning());
    }
    // Runs before each row, as a route or a playback record left by one test would change the
    // outcome of the next. The engine preference is not cleared here; livePlayer takes care of it.
    void init() {
        m_server->reset();
        m_raw.remove(Settings::playbackStateKey);
    }

    // ---- live player ----

    // With no preference the strip plays through the tuned path: lowest variant first, and the
    // stream facts reported as they become known.
    void liveStripPlaysAndReports() {
        auto p = livePlayer(m_server->url("/hls/master.m3u8"));
        QVariantMap stats;
        connect(p.get(), &LivePlayerModel::streamStatsChange, this, [&stats](const QVariantMap& s) {
            QVERIFY(!s.isEmpty());
            // A signal may carry just some of the facts, so they are merged into one map, where a
            // newer value replaces an older one under the same key.
            stats.insert(s);
        });
        QCOMPARE(p->loadingText(), QString::fromUtf8("Loading News…"));
        QTRY_VERIFY_WITH_TIMEOUT(p->engine()->state() == MediaEngine::State::Playing, 20000);
        QCOMPARE(p->engineInUse(), "auto");
        QVERIFY(!p->loading());
        QVERIFY(p->error().isEmpty());
        // 406 is the lower variant's playlist bandwidth of 405900 bits per second, rounded to
        // kbps. It is polled because it may arrive after playback has begun.
        QTRY_COMPARE(stats.value("bitrateKbps").toInt(), 406);
        QCOMPARE(stats.value("resolution").toString(), QString::fromUtf8("320×180"));
        QCOMPARE(stats.value("codecs").toString(), "h264 / aac");
        QCOMPARE(p->engine()->currentVariant(), 0);
    }

    // Four fatal network errors in a row show the message while loading goes on; the load that
    // then succeeds clears it.
    void liveNetworkErrorsClearOnSuccess() {
        // The route answers 404 four times; after that the real playlist is served, so the fifth
        // load succeeds.
        m_server->route(QJsonObject{{"path", "/hls/master.m3u8"}, {"status", 404}, {"times", 4}});
        auto p = livePlayer(m_server->url("/hls/master.m3u8"));
        QStringList errors;
        int attempts = 0;
        // Connected after livePlayer has returned, and yet all five attempts must be counted, so
        // the first load has to start later, from the event loop.
        connect(p->engine(), &MediaEngine::loadStarted, this, [&attempts] { ++attempts; });
        // Notes a message once, with the attempt it appeared in. startsWith is used because the
        // noted text has the attempt number added at its end.
        connect(p.get(), &LivePlayerModel::statusChanged, this, [&] {
            if (!p->error().isEmpty() && (errors.isEmpty() || !errors.last().startsWith(p->error())))
                errors << u"%1 in attempt %2"_s.arg(p->error()).arg(attempts);
        });
        QTRY_VERIFY_WITH_TIMEOUT(p->engine()->state() == MediaEngine::State::Playing, 20000);
        QCOMPARE(attempts, 5);
        // The first three failures stay silent and the fourth shows the message, hence a single
        // entry that names attempt 4.
        QCOMPARE(errors,
                 QStringList{"Network error loading stream: http: HTTP error 404 Not Found in attempt 4"});
        QVERIFY(p->error().isEmpty());
        QVERIFY(!p->loading());
    }

    void liveFailures_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("preference");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("engineInUse");
        QTest::newRow("no URL") << ""
                                << ""
                                << "No stream URL"
                                << "auto";
        QTest::newRow("never answers") << "/hang.m3u8"
                                       << ""
                                       << "Network error loading stream: no answer from the server within 1 s"
                                       << "auto";
        // On the tuned path a 404 is retried and later shown with its HTTP details; mpv's defaults
        // give this plain message instead.
        QTest::newRow("native: first error") << "/missing.m3u8"
                                             << "native"
                                             << "Failed to load stream"
                                             << "native";
        QTest::newRow("not a URL mpv can open") << "file:///nonexistent/kelora.ts"
                                                << ""
                                                << "Stream error: "
                                                << "auto";
        // Two decode failures on the tuned path move the player to mpv's defaults, which fail too.
        QTest::newRow("decode failures") << "/garbage.ts"
                                         << ""
                                         << "Failed to load stream"
                                         << "native";
        // The stored value includes JSON quotes and must be read as the same preference as the
        // bare word.
        QTest::newRow("stored as JSON text") << "/missing.m3u8"
                                             << "\"native\""
                                             << "Failed to load stream"
                                             << "native";
    }
    void liveFailures() {
        QFETCH(QString, path);
        QFETCH(QString, preference);
        QFETCH(QString, error);
        QFETCH(QString, engineInUse);
        // The 30 s outlast the 20 s the test waits, so the expected message cannot come from the
        // server giving up first.
        m_server->route(QJsonObject{{"path", "/hang.m3u8"}, {"hang", true}, {"hang_seconds", 30}});
        // Table values with a leading slash are paths on the fixture server; others, such as the
        // file: address, go to the player as they are.
        auto p = livePlayer(path.startsWith('/') ? m_server->url(path) : path, preference);
        QTRY_VERIFY_WITH_TIMEOUT(!p->error().isEmpty(), 20000);
        // Only the beginning is compared, so rows such as "Stream error: " leave the engine's own
        // wording open.
        QVERIFY2(p->error().startsWith(error), qPrintable(p->error()));
        QCOMPARE(p->engineInUse(), engineInUse);
        QVERIFY(p->engine()->state() != MediaEngine::State::Playing);
    }

    // "streamkit" keeps the tuned path however often decoding fails.
    void streamkitNeverSwitches() {
        auto p = livePlayer(m_server->url("/garbage.ts"), "streamkit");
        QSignalSpy failed(p->engine(), &MediaEngine::failed);
        // Two decode failures are enough to move a player without a preference to native, so by
        // the third a switch would have shown.
        QTRY_VERIFY_WITH_TIMEOUT(failed.size() >= 3, 20000);
        QCOMPARE(failed.first().at(0).value<MediaEngine::ErrorKind>(), MediaEngine::ErrorKind::Media);
        QCOMPARE(p->engineInUse(), "streamkit");
        // The failures go on without a message to the user.
        QVERIFY(p->error().isEmpty());
    }

    // ---- VOD player ----

    void vodResumes_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("episode");
        QTest::addColumn<bool>("resumes");
        QTest::newRow("movie") << "vod"
                               << "" << true;
        QTest::newRow("the saved episode") << "series"
                                           << "e1" << true;
        QTest::newRow("another episode starts at 0") << "series"
                                                     << "e2" << false;
    }
    void vodResumes() {
        QFETCH(QString, type);
        QFETCH(QString, episode);
        QFETCH(bool, resumes);
        Vod v = vodPlayer(m_server->url("/long.mp4"), type, episode);
        const QString item = type == "vod" ? "m1" : "s1";
        // Dereferenced unchecked, so the table may hold only type names that contentTypeFromText
        // knows.
        const ContentType kind = *kinds::contentTypeFromText(type);
        const auto saved = type == "series" ? std::optional<QString>("e1") : std::nullopt;
        // For the row with e2 the second start names another episode than the save, and this makes
        // the store drop the 40 s.
        const auto playing = type == "series" ? std::optional<QString>(episode) : std::nullopt;
        v.store->markPlaybackStarted({"p1", kind, item, "Title", {}, saved, {}, {}, {}});
        // 40 of 120 s is a position the store keeps: it is over 10 s, under 0.9 x 120 = 108 s, and
        // 80 s from the end.
        v.store->savePlaybackPosition("p1", kind, item, 40, 120, saved);
        // The screen records the start of what the user plays now.
        v.store->markPlaybackStarted({"p1", kind, item, "Title", {}, playing, {}, {}, {}});
        QSignalSpy positions(v.player.get(), &VodPlayerModel::positionSaved);
        v.player->setOpen(true);
        QTRY_VERIFY_WITH_TIMEOUT(v.player->started(), 20000);
        QVERIFY(!v.player->hasStatus());
        QVERIFY(v.steps.startsWith({"connecting"}));
        const double at = v.player->engine()->position();
        // Playback goes on between the start and this reading, so a range of 10 s is accepted
        // instead of an exact value.
        QVERIFY2(resumes ? (at >= 40 && at < 50) : at < 10, qPrintable(QString::number(at)));
        // Without this wait the e2 row could pass with no save at all, since its record has no
        // position beforehand either.
        QTRY_VERIFY(!positions.isEmpty());
        v.player->setOpen(false);
        const auto record = v.store->getPlaybackState("p1", kind, item);
        if (resumes)
            QVERIFY(record->positionSeconds.value_or(0) >= 40);
        else
            QVERIFY(!record->positionSeconds); // under 10 s: dropped
        if (type == "series")
            QCOMPARE(*record->childId, episode);
    }

    void vodHlsStages() {
        Vod v = vodPlayer(m_server->url("/hls/master.m3u8"));
        v.player->setOpen(true);
        QTRY_VERIFY_WITH_TIMEOUT(v.player->started(), 20000);
        // Only the two opening steps are fixed. Buffering must come at some point, whatever lies
        // between.
        QVERIFY2(v.steps.mid(0, 2) == QStringList({"connecting", "manifest"}), qPrintable(v.steps.join(' ')));
        QVERIFY2(v.steps.contains("buffering"), qPrintable(v.steps.join(' ')));
        QVERIFY(!v.player->failed());
    }

    void vodMessages_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        // This row and the next fail for different reasons, a missing file and data that cannot be
        // decoded. They share the title, and the body differs just in the word for the item.
        QTest::newRow("movie fails")
            << "/missing.mp4"
            << "vod"
            << "Playback failed"
            << "This video format or stream URL could not be played in this window. Try "
               "opening it externally.";
        QTest::newRow("episode fails")
            << "/garbage.ts"
            << "series"
            << "Playback failed"
            << "This episode format or stream URL could not be played in this window. "
               "Try opening it externally.";
        QTest::newRow("no movie URL") << ""
                                      << "vod"
                                      << "No movie URL"
                                      << "Provider did not include a playable movie URL.";
        QTest::newRow("no episode URL") << ""
                                        << "series"
                                        << "No episode URL"
                                        << "Provider did not include a playable episode URL.";
    }
    void vodMessages() {
        QFETCH(QString, path);
        QFETCH(QString, type);
        QFETCH(QString, title);
        QFETCH(QString, body);
        Vod v = vodPlayer(path.isEmpty() ? QString() : m_server->url(path), type, "e1");
        v.player->setOpen(true);
        QTRY_VERIFY_WITH_TIMEOUT(v.player->failed(), 20000);
        // The picture has to make way for the message once playback has failed.
        QVERIFY(!v.player->showVideo());
        QCOMPARE(v.player->messageTitle(), title);
        QCOMPARE(v.player->messageBody(), body);
        // Opening externally is offered even after a failure, as long as the item has an address
        // to hand over.
        QCOMPARE(v.player->canOpenExternally(), !path.isEmpty());
    }

    // No metadata within 5 s: the stalled stage with the diagnostics of that moment; it keeps trying.
    void vodStallsWithoutMetadata() {
        m_server->route(QJsonObject{{"path", "/slow.mp4"}, {"hang", true}, {"hang_seconds", 30}});
        Vod v = vodPlayer(m_server->url("/slow.mp4"));
        v.player->setOpen(true);
        // Read straight after setOpen, before the event loop has run, so the first step must be
        // set by that call itself.
        QCOMPARE(v.player->stepText(), "Connecting to provider stream...");
        QCOMPARE(v.player->sourceLabel(), "direct MP4");
        QTRY_COMPARE_WITH_TIMEOUT(v.player->step(), "stalled", 10000);
        QCOMPARE(v.player->detail(),
                 QString::fromUtf8("Still waiting for provider metadata after 5s · readyState "
                                   "0/4 · networkState 2 · buffered 0.0s"));
        QCOMPARE(v.player->stepText(), "Still opening stream. Waiting for provider...");
        const qint64 elapsed = (QDateTime::currentMSecsSinceEpoch() - v.player->startedAt()) / 1000;
        QCOMPARE(v.player->elapsedText(), u"Elapsed: %1s"_s.arg(elapsed));
        // The stage begins after 5 s and the division drops fractions, so 4 leaves a second of
        // slack.
        QVERIFY(elapsed >= 4);
        QVERIFY(!v.player->failed());
    }

    void vodHoldsTheWindowInFullScreen() {
        // Declared before the player, which keeps a pointer to it, so the window is still alive
        // when the player is destroyed.
        FakeWindow window;
        Vod v = vodPlayer(m_server->url("/h264_aac.mp4"));
        v.player->setHostWindow(&window);
        v.player->setOpen(true);
        // The event loop has not run yet, so opening has to change the window within the call:
        // first the decorations go, then simple full screen is turned on.
        QCOMPARE(window.calls, QStringList({"decorations:0", "simple:1"}));
        window.calls.clear();
        v.player->setOpen(false);
        // Closing undoes the two changes in reverse order. Before that it leaves ordinary full
        // screen, although nothing in this test turned it on.
        QCOMPARE(window.calls, QStringList({"fullscreen:0", "simple:0", "decorations:1"}));
        QVERIFY(!v.player->hasStatus() && !v.player->started() && !v.player->failed());
    }

    void vodKeys() {
        Vod v = vodPlayer(m_server->url("/long.mp4"));
        v.player->setOpen(true);
        QTRY_VERIFY_WITH_TIMEOUT(v.player->started(), 20000);
        MediaEngine* e = v.player->engine();
        // handleKey returns true for a key it has used. By default QTRY_VERIFY gives up after 5 s,
        // so plain playback from near 0 could not reach 10 s in time; it takes the jump.
        QVERIFY(v.player->handleKey(Qt::Key_Right));
        QTRY_VERIFY(e->position() >= 10);
        QVERIFY(v.player->handleKey(Qt::Key_Space));
        QTRY_COMPARE(e->state(), MediaEngine::State::Paused);
        QVERIFY(v.player->handleKey(Qt::Key_M));
        QTRY_VERIFY(e->isMuted());
        // Backspace does not close the player by itself. It emits a request, and acting on it is
        // left to whoever listens.
        QSignalSpy close(v.player.get(), &VodPlayerModel::closeRequested);
        QVERIFY(v.player->handleKey(Qt::Key_Backspace));
        QCOMPARE(close.size(), 1);
        // A key without a function returns false, which lets the caller pass it on.
        QVERIFY(!v.player->handleKey(Qt::Key_A));
    }

    void sourceLabel_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("label");
        // The .mkv is inside the percent-encoded url parameter and another parameter follows it,
        // so the format must be found there and not at the end of the address.
        QTest::newRow("proxied mkv")
            << "http://proxy.example/proxy/stream?url=http%3A%2F%2Fsrv%2Fmovie%2F1.mkv&_auth=x"
            << "proxied MKV";
        QTest::newRow("direct hls") << "http://srv.example/live/u/p/1.m3u8"
                                    << "direct HLS";
        // With no extension to go by, the label falls back to plain "video".
        QTest::newRow("no extension") << "http://srv.example/stream/1"
                                      << "direct video";
        // The path has no extension; the type in the query is what marks this as HLS.
        QTest::newRow("mpegurl type") << "http://srv.example/get?type=mpegurl"
                                      << "direct HLS";
        // The dot in the folder a.b must not pass for an extension, upper case must not matter,
        // and the query behind the name has to be ignored.
        QTest::newRow("extension before query") << "http://srv.example/a.b/film.MP4?token=1"
                                                << "direct MP4";
        QTest::newRow("local file") << "file:///home/u/Downloads/film.mkv"
                                    << "direct MKV";
    }
    void sourceLabel() {
        QFETCH(QString, url);
        QFETCH(QString, label);
        QCOMPARE(VodPlayerModel::sourceLabel(url), label);
    }

    // ---- broadcast overlay ----

    void overlayCardAndBadges() {
        BroadcastOverlayModel o;
        o.setChannelId("7");
        o.setChannelName("News");
        // The channel name serves as the title until a program is known; the program's title then
        // replaces it.
        QCOMPARE(o.title(), "News");
        o.setCurrentProgram({{"title", "Evening"}, {"description", "d"}, {"start", 0}, {"stop", 3600}});
        QCOMPARE(o.title(), "Evening");
        QVERIFY(o.timeRange().contains(QString::fromUtf8(" – ")));
        // Times are shown without seconds: 20:15 passes, while 20:15:00 would match the pattern
        // and fail.
        QVERIFY2(!o.timeRange().contains(QRegularExpression(":\\d\\d:\\d\\d")), qPrintable(o.timeRange()));
        o.updateStats({{"resolution", QString::fromUtf8("1920×1080")}, {"bitrateKbps", 4500}});
        // The second update carries other keys than the first and must not clear the badges
        // already filled, since facts may arrive in pieces.
        o.updateStats({{"codecs", "h264 / aac"}});
        QCOMPARE(o.resolutionBadge(), QString::fromUtf8("1920×1080"));
        // The number follows the locale, so 4500 may read 4,500 or 4.500; building the expected
        // text with QLocale keeps the test independent of the machine.
        QCOMPARE(o.bitrateBadge(), QLocale().toString(4500) + " kbps");
        QCOMPARE(o.codecsBadge(), "h264 / aac");
        QVERIFY(o.cardVisible());
        // The card goes away without any call. The 6 s are an upper limit for the test, not the
        // exact time.
        QTRY_VERIFY_WITH_TIMEOUT(!o.cardVisible(), 6000);
        o.setChannelId("8"); // a new channel: no facts yet, and the card shows
        QVERIFY(o.cardVisible());
        QVERIFY(o.resolutionBadge().isEmpty() && o.bitrateBadge().isEmpty() && o.codecsBadge().isEmpty());
    }

    void overlayKeysAndHistory() {
        BroadcastOverlayModel o;
        QVariantList history;
        // Twelve entries with the ids 101 to 112. Odd ones have no channel number, and even ones
        // get ten times their index, so entry 2 has number 20.
        for (int i = 1; i <= 12; ++i)
            history << QVariantMap{{"channelId", QString::number(100 + i)},
                                   {"name", u"Ch %1"_s.arg(i)},
                                   {"number", i % 2 ? QVariant() : QVariant(QString::number(i * 10))}};
        o.setHistory(history);
        QAbstractItemModel* recent = o.recentChannels();
        // Twelve entries were given, but the list shows no more than ten.
        QCOMPARE(recent->rowCount(), 10);
        // Without a channel number the label falls back to the place in the list, marked with #.
        // With one, as in the next row, the number stands there instead.
        QCOMPARE(recent->index(0, 0).data(RecentChannelsModel::LabelRole).toString(), "#1. Ch 1");
        QCOMPARE(recent->index(1, 0).data(RecentChannelsModel::LabelRole).toString(), "20. Ch 2");
        // Rows count from 0 and positions from 1.
        QCOMPARE(recent->index(1, 0).data(RecentChannelsModel::PositionRole).toInt(), 2);

        QSignalSpy back(&o, &BroadcastOverlayModel::backToBarRequested);
        QSignalSpy selected(&o, &BroadcastOverlayModel::historySelected);
        QSignalSpy cleared(&o, &BroadcastOverlayModel::clearHistoryRequested);
        o.toggleHistory();
        QVERIFY(o.historyOpen());
        QVERIFY(o.handleKey(Qt::Key_Return));
        QVERIFY(!o.historyOpen());
        QVERIFY(!o.handleKey(Qt::Key_Up)); // shows the card and passes on
        // With the history closed, both Backspace and Escape ask to go back to the bar, which
        // makes the two signals counted below.
        QVERIFY(o.handleKey(Qt::Key_Backspace));
        QVERIFY(o.handleKey(Qt::Key_Escape));
        QCOMPARE(back.size(), 2);
        o.toggleHistory();
        o.selectHistory(2);
        // Row 2 is the third entry, so its id is 100 + 3. Reading first() also shows that the
        // Return key above closed the history without selecting some other channel.
        QCOMPARE(selected.first().at(0).toString(), "103");
        QVERIFY(!o.historyOpen());
        o.toggleHistory();
        // Clearing is a request as well: the test expects the signal and a closed list, while the
        // entries themselves came from outside through setHistory.
        o.clearHistory();
        QCOMPARE(cleared.size(), 1);
        QVERIFY(!o.historyOpen());
    }
};

// Unlike the GUILESS macro of the other two test programs, this one creates a GUI application when
// Qt GUI is linked, and the run then needs a Qt platform plugin.
QTEST_MAIN(TestPlayerModels)
#include "tst_player_models.moc"
