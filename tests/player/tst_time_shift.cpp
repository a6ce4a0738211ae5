#include "host/http_client.h"
#include "platform/app_paths.h"
#include "player/time_shift.h"
#include "test_env.h"
#include "ui/player/live_player_model.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using namespace kelora;

namespace {
constexpr MediaEngine::Options headless{false, false, 30};

// The files of this process that are open under `dir` (mpv's cache file is unlinked at once, so
// only the open descriptor shows it): inode to size in bytes.
QMap<quint64, qint64> openFilesUnder(const QString& dir) {
    QMap<quint64, qint64> found;
    const QString prefix = QDir(dir).canonicalPath() + QLatin1Char('/');
    for (const QString& fd : QDir(u"/proc/self/fd"_s).entryList(QDir::Files | QDir::System)) {
        const QByteArray link = ("/proc/self/fd/" + fd).toUtf8();
        char target[4096];
        const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
        if (n <= 0 || !QString::fromUtf8(target, n).startsWith(prefix))
            continue;
        struct stat st {};
        if (::stat(link.constData(), &st) == 0)
            found.insert(quint64(st.st_ino), qint64(st.st_size));
    }
    return found;
}

// The stream clock: the demo's live channels run on the wall clock, so at a steady pace the wall
// time minus the playhead stays the same, and grows by exactly what the viewer fell behind.
double lag(const MediaEngine& e) {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - e.position();
}
} // namespace

// Pause, rewind and go live in the full-screen live player, on real mpv without output against the
// demo provider's live HLS (a sliding window of 4-second segments that follows the wall clock).
// Positions are checked with room to spare for a loaded machine: these are places, not speeds.
class TestTimeShift : public QObject {
    Q_OBJECT
    test::TempDataDir m_data;
    QTemporaryDir m_demoDir;
    QProcess m_demo;
    QString m_address;

    std::unique_ptr<LivePlayerModel> player(int channel, bool fullscreen = true) {
        auto p = std::make_unique<LivePlayerModel>(headless, nullptr);
        p->setProvider(
            {{"id", "p1"}, {"type", "m3u"}, {"url", u"http://%1/m3u/playlist.m3u"_s.arg(m_address)}});
        p->setChannelId(QString::number(channel));
        p->setChannelName(u"Channel"_s);
        p->setChannelUrl(url(channel));
        p->setFullscreen(fullscreen);
        return p;
    }
    QString url(int channel) const { return u"http://%1/hls/%2.m3u8"_s.arg(m_address).arg(channel); }

