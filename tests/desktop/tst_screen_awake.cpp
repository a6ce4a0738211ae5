#include "bus_fakes.h"
#include "desktop/media_session.h"
#include "desktop/screen_awake.h"
#include "desktop/session_link.h"
#include "fixture_server.h"
#include "player/media_engine.h"
#include "player_media.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace kelora;

namespace {
constexpr MediaEngine::Options headless{false, false, 5};

// One player as the screens have them: an engine whose owner links it to the media session.
struct Player : QObject {
    MediaEngine* engine = new MediaEngine(headless, this);
    SessionLink* link = new SessionLink(engine, this);
};

// Whether every write end of the fake login manager's pipe is closed (the lock is released).
bool pipeClosed(int readEnd) {
    char c;
    const int flags = fcntl(readEnd, F_GETFL);
    fcntl(readEnd, F_SETFL, flags | O_NONBLOCK);
    return ::read(readEnd, &c, 1) == 0;
}
} // namespace

// The screen is kept awake while a video plays, through a fake screen saver (or login manager)
// on the private session bus, with real mpv playing fixture media.
class TestScreenAwake : public QObject {
    Q_OBJECT
    QTemporaryDir m_media;
    std::unique_ptr<test::FixtureServer> m_server;
    MediaSession m_session;

    QString audioOnly() const { return m_server->url("/tone.m4a"); }

private slots:
    void initTestCase() {
        const QString err = test::makePlayerMedia(m_media.path());
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QProcess ffmpeg;
        ffmpeg.setWorkingDirectory(m_media.path());
        ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=20",
                                "-c:a", "aac", "-b:a", "32k", "tone.m4a"});
        QVERIFY(ffmpeg.waitForFinished(60000));
        QCOMPARE(ffmpeg.exitCode(), 0);
        m_server = std::make_unique<test::FixtureServer>(m_media.path());
        QVERIFY(m_server->isRunning());
    }

    // Taken when a video plays, given back on pause, taken again on play, given back when the
    // player stops and at exit; the same cookie goes back that came.
    void screenSaverCookieFollowsPlayback() {
        test::Hosted<test::FakeScreenSaver> saver("fake-saver", "org.freedesktop.ScreenSaver",
                                                  "/org/freedesktop/ScreenSaver");
        QVERIFY(saver.ok());
        auto awake = std::make_unique<ScreenAwake>(&m_session, QDBusConnection::sessionBus(),
                                                   QDBusConnection(QString()));
        Player player;
        player.engine->load(m_server->url("/long.mp4"));
        QTRY_COMPARE_WITH_TIMEOUT(awake->holder(), ScreenAwake::Holder::ScreenSaver, 20000);
        QCOMPARE(saver->calls(), QStringList{"Inhibit:Kelora IPTV Player,Playing video=101"});

        player.engine->pause();
        QTRY_COMPARE(awake->holder(), ScreenAwake::Holder::None);
        QTRY_COMPARE(saver->calls().size(), 2);
        QCOMPARE(saver->calls().last(), "UnInhibit:101");

        player.engine->play();
        QTRY_COMPARE(awake->holder(), ScreenAwake::Holder::ScreenSaver);
        QTRY_COMPARE(saver->calls().size(), 3);
        QCOMPARE(saver->calls().last(), "Inhibit:Kelora IPTV Player,Playing video=102");

        player.engine->stop();
        QTRY_COMPARE(awake->holder(), ScreenAwake::Holder::None);
        QTRY_COMPARE(saver->calls().size(), 4);
        QCOMPARE(saver->calls().last(), "UnInhibit:102");

        // At exit, while playing.
        player.engine->load(m_server->url("/long.mp4"));
        QTRY_COMPARE_WITH_TIMEOUT(awake->holder(), ScreenAwake::Holder::ScreenSaver, 20000);
        awake.reset();
        QCOMPARE(saver->calls().size(), 6);
        QCOMPARE(saver->calls().last(), "UnInhibit:103");
    }

    // Sound alone lets the screen rest.
    void audioOnlyTakesNothing() {
        test::Hosted<test::FakeScreenSaver> saver("fake-saver-2", "org.freedesktop.ScreenSaver",
                                                  "/org/freedesktop/ScreenSaver");
        QVERIFY(saver.ok());
        ScreenAwake awake(&m_session, QDBusConnection::sessionBus(), QDBusConnection(QString()));
        Player player;
        player.engine->load(audioOnly());
        QTRY_COMPARE_WITH_TIMEOUT(player.engine->state(), MediaEngine::State::Playing, 20000);
        QTRY_VERIFY(!player.engine->audioCodec().isEmpty());
        QVERIFY(!awake.wanted());
        QCOMPARE(awake.holder(), ScreenAwake::Holder::None);
        // A video afterwards on the same player does take it: the audio case was not a failure.
        player.engine->load(m_server->url("/long.mp4"));
        QTRY_COMPARE_WITH_TIMEOUT(awake.holder(), ScreenAwake::Holder::ScreenSaver, 20000);
        QCOMPARE(saver->calls().size(), 1);
    }

    // Without a screen saver the login manager's idle lock is taken, and let go by closing it.
    void loginManagerWhenNoScreenSaver() {
        if (!(QDBusConnection::sessionBus().connectionCapabilities() &
              QDBusConnection::UnixFileDescriptorPassing))
            QSKIP("the bus passes no file descriptors");
        test::Hosted<test::FakeLogin> login("fake-login", "org.freedesktop.login1",
                                            "/org/freedesktop/login1");
        QVERIFY(login.ok());
        // The session bus stands in for the system bus here.
        ScreenAwake awake(&m_session, QDBusConnection::sessionBus(), QDBusConnection::sessionBus());
        Player player;
        player.engine->load(m_server->url("/long.mp4"));
        QTRY_COMPARE_WITH_TIMEOUT(awake.holder(), ScreenAwake::Holder::Login, 20000);
        QCOMPARE(login->calls(), QStringList{"Inhibit:idle,Kelora IPTV Player,Playing video,block"});
        QVERIFY(!pipeClosed(login->readEnd));
        player.engine->pause();
        QTRY_COMPARE(awake.holder(), ScreenAwake::Holder::None);
        QTRY_VERIFY(pipeClosed(login->readEnd));
    }
};

QTEST_GUILESS_MAIN(TestScreenAwake)
#include "tst_screen_awake.moc"
