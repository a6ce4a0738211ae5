/*
 * Checks how PlaybackStateStore remembers what was played, using a real settings file in a
 * temporary folder. A record comes into being with markPlaybackStarted; savePlaybackPosition then
 * updates a record that exists, and getPlaybackState and the recent-playback calls read the
 * records back. Each test row gets a new folder with three objects on it: the settings, the store
 * under test and a raw SettingsStore that inspects or plants the stored text. No player takes
 * part, so positions and durations are plain numbers passed in.
 */
#include "platform/app_paths.h"
#include "platform/settings.h"
#include "player/playback_state.h"

#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <limits>
#include <memory>

using namespace kelora;

namespace {
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
// savedPosition turns this into nullopt before it calls the store, so the store does not receive
// -1 as a duration.
constexpr double none = -1; // a table's "no duration given"
} // namespace

class TestPlaybackState : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<SettingsStore> m_raw; // the same file, as stored text
    std::unique_ptr<PlaybackStateStore> m_store;
    // Numbers both the folders and the clock's stamps, and is not reset between tests, so no two
    // rows share a folder. Tick 7, for example, gives a stamp ending in 10:00:07.000Z; the zero
    // padding keeps such stamps in order as text too.
    int m_tick = 0;

    // A movie leaves the last four fields empty; startEpisode uses them for the episode.
    void startMovie(const QString& id) {
        m_store->markPlaybackStarted(
            {"p1", ContentType::Vod, id, "Movie " + id, "http://img/" + id, {}, {}, {}, {}});
    }
    // Episodes share the item id s1, so the series has one record, and the child id tells which
    // episode was played. The id also becomes the episode number and so has to be numeric: "4"
    // gives 4.0.
    void startEpisode(const QString& episodeId) {
        m_store->markPlaybackStarted({"p1",
                                      ContentType::Series,
                                      "s1",
                                      "Show",
                                      {},
                                      episodeId,
                                      "Episode " + episodeId,
                                      1,
                                      episodeId.toDouble()});
    }

