#include "bus_client.h"
#include "desktop/media_session.h"
#include "desktop/mpris_service.h"
#include "fixture_server.h"
#include "platform/settings.h"
#include "player/playback_state.h"
#include "player_media.h"
#include "test_env.h"
#include "ui/live/live_screen_model.h"
#include "ui/player/live_player_model.h"
#include "ui/player/vod_player_model.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QFile>
#include <QNetworkCacheMetaData>
#include <QNetworkDiskCache>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>

using namespace Qt::StringLiterals;
using namespace kelora;

namespace {
constexpr MediaEngine::Options headless{false, false, 5};
const QString service = QString::fromLatin1(MprisService::serviceName);
const QString path = QString::fromLatin1(MprisService::objectPath);
const QString rootInterface = u"org.mpris.MediaPlayer2"_s;
const QString playerInterface = u"org.mpris.MediaPlayer2.Player"_s;

// The a{sv} of a property read as another program reads it.
QVariantMap metadataOf(const QVariant& v) {
    QVariantMap map;
    if (v.canConvert<QDBusArgument>())
        v.value<QDBusArgument>() >> map;
    else
        map = v.toMap();
    return map;
}

// Records the interface's PropertiesChanged signals.
class ChangeLog : public QObject {
    Q_OBJECT
public:
    QList<QVariantMap> changes;
public slots:
    void changed(const QString& interface, const QVariantMap& props, const QStringList&) {
        if (interface == QLatin1String("org.mpris.MediaPlayer2.Player"))
            changes << props;
    }
};
} // namespace

// The media-player interface on the private session bus, read and driven by a second
// connection while real mpv plays fixture streams.
class TestMpris : public QObject {
    Q_OBJECT
    test::TempDataDir m_data;
    Settings m_settings{m_data.path()};
    QTemporaryDir m_media;
    QTemporaryDir m_images;
    std::unique_ptr<test::FixtureServer> m_server;
    MediaSession m_session;

private slots:
    void initTestCase() {
        const QString err = test::makePlayerMedia(m_media.path());
        QVERIFY2(err.isEmpty(), qPrintable(err));
        m_server = std::make_unique<test::FixtureServer>(m_media.path());
        QVERIFY(m_server->isRunning());
    }