    // Playing for a few seconds, so that the lag at live has settled.
    static bool playingAtLive(LivePlayerModel& p) {
        if (!QTest::qWaitFor([&] { return p.engine()->state() == MediaEngine::State::Playing; }, 60000))
            return false;
        QTest::qWait(3000);
        return p.engine()->state() == MediaEngine::State::Playing && !p.timeShift()->behind();
    }
    // Enough played to step back into.
    static bool playedFor(const MediaEngine& e, double seconds) {
        return QTest::qWaitFor([&] { return e.position() >= seconds; }, int(seconds * 1000) + 30000);
    }
    // The lag at live, over a second of samples.
    static double settledLag(const MediaEngine& e) {
        double sum = 0;
        for (int i = 0; i < 5; ++i) {
            sum += lag(e);
            QTest::qWait(200);
        }
        return sum / 5;
    }

private slots:
    void initTestCase() {
        const QString portFile = m_demoDir.filePath(u"demo.json"_s);
        m_demo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_demo.setStandardOutputFile(QProcess::nullDevice());
        m_demo.start(
            QStringLiteral(KELORA_SOURCE_DIR "/demo/start"),
            {u"--port-file"_s, portFile, u"--cache"_s, m_demoDir.filePath(u"cache"_s), u"--no-warm"_s});
        QVERIFY(QTest::qWaitFor(
            [&] { return QFile::exists(portFile) || m_demo.state() == QProcess::NotRunning; }, 30000));
        QTest::qWait(100); // the file is written in one go, but give it the moment
        QFile f(portFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        m_address = QJsonDocument::fromJson(f.readAll()).object().value("address").toString();
        QVERIFY(!m_address.isEmpty());
        // The demo makes a channel's loop with ffmpeg before its first playlist goes out.
        for (int channel : {1100, 1101}) {
            HttpRequest r;
            r.url = url(channel);
            QVERIFY2(HttpClient::perform(r).ok, qPrintable(r.url));
        }
    }
    void cleanupTestCase() {
        m_demo.terminate();
        m_demo.waitForFinished(10000);
    }

    void badge_data() {
        QTest::addColumn<double>("behind");
        QTest::addColumn<QString>("text");
        QTest::newRow("at live") << 0.0 << "LIVE";
        QTest::newRow("under a second") << 0.99 << "LIVE";
        QTest::newRow("one second") << 1.0 << "\u22120:01";
        QTest::newRow("minutes") << 272.6 << "\u22124:32";
        QTest::newRow("hours") << 3725.0 << "\u22121:02:05";
        QTest::newRow("not a number") << double(NAN) << "LIVE";
        QTest::newRow("ahead") << -3.0 << "LIVE";
    }
    void badge() {
        QFETCH(double, behind);
        QFETCH(QString, text);
        QCOMPARE(TimeShift::badgeFor(behind), text);
    }

    // Paused for 5 s the picture holds while the stream goes on buffering; Play goes on from the
    // paused point, 5 s behind live, and the badge says so.
    void pauseThenResume() {
        auto p = player(1100);
        TimeShift* ts = p->timeShift();
        MediaEngine* e = p->engine();
        QVERIFY(playingAtLive(*p));
        QCOMPARE(ts->badgeText(), u"LIVE"_s);
        const double atLive = settledLag(*e);

        QVERIFY(ts->handleKey(Qt::Key_Space));
        QVERIFY(QTest::qWaitFor([&] { return e->isPaused(); }, 5000));
        const double pausedAt = e->position();
        const double bufferedAtPause = e->seekableEnd();
        QTest::qWait(5000);
        QVERIFY(std::abs(e->position() - pausedAt) < 0.05);
        QVERIFY2(e->seekableEnd() > bufferedAtPause, "buffering goes on while paused");
        QVERIFY(ts->behind());
        QVERIFY2(ts->badgeText().startsWith(u"\u22120:0"_s), qPrintable(ts->badgeText()));

        QVERIFY(ts->handleKey(Qt::Key_K));
        QVERIFY(QTest::qWaitFor([&] { return !e->isPaused() && e->position() > pausedAt; }, 5000));
        QVERIFY2(e->position() - pausedAt < 1.5, "goes on from the paused point");
        QTest::qWait(1000);
        const double behind = lag(*e) - atLive;
        QVERIFY2(behind > 4 && behind < 10, qPrintable(QString::number(behind)));
        QVERIFY2(std::abs(ts->behindSeconds() - behind) < 2.5,
                 qPrintable(u"%1 vs %2"_s.arg(ts->behindSeconds()).arg(behind)));
    }

    // Left steps 10 s back inside the buffer, Right 10 s on again (back at live), End goes live
    // from anywhere; going back stops at the oldest moment kept.
    void stepBackAndGoLive() {
        auto p = player(1100);
        TimeShift* ts = p->timeShift();
        MediaEngine* e = p->engine();
        QVERIFY(playingAtLive(*p));
        QVERIFY(playedFor(*e, 12));
        const double atLive = settledLag(*e);

        QVERIFY(ts->handleKey(Qt::Key_Left));
        QTest::qWait(1500);
        double behind = lag(*e) - atLive;
        QVERIFY2(behind > 7.5 && behind < 13, qPrintable(QString::number(behind)));
        QVERIFY2(ts->badgeText().startsWith(u"\u22120:"_s), qPrintable(ts->badgeText()));

        QVERIFY(ts->handleKey(Qt::Key_Right));
        QTest::qWait(1500);
        QVERIFY(!ts->behind());
        QCOMPARE(ts->badgeText(), u"LIVE"_s);
        behind = lag(*e) - atLive;
        QVERIFY2(std::abs(behind) < 3, qPrintable(QString::number(behind)));

        // Further back than the buffer reaches: the oldest moment kept.
        for (int i = 0; i < 10; ++i)
            QVERIFY(ts->handleKey(Qt::Key_Left));
        QTest::qWait(1500);
        QVERIFY2(
            e->position() >= e->seekableStart() - 0.5 && e->position() < e->seekableStart() + 5,
            qPrintable(u"%1 in %2..%3"_s.arg(e->position()).arg(e->seekableStart()).arg(e->seekableEnd())));
        QVERIFY(ts->behind());

        QVERIFY(ts->handleKey(Qt::Key_End));
        QTest::qWait(1500);
        QVERIFY(!ts->behind());
        QVERIFY(!e->isPaused());
        behind = lag(*e) - atLive;
        QVERIFY2(std::abs(behind) < 3, qPrintable(QString::number(behind)));
        // "Go live" while paused plays too.
        QVERIFY(ts->handleKey(Qt::Key_Space));
        QVERIFY(QTest::qWaitFor([&] { return e->isPaused(); }, 5000));
        QTest::qWait(2000);
        ts->goLive();
        QVERIFY(QTest::qWaitFor([&] { return !e->isPaused(); }, 5000));
        QTest::qWait(1500);
        behind = lag(*e) - atLive;
        QVERIFY2(std::abs(behind) < 3, qPrintable(QString::number(behind)));
    }

    // The buffer is a file in the cache folder (never the data folder); a change of channel closes
    // it and the new channel starts its own at live. The preview strip keeps none, and takes no
    // time-shift keys.
    void channelChangeDropsBuffer() {
        const QString dir = AppPaths::timeShiftDir();
        QVERIFY(dir.startsWith(AppPaths::cacheDir()));
        QVERIFY(!dir.startsWith(AppPaths::dataDir()));
        auto p = player(1100);
        TimeShift* ts = p->timeShift();
        MediaEngine* e = p->engine();
        QVERIFY(playingAtLive(*p));
        QVERIFY(playedFor(*e, 12));
        QVERIFY(ts->handleKey(Qt::Key_Left));
        QVERIFY(QTest::qWaitFor([&] { return ts->behind(); }, 3000));
        const QMap<quint64, qint64> first = openFilesUnder(dir);
        QCOMPARE(first.size(), 1);
        QVERIFY(e->cacheFileBytes() > 0);

        // Inode numbers come back once a file is gone: the new file is told apart by its size.
        QSignalSpy started(e, &MediaEngine::loadStarted);
        p->setChannelId(u"1101"_s);
        p->setChannelUrl(url(1101));
        QVERIFY(started.wait(10000));
        QVERIFY(QTest::qWaitFor([&] { return e->state() == MediaEngine::State::Playing; }, 60000));
        const QMap<quint64, qint64> second = openFilesUnder(dir);
        QCOMPARE(second.size(), 1);
        QVERIFY2(second.first() < first.first(),
                 qPrintable(u"%1 bytes then %2"_s.arg(first.first()).arg(second.first())));
        QVERIFY(!ts->behind());
        QVERIFY(playedFor(*e, 3));
        QVERIFY(ts->handleKey(Qt::Key_Left));
        QVERIFY(QTest::qWaitFor([&] { return ts->behind(); }, 3000));

        p.reset();
        QVERIFY(QTest::qWaitFor([&] { return openFilesUnder(dir).isEmpty(); }, 5000));

        auto strip = player(1100, false);
        QVERIFY(
            QTest::qWaitFor([&] { return strip->engine()->state() == MediaEngine::State::Playing; }, 60000));
        QTest::qWait(1000);
        QVERIFY(openFilesUnder(dir).isEmpty());
        QVERIFY(!strip->timeShift()->enabled());
        for (int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_End})
            QVERIFY(!strip->timeShift()->handleKey(key));
    }