private slots:
    void init() {
        const QString folder = m_dir.filePath(QString("data-%1").arg(++m_tick));
        QVERIFY(QDir().mkpath(folder));
        m_settings = std::make_unique<Settings>(folder);
        m_raw = std::make_unique<SettingsStore>(AppPaths::settingsFile(folder));
        m_store = std::make_unique<PlaybackStateStore>(*m_settings);
        // Strictly increasing stamps, so that the order of starts is the order of the records.
        m_store->setClock(
            [this] { return QString("2024-05-01T10:00:%1.000Z").arg(++m_tick, 2, 10, QChar('0')); });
    }

    // One save after a start, on a movie or an episode: what the record keeps.
    void savedPosition_data() {
        // The rows pin down when a position is kept: at least 10 s in, below 0.9 of the duration
        // and with more than 60 s left. When the position is dropped, the duration goes with it.
        QTest::addColumn<ContentType>("type");
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("duration");
        QTest::addColumn<int>("keptPosition"); // -1: none kept
        QTest::addColumn<int>("keptDuration");
        QTest::addColumn<QString>("keptChild"); // empty: no child id
        QTest::newRow("0:09 is too short") << ContentType::Vod << 9.0 << 6000.0 << -1 << -1 << "";
        QTest::newRow("0:10 is kept") << ContentType::Vod << 10.0 << 6000.0 << 10 << 6000 << "";
        QTest::newRow("fractions are floored") << ContentType::Vod << 754.9 << 6000.7 << 754 << 6000 << "";
        // 5399 / 6000 is 0.8998, just under the limit.
        QTest::newRow("1:29:59 of 100 min kept")
            << ContentType::Vod << 5399.0 << 6000.0 << 5399 << 6000 << "";
        QTest::newRow("1:30:00 of 100 min is 0.9, dropped")
            << ContentType::Vod << 5400.0 << 6000.0 << -1 << -1 << "";
        // 240 / 300 is only 0.8, but exactly 60 s are left, and that already counts as finished.
        QTest::newRow("4:00 of 5 min, 60 s tail") << ContentType::Vod << 240.0 << 300.0 << -1 << -1 << "";
        // 61 s are left and 239 / 300 is about 0.797, so neither limit is reached.
        QTest::newRow("3:59 of 5 min kept") << ContentType::Vod << 239.0 << 300.0 << 239 << 300 << "";
        // Without a duration the two limits at the end cannot apply, so the 10 s minimum alone
        // decides.
        QTest::newRow("no duration") << ContentType::Vod << 10.0 << none << 10 << -1 << "";
        // Taken as a real length, 0 would put 7200 s far past the end. The 0 is still stored,
        // unlike the infinite duration in the next row, which is left out.
        QTest::newRow("zero duration counts as none") << ContentType::Vod << 7200.0 << 0.0 << 7200 << 0 << "";
        QTest::newRow("infinite duration (live-like)") << ContentType::Vod << 30.0 << inf << 30 << -1 << "";
        QTest::newRow("position not a number") << ContentType::Vod << notANumber << 6000.0 << -1 << -1 << "";
        QTest::newRow("episode kept with its id")
            << ContentType::Series << 100.0 << 1500.0 << 100 << 1500 << "7";
        // 1490 / 1500 is 0.993, so the position goes, but the record still tells which episode was
        // played last.
        QTest::newRow("finished episode keeps its id")
            << ContentType::Series << 1490.0 << 1500.0 << -1 << -1 << "7";
    }
    void savedPosition() {
        QFETCH(ContentType, type);
        QFETCH(double, position);
        QFETCH(double, duration);
        QFETCH(int, keptPosition);
        QFETCH(int, keptDuration);
        QFETCH(QString, keptChild);
        if (type == ContentType::Vod)
            startMovie("42");
        else
            startEpisode("7");
        const QString id = type == ContentType::Vod ? "42" : "s1";
        const auto d = duration == none ? std::nullopt : std::optional<double>(duration);
        const auto child = type == ContentType::Series ? std::optional<QString>("7") : std::nullopt;
        const auto saved = m_store->savePlaybackPosition("p1", type, id, position, d, child);
        QVERIFY(saved);
        const auto stored = m_store->getPlaybackState("p1", type, id);
        QVERIFY(stored);
        // The returned record and the one read back must agree with the table, so a value that is
        // right in only one of them is caught. An absent value maps to the table's -1, which no
        // kept position can equal.
        for (const PlaybackRecord& r : {*saved, *stored}) {
            QCOMPARE(r.positionSeconds.value_or(-1), keptPosition);
            QCOMPARE(r.durationSeconds.value_or(-1), keptDuration);
            QCOMPARE(r.childId.value_or(QString()), keptChild);
        }
    }

    // A saved position outlives a new start, until the new playback saves again.
    void startKeepsPositionUntilNextSave() {
        startEpisode("3");
        m_store->savePlaybackPosition("p1", ContentType::Series, "s1", 600, 1500, QString("3"));
        startEpisode("3");
        auto r = m_store->getPlaybackState("p1", ContentType::Series, "s1");
        QCOMPARE(r->positionSeconds.value_or(-1), 600);
        // 2 s is under the 10 s minimum, so this save clears the stored 600 instead of leaving it
        // in place.
        m_store->savePlaybackPosition("p1", ContentType::Series, "s1", 2, 1500, QString("3"));
        r = m_store->getPlaybackState("p1", ContentType::Series, "s1");
        QVERIFY(!r->positionSeconds);
        QCOMPARE(*r->childId, "3");
    }

    // Another episode does not inherit the position saved in the previous one.
    void anotherEpisodeStartsAfresh() {
        startEpisode("3");
        m_store->savePlaybackPosition("p1", ContentType::Series, "s1", 600, 1500, QString("3"));
        // The record is the same one, under s1, but the child id changes from 3 to 4, and that is
        // what drops the saved numbers. With an unchanged id they stay, as
        // startKeepsPositionUntilNextSave shows.
        startEpisode("4");
        const auto r = m_store->getPlaybackState("p1", ContentType::Series, "s1");
        QVERIFY(!r->positionSeconds && !r->durationSeconds);
        QCOMPARE(*r->childId, "4");
        QCOMPARE(*r->childTitle, "Episode 4");
        QCOMPARE(*r->episode, 4.0);
    }

    void saveWithoutRecordDoesNothing() {
        QVERIFY(!m_store->savePlaybackPosition("p1", ContentType::Vod, "nope", 120, 6000));
        // Read from the raw file to show that nothing was written at all, not even an empty
        // object.
        QVERIFY(!m_raw->get(Settings::playbackStateKey));
    }

    void recentIsNewestFirstPerProviderAndType() {
        startMovie("1");
        startMovie("2");
        startEpisode("1");
        m_store->markPlaybackStarted({"p2", ContentType::Vod, "9", "Elsewhere", {}, {}, {}, {}, {}});
        // Saving counts as recent activity: movie 1 was started before movie 2, but this later
        // save moves it to the front of the list.
        m_store->savePlaybackPosition("p1", ContentType::Vod, "1", 50, 6000);
        QStringList order;
        for (const PlaybackRecord& r : m_store->listRecentPlayback("p1", ContentType::Vod))
            order << r.itemId;
        QCOMPARE(order, QStringList({"1", "2"}));
        QCOMPARE(m_store->recentPlaybackIds("p1", ContentType::Vod), QSet<QString>({"1", "2"}));
        QCOMPARE(m_store->recentPlaybackIds("p1", ContentType::Series), QSet<QString>({"s1"}));
        // All records live in one JSON object under a single settings key, each named
        // provider:type:item.
        const auto stored =
            QJsonDocument::fromJson(m_raw->get(Settings::playbackStateKey)->toUtf8()).object();
        QVERIFY(stored.contains("p1:vod:1") && stored.contains("p2:vod:9") &&
                stored.contains("p1:series:s1"));
    }

    // A hand-edited store may hold numbers no position can have: they read as no position.
    void outOfRangeNumbersReadAsAbsent() {
        // Neither number fits a 64-bit integer, whose range ends near 9.2e18 on both sides.
        // Converting such a double to an integer is undefined in C++, so the range has to be
        // checked before the conversion.
        m_raw->set(Settings::playbackStateKey,
                   R"({"p1:vod:42":{"playlistId":"p1","type":"vod","itemId":"42","title":"M",)"
                   R"("positionSeconds":1e300,"durationSeconds":-1e19,"lastPlayedAt":"x"}})");
        const auto record = m_store->getPlaybackState("p1", ContentType::Vod, "42");
        QVERIFY(record);
        QVERIFY(!record->positionSeconds);
        QVERIFY(!record->durationSeconds);
        // The bad numbers do not cost the whole record: it is still listed, even with a
        // lastPlayedAt that is no time.
        QCOMPARE(m_store->listRecentPlayback("p1", ContentType::Vod).size(), 1);
    }

    // Whatever is in the store that is not an object of records reads as empty, and the next
    // write replaces it.
    void unreadableStoreReadsEmpty_data() {
        QTest::addColumn<QString>("text");
        // Valid JSON with a plausible record in it, but an array has no keys to look a record up
        // by.
        QTest::newRow("array") << R"([{"playlistId":"p1","type":"vod","itemId":"42"}])";
        QTest::newRow("not JSON") << "{p1:vod:42";
        QTest::newRow("a string") << R"("p1:vod:42")";
        QTest::newRow("empty") << "";
    }
    void unreadableStoreReadsEmpty() {
        QFETCH(QString, text);
        m_raw->set(Settings::playbackStateKey, text);
        QVERIFY(!m_store->getPlaybackState("p1", ContentType::Vod, "42"));
        QVERIFY(m_store->listRecentPlayback("p1", ContentType::Vod).isEmpty());
        // With nothing readable there is no record to update, so the save is refused just as in
        // saveWithoutRecordDoesNothing.
        QVERIFY(!m_store->savePlaybackPosition("p1", ContentType::Vod, "42", 120));
        // A start needs no earlier record, so it is the write that replaces the unreadable text.
        startMovie("42");
        QCOMPARE(m_store->recentPlaybackIds("p1", ContentType::Vod), QSet<QString>({"42"}));
    }
};

QTEST_GUILESS_MAIN(TestPlaybackState)
#include "tst_playback_state.moc"