    // A live channel in the strip: the desktop reads what plays and its state, Next moves to the
    // next channel of the list, Pause pauses the player and is announced, Stop ends the preview.
    void liveChannelThroughTheBus() {
        // The logo is in the picture cache already: the desktop gets a local copy, never the
        // provider's address.
        const QString logo = u"http://logos.example/alpha.png"_s;
        const QByteArray logoBytes = "PNG-bytes-of-the-alpha-logo";
        {
            QNetworkDiskCache cache;
            cache.setCacheDirectory(m_images.path() + u"/0"_s);
            QNetworkCacheMetaData meta;
            meta.setUrl(QUrl(logo));
            meta.setSaveToDisk(true);
            QIODevice* out = cache.prepare(meta);
            QVERIFY(out);
            out->write(logoBytes);
            cache.insert(out);
        }
        MprisService mpris(&m_session, QDBusConnection::sessionBus(),
                           [dir = m_images.path()](const QString& url) { return cachedArtFile(dir, url); });
        QVERIFY(mpris.isRegistered());

        const QString hls = m_server->url("/hls/master.m3u8");
        LiveData data;
        data.playlists = {{"p1", "Panel", {{"id", "p1"}, {"type", "m3u"}}}};
        data.byPlaylist["p1"].categories = {QJsonObject{{"category_id", "all"}, {"category_name", "All"}}};
        data.byPlaylist["p1"].streams = {
            QJsonObject{{"stream_id", 1},
                        {"name", "Alpha News"},
                        {"category_id", "all"},
                        {"url", hls},
                        {"stream_icon", logo},
                        {"epg_channel_id", "alpha"}},
            QJsonObject{
                {"stream_id", 2}, {"name", "Beta Sport"}, {"category_id", "all"}, {"url", hls + "?b"}}};
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        data.epg["p1"] = QJsonArray{QJsonObject{{"channel_id", "alpha"},
                                                {"start", now - 600},
                                                {"stop", now + 3000},
                                                {"title", "Morning Report"}}};
        LiveScreenModel live;
        live.setClock(QDateTime::currentDateTimeUtc());
        live.setData(data);
        live.setPlaylistId("p1");
        live.setCategoryId("all");

        // The screen's QML hands the previewed channel to the player; here the test does.
        LivePlayerModel player(headless, &m_settings);
        player.setRetryDelayMs(20);
        const auto follow = [&] {
            const PreviewChannel c = live.previewChannel();
            player.setProvider(live.provider());
            player.setChannelId(c.id);
            player.setChannelName(c.name);
            player.setChannelUrl(c.url);
            player.setChannelIcon(c.streamIcon);
            player.setProgrammeTitle(live.previewProgram().value("title").toString());
        };
        connect(&live, &LiveScreenModel::previewChanged, &player, follow);
        connect(&live, &LiveScreenModel::previewProgramChanged, &player, follow);
        live.chooseRow(0);

        test::BusClient client(u"mpris-client"_s);
        ChangeLog log;
        QVERIFY(client.bus().connect(service, path, u"org.freedesktop.DBus.Properties"_s,
                                     u"PropertiesChanged"_s, &log,
                                     SLOT(changed(QString, QVariantMap, QStringList))));
        const auto prop = [&](const QString& name) {
            return client.property(service, path, playerInterface, name);
        };

        QCOMPARE(client.property(service, path, rootInterface, "Identity").toString(),
                 u"Kelora IPTV Player"_s);
        QCOMPARE(client.property(service, path, rootInterface, "DesktopEntry").toString(),
                 u"com.tovin.kelora"_s);
        QCOMPARE(client.property(service, path, rootInterface, "CanRaise").toBool(), true);

        QTRY_COMPARE_WITH_TIMEOUT(prop("PlaybackStatus").toString(), u"Playing"_s, 20000);
        QVariantMap meta = metadataOf(prop("Metadata"));
        QCOMPARE(meta.value("xesam:title").toString(), u"Alpha News"_s);
        QCOMPARE(meta.value("xesam:artist").toStringList(), QStringList{u"Morning Report"_s});
        QVERIFY(!meta.contains("mpris:length")); // live has no length
        const QUrl art(meta.value("mpris:artUrl").toString());
        QVERIFY2(art.isLocalFile(), qPrintable(art.toString()));
        QFile artFile(art.toLocalFile());
        QVERIFY(artFile.open(QIODevice::ReadOnly));
        QCOMPARE(artFile.readAll(), logoBytes);
        const auto firstTrack = meta.value("mpris:trackid").value<QDBusObjectPath>().path();
        QVERIFY2(firstTrack.startsWith("/com/tovin/kelora/track/live/"), qPrintable(firstTrack));
        QCOMPARE(prop("CanGoNext").toBool(), true);
        QCOMPARE(prop("CanSeek").toBool(), false);

        // Next: the following channel of the list plays, in the strip as before.
        client.call(service, path, playerInterface, "Next");
        QTRY_COMPARE(live.previewChannel().name, u"Beta Sport"_s);
        QCOMPARE(live.previewMode(), LiveScreenModel::Bar);
        QCOMPARE(live.focusedIndex(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(player.engine()->state(), MediaEngine::State::Playing, 20000);
        meta = metadataOf(prop("Metadata"));
        QCOMPARE(meta.value("xesam:title").toString(), u"Beta Sport"_s);
        QVERIFY(!meta.contains("mpris:artUrl")); // no logo
        QVERIFY(meta.value("mpris:trackid").value<QDBusObjectPath>().path() != firstTrack);
        // Next from the last row wraps to the first.
        client.call(service, path, playerInterface, "Next");
        QTRY_COMPARE(live.previewChannel().name, u"Alpha News"_s);

        // Pause: the player pauses, and the desktop hears of it without asking.
        log.changes.clear();
        QTRY_COMPARE_WITH_TIMEOUT(player.engine()->state(), MediaEngine::State::Playing, 20000);
        client.call(service, path, playerInterface, "Pause");
        QTRY_VERIFY(player.engine()->isPaused());
        QCOMPARE(prop("PlaybackStatus").toString(), u"Paused"_s);
        QTRY_VERIFY(std::any_of(log.changes.begin(), log.changes.end(), [](const QVariantMap& c) {
            return c.value("PlaybackStatus").toString() == QLatin1String("Paused");
        }));
        client.call(service, path, playerInterface, "PlayPause");
        QTRY_VERIFY(!player.engine()->isPaused());

        // Volume goes both ways, as a fraction.
        client.call(service, path, u"org.freedesktop.DBus.Properties"_s, "Set",
                    {playerInterface, u"Volume"_s, QVariant::fromValue(QDBusVariant(0.25))});
        QTRY_COMPARE(player.engine()->volume(), 25.0);
        QCOMPARE(prop("Volume").toDouble(), 0.25);

        // Stop ends the preview; nothing plays for the desktop any more.
        client.call(service, path, playerInterface, "Stop");
        QTRY_COMPARE(live.previewMode(), LiveScreenModel::NoPreview);
    }

    // A movie: its length, its position and seeking by offset or to a place of the same track;
    // a place for another track is ignored. A movie has no next or previous.
    void movieSeeksThroughTheBus() {
        MprisService mpris(&m_session, QDBusConnection::sessionBus());
        QVERIFY(mpris.isRegistered());
        PlaybackStateStore store(m_settings);
        VodPlayerModel player(MediaEngine::Options{false, false, 10}, &store);
        player.setPlaylistId("p1");
        player.setItemType("vod");
        player.setItemId("m1");
        player.setTitle("The Long Film");
        player.setUrl(m_server->url("/long.mp4"));
        player.setOpen(true);

        test::BusClient client(u"mpris-vod-client"_s);
        const auto prop = [&](const QString& name) {
            return client.property(service, path, playerInterface, name);
        };
        QTRY_COMPARE_WITH_TIMEOUT(prop("PlaybackStatus").toString(), u"Playing"_s, 20000);
        QTRY_VERIFY(player.engine()->hasDuration());
        QVariantMap meta = metadataOf(prop("Metadata"));
        QCOMPARE(meta.value("xesam:title").toString(), u"The Long Film"_s);
        QCOMPARE(meta.value("mpris:length").toLongLong() / 1000000, 120);
        QCOMPARE(prop("CanSeek").toBool(), true);
        QCOMPARE(prop("CanGoNext").toBool(), false);

        const auto track = meta.value("mpris:trackid").value<QDBusObjectPath>();
        client.call(service, path, playerInterface, "SetPosition",
                    {QVariant::fromValue(track), qlonglong(60'000'000)});
        QTRY_VERIFY(std::abs(player.engine()->position() - 60) < 3);
        QTRY_VERIFY(std::abs(prop("Position").toLongLong() / 1e6 - 60) < 3);
        client.call(service, path, playerInterface, "Seek", {qlonglong(-30'000'000)});
        QTRY_VERIFY(std::abs(player.engine()->position() - 30) < 3);
        client.call(service, path, playerInterface, "SetPosition",
                    {QVariant::fromValue(QDBusObjectPath("/com/tovin/kelora/track/movie/other")),
                     qlonglong(90'000'000)});
        client.call(service, path, playerInterface, "Pause"); // a round trip after the ignored call
        QTRY_VERIFY(player.engine()->isPaused());
        QVERIFY(player.engine()->position() < 60);

        // Stop closes the player the way its own back button does.
        QSignalSpy closing(&player, &VodPlayerModel::closeRequested);
        client.call(service, path, playerInterface, "Stop");
        QCOMPARE(closing.size(), 1);
    }
};

QTEST_MAIN(TestMpris)
#include "tst_mpris.moc"