    // The limits: paused longer than the window, the picture moves on to the window's oldest
    // moment; a buffer file that reaches its size starts again at live, even behind live.
    void limits() {
        auto p = player(1100);
        TimeShift* ts = p->timeShift();
        MediaEngine* e = p->engine();
        QVERIFY(playingAtLive(*p));
        ts->setWindowSeconds(6);
        QVERIFY(ts->handleKey(Qt::Key_Space));
        QVERIFY(QTest::qWaitFor([&] { return e->isPaused(); }, 5000));
        const double pausedAt = e->position();
        QTest::qWait(12000);
        QVERIFY(e->isPaused());
        QVERIFY2(e->position() > pausedAt + 2, "moved on with the window");
        QVERIFY2(ts->behindSeconds() <= 6 + 3, qPrintable(QString::number(ts->behindSeconds())));

        const QString dir = AppPaths::timeShiftDir();
        const QMap<quint64, qint64> before = openFilesUnder(dir);
        QCOMPARE(before.size(), 1);
        QSignalSpy restarted(ts, &TimeShift::restarted);
        const qint64 full = e->cacheFileBytes();
        ts->setSizeBytes(full + 1);
        QVERIFY(restarted.wait(15000));
        ts->setSizeBytes(qint64(1) << 30);
        QVERIFY(playingAtLive(*p));
        QVERIFY(!ts->behind());
        const QMap<quint64, qint64> after = openFilesUnder(dir);
        QCOMPARE(after.size(), 1);
        QVERIFY2(after.first() < full, qPrintable(u"%1 bytes then %2"_s.arg(full).arg(after.first())));
    }
};

QTEST_GUILESS_MAIN(TestTimeShift)
#include "tst_time_shift.moc"
