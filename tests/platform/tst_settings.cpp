/*
 * Checks that each setting is kept as JSON text in a settings file, and what the typed properties
 * give back when that text is missing, malformed or of the wrong type. The table-driven tests
 * reach the properties by name through Qt's meta-object system, so one body serves many settings,
 * while a raw store on the same file shows or plants the exact text. This relies on the raw store
 * and the settings object seeing each other's writes. Each test, and each table row, has a
 * temporary folder of its own, so no values carry over.
 */
#include "platform/app_paths.h"
#include "platform/settings.h"

#include <QDir>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

using namespace Qt::StringLiterals;

using namespace kelora;

namespace {
// Wraps the state in a QVariant so that a sidebar row fits the same column as the plain values. An
// empty playlist or category means that none is selected.
QVariant sidebar(const QString& playlist, const QString& category, const QStringList& expanded, double top) {
    return QVariant::fromValue(VodSidebarState{playlist, category, expanded, top});
}
} // namespace

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    // Each property writes its key with the value as JSON text, and reads it back from that text.
    void keysAndStoredText_data() {
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        // The proxy travels as a QJsonValue around the object, because that type can also be
        // undefined, which is how no proxy is expressed.
        QTest::newRow("proxy") << QByteArray("proxyConfig") << "kelora_proxy_config"
                               << QVariant::fromValue(
                                      QJsonValue(QJsonObject{{"url", "http://p"}, {"username", "u"}}))
                               << R"({"url":"http://p","username":"u"})";
        QTest::newRow("device") << QByteArray("deviceId") << "androidtv_device_id" << QVariant("ab-12")
                                << R"("ab-12")";
        QTest::newRow("account server") << QByteArray("accountServerUrl") << "kelora_account_server_url"
                                        << QVariant("http://127.0.0.1:1") << R"("http://127.0.0.1:1")";
        // The null playlist stays in the text as an explicit null; the key is not dropped.
        QTest::newRow("shell state") << QByteArray("shellState") << "kelora_sidebar_state"
                                     << QVariant::fromValue(QJsonObject{{"currentPage", "movies"},
                                                                        {"selectedPlaylistId", QJsonValue()}})
                                     << R"({"currentPage":"movies","selectedPlaylistId":null})";
        QTest::newRow("playback state")
            << QByteArray("playbackState") << "kelora_playback_state"
            << QVariant::fromValue(QJsonObject{{"p1:vod:42", QJsonObject{{"positionSeconds", 754}}}})
            << R"({"p1:vod:42":{"positionSeconds":754}})";
        QTest::newRow("engine") << QByteArray("playbackEngine") << "kelora_playback_engine"
                                << QVariant("native") << R"("native")";
        // False is the opposite of the default, so the write is a real change and the signal count
        // in the test body comes to one.
        QTest::newRow("hardware decoding")
            << QByteArray("hardwareDecoding") << "kelora_hardware_decoding" << QVariant(false) << "false";
        QTest::newRow("channel history")
            << QByteArray("channelHistory") << "kelora_live_channel_history"
            << QVariant::fromValue(QJsonObject{{"p1", QJsonArray{QJsonObject{{"channelId", "7"}}}}})
            << R"({"p1":[{"channelId":"7"}]})";
        QTest::newRow("movies sort") << QByteArray("moviesSortMode") << "kelora_movies_sort_mode"
                                     << QVariant("rating_desc") << R"("rating_desc")";
        QTest::newRow("series sort") << QByteArray("seriesSortMode") << "kelora_series_sort_mode"
                                     << QVariant("duration_asc") << R"("duration_asc")";
        // The empty category is written as null and read back as empty text. The keys stand in
        // alphabetical order because QJsonObject sorts them, whatever order the state has.
        QTest::newRow("movies sidebar")
            << QByteArray("moviesSidebarState") << "kelora_movies_sidebar_state"
            << sidebar("p1", "", {"p1", "p2"}, 120)
            << R"({"accordionScrollTop":120,"expandedPlaylistIds":["p1","p2"],"selectedCategoryId":null,"selectedPlaylistId":"p1"})";
        // The mirror case: here the playlist is null. An empty list is still written, as [], and
        // the offset keeps its fraction.
        QTest::newRow("series sidebar")
            << QByteArray("seriesSidebarState") << "kelora_series_sidebar_state" << sidebar("", "7", {}, 0.5)
            << R"({"accordionScrollTop":0.5,"expandedPlaylistIds":[],"selectedCategoryId":"7","selectedPlaylistId":null})";
        QTest::newRow("time-shift minutes")
            << QByteArray("timeShiftMinutes") << "kelora_timeshift_minutes" << QVariant(45) << "45";
        QTest::newRow("time-shift size")
            << QByteArray("timeShiftSizeMiB") << "kelora_timeshift_size_mib" << QVariant(2048) << "2048";
    }
    void keysAndStoredText() {
        QFETCH(QByteArray, property);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QTemporaryDir dir;
        Settings settings(dir.path());
        // A second view of the file, opened before the write, so the check below sees the stored
        // text and not a value held by the settings object.
        const SettingsStore raw(AppPaths::settingsFile(dir.path()));
        // The meta-property supplies the notify signal, so the spy works for a row without the row
        // having to name the signal.
        const QMetaProperty meta =
            settings.metaObject()->property(settings.metaObject()->indexOfProperty(property));
        QSignalSpy changed(&settings, meta.notifySignal());
        // True tells only that the property exists and took the value; whether the right text was
        // stored is for the next check.
        QVERIFY(settings.setProperty(property, value));
        QCOMPARE(raw.get(key), std::optional<QString>(text));
        QCOMPARE(settings.property(property), value);
        QVERIFY(settings.setProperty(property, value)); // the same again: no news
        QCOMPARE(changed.count(), 1);

        // The new object never saw the setter calls, so its value has to come from what was
        // stored.
        Settings reopened(dir.path());
        QCOMPARE(reopened.property(property), value);
    }

    // What does not have a key's shape reads as the property's default; entries written before
    // their property existed (plain text instead of a JSON string) read as they were meant.
    void storedValuesOfTheWrongShape_data() {
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("value");
        // A default QJsonValue is null, not undefined, so the undefined state has to be asked for
        // explicitly.
        const QVariant undefined = QVariant::fromValue(QJsonValue(QJsonValue::Undefined));
        const QVariant emptyObject = QVariant::fromValue(QJsonObject());
        QTest::newRow("proxy not json") << QByteArray("proxyConfig") << "kelora_proxy_config"
                                        << "{not json" << undefined;
        // An array is valid JSON and passes through unchanged: this property does not insist on an
        // object, and the fallback is for text that does not parse.
        QTest::newRow("proxy not an object") << QByteArray("proxyConfig") << "kelora_proxy_config"
                                             << "[1]" << QVariant::fromValue(QJsonValue(QJsonArray{1}));
        // The number is not converted to the text "5"; a device id has to be a JSON string.
        QTest::newRow("device a number") << QByteArray("deviceId") << "androidtv_device_id"
                                         << "5" << QVariant(QString());
        // Without quotes this is not JSON, and the result is empty. Only keys with a fixed set of
        // words, such as the engine and the sort modes below, are shown to accept plain text.
        QTest::newRow("server unquoted") << QByteArray("accountServerUrl") << "kelora_account_server_url"
                                         << "http://x" << QVariant(QString());
        QTest::newRow("shell state an array") << QByteArray("shellState") << "kelora_sidebar_state"
                                              << "[1]" << emptyObject;
        QTest::newRow("playback state not json") << QByteArray("playbackState") << "kelora_playback_state"
                                                 << "{\"p1:vod:1\":" << emptyObject;
        // A proper JSON string, but not a known engine, so the default "auto" is given.
        QTest::newRow("engine unknown") << QByteArray("playbackEngine") << "kelora_playback_engine"
                                        << "\"hls\"" << QVariant("auto");
        QTest::newRow("engine as plain text") << QByteArray("playbackEngine") << "kelora_playback_engine"
                                              << "streamkit" << QVariant("streamkit");
        // A string is not read as a boolean: "no" gives the default of true, not false.
        QTest::newRow("decoding as text") << QByteArray("hardwareDecoding") << "kelora_hardware_decoding"
                                          << "\"no\"" << QVariant(true);
        QTest::newRow("history an array") << QByteArray("channelHistory") << "kelora_live_channel_history"
                                          << "[{\"channelId\":\"1\"}]" << emptyObject;
        QTest::newRow("sort unknown") << QByteArray("moviesSortMode") << "kelora_movies_sort_mode"
                                      << "\"rating_up\"" << QVariant("title_asc");
        QTest::newRow("sort a number") << QByteArray("seriesSortMode") << "kelora_series_sort_mode"
                                       << "3" << QVariant("title_asc");
        QTest::newRow("sort as plain text") << QByteArray("seriesSortMode") << "kelora_series_sort_mode"
                                            << "year_desc" << QVariant("year_desc");
        // A value out of range gives the default of 1; it is not pulled back to the nearest limit.
        QTest::newRow("recording margin too long")
            << QByteArray("recordingStopLateMinutes") << "kelora_recording_stop_late_minutes"
            << "45" << QVariant(1);
        // 2.5 is neither rounded nor cut to a whole number, since 2 or 3 would differ from the
        // expected 1.
        QTest::newRow("recording margin a fraction")
            << QByteArray("recordingStartEarlyMinutes") << "kelora_recording_start_early_minutes"
            << "2.5" << QVariant(1);
        // 5 differs from the default, so this row proves that a good margin gets through and is
        // not replaced as well.
        QTest::newRow("recording margin kept")
            << QByteArray("recordingStartEarlyMinutes") << "kelora_recording_start_early_minutes"
            << "5" << QVariant(5);
        QTest::newRow("sidebar not json") << QByteArray("moviesSidebarState") << "kelora_movies_sidebar_state"
                                          << "{\"selectedPlaylistId\":" << sidebar("", "", {}, 0);
        // The buffer's limits: only whole numbers in range; anything else is the default.
        QTest::newRow("time-shift minutes zero")
            << QByteArray("timeShiftMinutes") << "kelora_timeshift_minutes"
            << "0" << QVariant(30);
        QTest::newRow("time-shift minutes a fraction")
            << QByteArray("timeShiftMinutes") << "kelora_timeshift_minutes"
            << "2.5" << QVariant(30);
        // The quotes make this a string, and a string of digits does not count as a number.
        QTest::newRow("time-shift minutes as text")
            << QByteArray("timeShiftMinutes") << "kelora_timeshift_minutes"
            << "\"10\"" << QVariant(30);
        QTest::newRow("time-shift size too small")
            << QByteArray("timeShiftSizeMiB") << "kelora_timeshift_size_mib"
            << "16" << QVariant(1024);
        // 1e9 is a whole number and fits in an int, so it is the upper limit that turns it away.
        // The result is the default, not that limit.
        QTest::newRow("time-shift size too large")
            << QByteArray("timeShiftSizeMiB") << "kelora_timeshift_size_mib"
            << "1e9" << QVariant(1024);
        // Fields are judged one by one, so a bad one does not spoil the rest: the playlist 5
        // becomes empty, "c" stays, the list keeps "a" and drops 1 and null, and the text "9"
        // gives an offset of 0.
        QTest::newRow("sidebar mistyped fields")
            << QByteArray("seriesSidebarState") << "kelora_series_sidebar_state"
            << R"({"selectedPlaylistId":5,"selectedCategoryId":"c","expandedPlaylistIds":["a",1,null],"accordionScrollTop":"9"})"
            << sidebar("", "c", {"a"}, 0);
    }
    void storedValuesOfTheWrongShape() {
        QFETCH(QByteArray, property);
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QVariant, value);
        QTemporaryDir dir;
        SettingsStore raw(AppPaths::settingsFile(dir.path()));
        QVERIFY(raw.set(key, text));
        // Opened after the raw write, so the planted text is already there when the object starts.
        Settings settings(dir.path());
        QCOMPARE(settings.property(property), value);
        QCOMPARE(raw.get(key), std::optional<QString>(text)); // reading never rewrites the entry
    }

    // A sidebar entry that does not parse counts as nothing stored; an empty object is stored.
    void sidebarStoredOrNot() {
        QTemporaryDir dir;
        SettingsStore raw(AppPaths::settingsFile(dir.path()));
        Settings settings(dir.path());
        // The optional tells nothing stored apart from a stored default state, which the plain
        // property cannot do: it gives an empty state for both.
        QVERIFY(!settings.sidebarState(ContentType::Vod));
        // An array is valid JSON but not an object, and it also counts as nothing stored. The
        // settings object is older than this write, so it cannot be answering from a copy taken
        // when it was opened.
        QVERIFY(raw.set(Settings::moviesSidebarStateKey, "[]"));
        QVERIFY(!settings.sidebarState(ContentType::Vod));
        QVERIFY(raw.set(Settings::moviesSidebarStateKey, "{}"));
        QCOMPARE(settings.sidebarState(ContentType::Vod), std::optional<VodSidebarState>(VodSidebarState()));
        QVERIFY(!settings.sidebarState(ContentType::Series)); // each page has its own
        // An unknown mode is not refused: the call succeeds and the default is stored in its
        // place, as a quoted JSON string.
        QVERIFY(settings.setSortMode(ContentType::Series, u"no such mode"_s));
        QCOMPARE(raw.get(Settings::seriesSortModeKey), std::optional<QString>(u"\"title_asc\""_s));
        QVERIFY(settings.setProxyConfig(QJsonObject{{"url", "http://p"}}));
        // Setting undefined removes the entry altogether, so the raw store finds no text at all,
        // not even null.
        QVERIFY(settings.setProxyConfig(QJsonValue(QJsonValue::Undefined)));
        QVERIFY(!raw.get(Settings::proxyConfigKey));
    }

    // A write that does not reach the file says so, with the file's name, from every setter.
    void failedWritesAreErrors() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(u"settings.ini"_s)); // a folder where the file would be
        Settings settings(dir.path());
        // Each entry pairs a label for the failure message with a call whose Status is checked in
        // the loop. The closures hold the settings by reference, so the object has to outlive the
        // array. A new setter needs an entry here to be covered.
        const std::pair<const char*, std::function<Status()>> writes[] = {
            {"proxy",
             [&] {
                 return settings.setProxyConfig(QJsonObject{{"url", "http://p"}});
             }},
            {"device", [&] { return settings.setDeviceId(u"d"_s); }},
            {"server", [&] { return settings.setAccountServerUrl(u"http://127.0.0.1:1"_s); }},
            {"shell",
             [&] {
                 return settings.setShellState({{"currentPage", "movies"}});
             }},
            {"playback",
             [&] {
                 return settings.setPlaybackState({{"p1:vod:1", QJsonObject()}});
             }},
            {"engine", [&] { return settings.setPlaybackEngine(u"native"_s); }},
            {"decoding", [&] { return settings.setHardwareDecoding(false); }},
            {"history",
             [&] {
                 return settings.setChannelHistory({{"p1", QJsonArray()}});
             }},
            {"sort", [&] { return settings.setSortMode(ContentType::Vod, u"year_asc"_s); }},
            {"sidebar",
             [&] {
                 return settings.setSidebarState(ContentType::Series, {u"p1"_s, {}, {}, 0});
             }},
        };
        for (const auto& [name, write] : writes) {
            const Status written = write();
            // A Status is true on success, so this check passes only when the write failed; the
            // label tells which setter did not.
            QVERIFY2(!written, name);
            // The error text is read only after the line above has made sure that there is one.
            QVERIFY2(written.error().contains(u"settings.ini"_s), qPrintable(written.error()));
        }
    }

    // Each owner's folder is its own: nothing is fixed by whoever came first.
    void foldersStayApart() {
        QTemporaryDir first, second;
        Settings a(first.path());
        Settings b(second.path());
        a.setDeviceId("first");
        // Still the default after the first owner's write, so the two objects share no value in
        // memory or on disk.
        QCOMPARE(b.deviceId(), QString());
        b.setDeviceId("second");
        // Read again after the second owner's write, to catch a later owner overwriting an earlier
        // one.
        QCOMPARE(a.deviceId(), u"first"_s);
        QVERIFY(QFile::exists(first.filePath("settings.ini")));
        QVERIFY(QFile::exists(second.filePath("settings.ini")));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
