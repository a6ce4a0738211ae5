/*
 * Runs RecordingService and RecordingStore against a real loopback HLS provider and judges the
 * recorded files from outside, with ffprobe. initTestCase has to come first: it starts the shared
 * provider and probes the source, whose codecs later tests compare with. Tests reach the service
 * mostly through makeService, which gives a fresh store per call unless a path is passed; passing
 * the same path twice plays the part of an app restart. Work is asynchronous, so the tests wait on
 * signals or poll with time limits, and several run for real seconds of live stream. python3,
 * ffprobe and mpv must be on the path.
 */
#include "fixture_server.h"
#include "host/http_client.h"
#include "platform/app_paths.h"
#include "platform/async.h"
#include "player/media_engine.h"
#include "recording/connection_rule.h"
#include "recording/recording_service.h"
#include "recording/recording_store.h"
#include "test_env.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QUrl>
#include <memory>
#include <signal.h>

using namespace kelora;
using namespace Qt::StringLiterals;

namespace {

// The demo provider (demo/start) on a free loopback port, for its live HLS channels.
class DemoServer {
public:
    // Starts the script and learns its address from the port file. The constructor cannot report
    // failure: m_address just stays empty, so callers check address() before use.
    explicit DemoServer(const QString& cache) {
        m_portFile = m_dir.filePath(u"demo.json"_s);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(u"python3"_s, {u"" KELORA_SOURCE_DIR "/demo/start"_s, u"--port-file"_s, m_portFile,
                                       u"--cache"_s, cache, u"--no-warm"_s});
        // At most 200 rounds of 50 ms, so about 10 s. The loop also ends when the file never
        // appears, and the open below then fails.
        for (int i = 0; i < 200 && !QFile::exists(m_portFile); ++i)
            QTest::qWait(50);
        QFile f(m_portFile);
        if (f.open(QIODevice::ReadOnly))
            m_address = QJsonDocument::fromJson(f.readAll()).object().value("address"_L1).toString();
    }
    ~DemoServer() { kill(); }
    // Does nothing once the process has ended, so a test may call it mid-way and the destructor
    // may call it again.
    void kill() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        // Waits up to 5 s, so that the provider has normally gone by the time the caller goes on.
        m_process.waitForFinished(5000);
    }
    QString address() const { return m_address; }
    // The plain loopback URL, for ffprobe and mpv, which are separate programs; makeService hands
    // out the demo's host name instead.
    QString direct(const QString& path) const { return u"http://"_s + m_address + path; }

private:
    QTemporaryDir m_dir;
    QString m_portFile;
    QProcess m_process;
    QString m_address;
};

// What ffprobe says of a file or stream: the length in seconds and the codec names in sorted
// order.
struct Probe {
    double duration = 0;
    QStringList codecs;
    QString error;
};

// Blocks until ffprobe has finished, for 60 s at most. On a timeout or a non-zero exit the
// duration stays 0 and the codec list empty.
Probe ffprobe(const QString& target) {
    QProcess p;
    p.start(u"ffprobe"_s, {u"-v"_s, u"error"_s, u"-show_entries"_s, u"format=duration:stream=codec_name"_s,
                           u"-of"_s, u"json"_s, target});
    Probe out;
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        out.error = QString::fromUtf8(p.readAllStandardError());
        return out;
    }
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    out.duration = o.value("format"_L1).toObject().value("duration"_L1).toString().toDouble();
    for (const QJsonValue& s : o.value("streams"_L1).toArray())
        out.codecs << s.toObject().value("codec_name"_L1).toString();
    // Sorted so that two probes compare equal even when the container lists its streams in another
    // order.
    out.codecs.sort();
    return out;
}

qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

// Both the reference probe and makeService's default use this channel; the codec comparisons mean
// something only while the two agree.
const QString channelPath = u"/hls/1100.m3u8"_s;

} // namespace

class TestRecording : public QObject {
    Q_OBJECT

    test::TempDataDir m_data;
    QTemporaryDir m_cache;
    // Declared after m_cache, so it is destroyed first: the provider is stopped before its cache
    // directory is removed.
    std::unique_ptr<DemoServer> m_demo;
    // Filled once by initTestCase and only read after that.
    Probe m_source;

    // A service over its own store in the data directory, resolving every channel to the demo's
    // live channel under the demo's host name (as the app's addresses are).
    std::unique_ptr<RecordingService> makeService(std::optional<int> limit = std::nullopt,
                                                  RecordingService::Clock clock = {},
                                                  const QString& store = {},
                                                  const QString& path = channelPath) {
        RecordingService::Options o;
        // Without a path the calls get rec-1.sqlite, rec-2.sqlite and so on, so no entries leak
        // from one test to another. With a path the counter stays put and the existing entries are
        // loaded.
        o.storePath =
            store.isEmpty() ? QDir(m_data.path()).filePath(u"rec-%1.sqlite"_s.arg(++m_stores)) : store;
        o.clock = std::move(clock);
        o.tickMs = 200;
        o.stallTimeoutMs = 6000;
        // The captures live in the lambda object, not in the coroutine's frame. The body never
        // suspends, so they are still there when it reads them; if a co_await is added, copy them
        // into locals first.
        o.resolver = [limit,
                      path](RecordingService::Request) -> QCoro::Task<Result<RecordingService::Target>> {
            co_return Result<RecordingService::Target>::ok(
                {u"http://kelora-demo.test"_s + path, u"Kelora Demo TV"_s, limit});
        };
        auto service = std::make_unique<RecordingService>(nullptr, o);
        // With both margins at zero a recording's window is exactly the programme's, which the
        // length and back-to-back checks count on.
        service->setStartEarlyMinutes(0);
        service->setStopLateMinutes(0);
        // Entries of an earlier run can be found only after loading. The result is not checked
        // here: after 10 s the service is returned as it is, and the caller's own checks have to
        // notice.
        [[maybe_unused]] const bool loaded = QTest::qWaitFor([&] { return service->isLoaded(); }, 10000);
        return service;
    }
    int m_stores = 0;

    // Times are in seconds here, while Recording and the clock use milliseconds. Callers that want
    // a length rather than a programme pass 0, 0 and set minutes themselves.
    static RecordingService::Request programme(const QString& title, qint64 startSec, qint64 stopSec) {
        RecordingService::Request r;
        r.playlistId = u"demo"_s;
        r.channelId = u"1100"_s;
        r.channelName = u"Kelora News"_s;
        r.title = title;
        r.start = startSec;
        r.stop = stopSec;
        return r;
    }

private slots:
    // A failed check in initTestCase makes Qt Test skip the tests that follow, so they can take
    // m_demo and m_source as valid.
    void initTestCase() {
        m_demo = std::make_unique<DemoServer>(m_cache.path());
        QVERIFY2(!m_demo->address().isEmpty(), "the demo provider did not start");
        qputenv("KELORA_DEMO_ADDRESS", m_demo->address().toUtf8());
        // The first request of a channel makes its loop; the source's codecs are the reference.
        m_source = ffprobe(m_demo->direct(channelPath));
        QVERIFY2(m_source.error.isEmpty(), qPrintable(m_source.error));
        // Without this, two empty codec lists would compare equal later and the comparison would
        // prove nothing.
        QVERIFY(!m_source.codecs.isEmpty());
    }

    // A recording's states are written one after another without waiting: the store keeps the
    // last, whatever the database threads do, and a store that goes finishes its writes first.
    void storeKeepsTheLastState() {
        const QString path = QDir(m_data.path()).filePath(u"order.sqlite"_s);
        {
            // The inner scope destroys the store while writes may still be pending, which is the
            // case under test.
            RecordingStore store(path);
            Recording r;
            r.id = u"r1"_s;
            r.playlistId = u"demo"_s;
            r.channelId = u"1100"_s;
            // Writes alternate from Scheduled with 0 bytes to Recording with 39; then comes Done
            // with 40. If a late write overtook the last one, both the state and the byte count
            // would show it.
            for (int i = 0; i < 40; ++i) {
                r.state = i % 2 ? Recording::State::Recording : Recording::State::Scheduled;
                r.bytes = i;
                // Starts the write without waiting for it; the status is dropped because only what
                // ends up in the file counts.
                QCoro::connect(store.put(r), this, [](const Status&) {});
            }
            r.state = Recording::State::Done;
            r.bytes = 40;
            QCoro::connect(store.put(r), this, [](const Status&) {});
        }
        // A second store on the same path, so the answer comes from the file and not from anything
        // the first one held in memory.
        RecordingStore again(path);
        const auto all = kelora::waitFor(again.all());
        QVERIFY2(all, qPrintable(all.error()));
        // 41 puts under one id must leave one entry: put replaces, it does not append.
        QCOMPARE(all.value().size(), 1);
        QCOMPARE(all.value().first().state, Recording::State::Done);
        QCOMPARE(all.value().first().bytes, 40);
    }

    // 20 s of a programme on now: a file of the same codecs, 20 s long, named after the channel,
    // programme and start; deleting it removes the file and the entry.
    void recordsTwentySecondsAsTheSource() {
        auto service = makeService();
        // Created before the start, so that an early end is caught too.
        QSignalSpy ended(service.get(), &RecordingService::recordingEnded);
        const qint64 t = nowMs() / 1000;
        // The programme began 600 s ago and ends in 20 s. What has already aired cannot be
        // recorded, so the file should hold the remaining 20 s.
        const auto started = kelora::waitFor(service->startNow(programme(u"Late News"_s, t - 600, t + 20)));
        QVERIFY2(started, qPrintable(started.error()));
        const QString id = started.value();
        QVERIFY(service->isRecording(u"demo"_s, u"1100"_s));
        QVERIFY(ended.wait(60000));
        const Recording* r = service->find(id);
        QVERIFY(r);
        QCOMPARE(Recording::stateText(r->state), u"done"_s);
        QVERIFY(r->fileName.startsWith(u"Kelora_News_-_Late_News-"_s));
        QVERIFY(r->fileName.endsWith(u".ts"_s));
        const QString path = QDir(service->directory()).filePath(r->fileName);
        // The stored size has to be the final one, not the last value seen while the file was
        // still growing.
        QCOMPARE(r->bytes, QFileInfo(path).size());
        const Probe file = ffprobe(path);
        QVERIFY2(file.error.isEmpty(), qPrintable(file.error));
        QCOMPARE(file.codecs, m_source.codecs);
        qInfo() << "record now 20 s:" << file.duration << "s";
        QVERIFY2(qAbs(file.duration - 20) <= 2, qPrintable(QString::number(file.duration)));
        QVERIFY(service->fileUrl(id).startsWith(u"file://"_s));

        // path was worked out beforehand, because the entry that r points to goes with this call.
        service->remove(id);
        QVERIFY(!QFile::exists(path));
        QVERIFY(!service->find(id));
    }

    // A 30-second programme planned in one run starts and stops on the (injected) clock in the
    // next, with a file as long as the programme.
    void scheduledRecordingKeepsItsTime() {
        const qint64 t0 = QDateTime(QDate(2030, 1, 1), QTime(20, 0), Qt::UTC).toMSecsSinceEpoch();
        // Sets the injected clock 4 s before the programme: at this moment clock() gives now + (t0
        // - 4000 - now) = t0 - 4000, and from there it runs at normal speed. Those 4 s must cover
        // the planning, the reload and the creation of the spies below, or the start signal is
        // missed.
        const qint64 offset = t0 - 4000 - nowMs();
        const auto clock = [offset] { return nowMs() + offset; };
        const QString store = QDir(m_data.path()).filePath(u"planned.sqlite"_s);
        QString id;
        {
            // Scoped so that the planner has gone before the next service opens the same store, as
            // when the app is quit and started again.
            auto planner = makeService(std::nullopt, clock, store);
            const auto planned =
                kelora::waitFor(planner->schedule(programme(u"Film"_s, t0 / 1000, t0 / 1000 + 30)));
            QVERIFY2(planned, qPrintable(planned.error()));
            id = planned.value();
            QVERIFY(planner->isScheduled(u"demo"_s, u"1100"_s, t0 / 1000));
            // The clock is still short of t0, so planning alone must not have started anything.
            QCOMPARE(planner->runningCount(), 0);
        }
        auto service = makeService(std::nullopt, clock, store);
        // The second service was never told of this programme; it can know the id only from the
        // store.
        QVERIFY(service->find(id));
        QSignalSpy started(service.get(), &RecordingService::recordingStarted);
        QSignalSpy ended(service.get(), &RecordingService::recordingEnded);
        QVERIFY(started.wait(20000));
        QVERIFY(ended.wait(60000));
        const Recording* r = service->find(id);
        QCOMPARE(Recording::stateText(r->state), u"done"_s);
        QVERIFY2(qAbs(r->startedAt - t0) <= 2000, qPrintable(QString::number(r->startedAt - t0)));
        // 30 s after t0 in milliseconds, give or take 2 s. The message prints the distance from
        // t0, so a good value is near 30000.
        QVERIFY2(qAbs(r->endedAt - (t0 + 30000)) <= 2000, qPrintable(QString::number(r->endedAt - t0)));
        const Probe file = ffprobe(QDir(service->directory()).filePath(r->fileName));
        QCOMPARE(file.codecs, m_source.codecs);
        qInfo() << "planned 30 s:" << file.duration << "s, started" << r->startedAt - t0 << "ms, ended"
                << r->endedAt - t0 - 30000 << "ms";
        // The file holds every segment of the live stream the window touched: at most one segment
        // (the demo's are 4 s) longer than the window.
        QVERIFY2(file.duration >= 28 && file.duration <= 34.5, qPrintable(QString::number(file.duration)));
    }

    // The provider goes away mid-way: the file keeps what arrived, is marked incomplete, and the
    // player plays it.
    void lostStreamLeavesAPlayableIncompleteFile() {
        // A provider of its own, at its own address: only this one goes away.
        DemoServer other(m_cache.path());
        QVERIFY(!other.address().isEmpty());
        const QString address = other.address();
        // Built by hand rather than with makeService, because the resolver must point at the
        // provider that is about to be killed.
        RecordingService::Options own;
        own.storePath = QDir(m_data.path()).filePath(u"lost.sqlite"_s);
        own.tickMs = 200;
        own.stallTimeoutMs = 4000;
        own.resolver = [address](RecordingService::Request) -> QCoro::Task<Result<RecordingService::Target>> {
            co_return Result<RecordingService::Target>::ok({u"http://"_s + address + channelPath, {}, {}});
        };
        auto service = std::make_unique<RecordingService>(nullptr, own);
        QVERIFY(QTest::qWaitFor([&] { return service->isLoaded(); }, 10000));
        QSignalSpy ended(service.get(), &RecordingService::recordingEnded);
        auto request = programme({}, 0, 0);
        // 30 minutes is far longer than the test waits, so an end signal within that time cannot
        // come from the planned end.
        request.minutes = 30;
        const auto started = kelora::waitFor(service->startNow(request));
        QVERIFY2(started, qPrintable(started.error()));
        // Two segments' worth of time at 4 s each, so that something has been written before the
        // provider goes. The length check below asks for 4 s, one segment.
        QTest::qWait(8000);
        other.kill();
        QVERIFY(ended.wait(60000));
        const Recording* r = service->find(started.value());
        QCOMPARE(Recording::stateText(r->state), u"incomplete"_s);
        QVERIFY(!r->error.isEmpty());
        QVERIFY(r->bytes > 0);
        const Probe file = ffprobe(QDir(service->directory()).filePath(r->fileName));
        QVERIFY2(file.error.isEmpty(), qPrintable(file.error));
        QVERIFY2(file.duration >= 4, qPrintable(QString::number(file.duration)));

        MediaEngine engine(MediaEngine::Options{false, false, 5});
        engine.load(service->fileUrl(r->id));
        // ffprobe reads only what the file says of itself; reaching Playing shows that the app's
        // own player accepts the cut-off file.
        QVERIFY(QTest::qWaitFor([&] { return engine.state() == MediaEngine::State::Playing; }, 20000));
    }

    // The app died while recording (the recorder killed mid-way): on the next start the recording
    // is incomplete and its file plays; a planned one whose time passed meanwhile was missed.
    void recordingOfADeadRunIsIncomplete() {
        // The file goes where the service will look for it, since an entry stores a bare file name
        // and not a path.
        const QString dir = AppPaths::downloadsDir();
        QDir().mkpath(dir);
        const QString name = u"killed.ts"_s;
        QProcess mpv;
        // mpv stands in for the recorder: no picture, no sound and frame decoding skipped, just
        // the incoming stream copied to the file.
        mpv.start(u"mpv"_s, {u"--no-config"_s, u"--vo=null"_s, u"--ao=null"_s, u"--demuxer=lavf"_s,
                             u"--vd-lavc-skipframe=all"_s, u"--stream-record="_s + QDir(dir).filePath(name),
                             m_demo->direct(channelPath)});
        QVERIFY(mpv.waitForStarted());
        // Over 200,000 bytes must be on disk first, so that there is enough to probe. SIGKILL then
        // leaves mpv no chance to close the file properly.
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo(QDir(dir).filePath(name)).size() > 200000; }, 30000));
        ::kill(pid_t(mpv.processId()), SIGKILL);
        mpv.waitForFinished();

        const QString store = QDir(m_data.path()).filePath(u"dead.sqlite"_s);
        Recording running;
        running.id = u"running"_s;
        running.playlistId = u"demo"_s;
        running.channelId = u"1100"_s;
        running.state = Recording::State::Recording;
        running.fileName = name;
        running.startAt = nowMs() - 60000;
        // The end is still an hour away, so the entry must become incomplete because its run died,
        // not because its time was up.
        running.endAt = nowMs() + 3600000;
        // Copies the entry above, then changes what matters: still Scheduled, without a file, and
        // its window closed a second ago.
        Recording missed = running;
        missed.id = u"missed"_s;
        missed.state = Recording::State::Scheduled;
        missed.fileName.clear();
        missed.endAt = nowMs() - 1000;
        RecordingStore writer(store);
        // Both writes are waited for, so the service below loads the two entries complete.
        QVERIFY(kelora::waitFor(writer.put(running)));
        QVERIFY(kelora::waitFor(writer.put(missed)));

        auto service = makeService(std::nullopt, {}, store);
        const Recording* r = service->find(u"running"_s);
        QVERIFY(r);
        QCOMPARE(Recording::stateText(r->state), u"incomplete"_s);
        QCOMPARE(r->error, u"The app closed while recording"_s);
        QVERIFY(r->bytes > 0);
        QCOMPARE(Recording::stateText(service->find(u"missed"_s)->state), u"failed"_s);
        const Probe file = ffprobe(QDir(dir).filePath(name));
        QVERIFY2(file.error.isEmpty(), qPrintable(file.error));
        QCOMPARE(file.codecs, m_source.codecs);
        // What was read back is stored as such.
        const auto again = kelora::waitFor(RecordingStore(store).all());
        QVERIFY(again);
        // The service saves the corrected states in its own time, so the store is read afresh
        // until no entry is left as Recording, for up to 5 s.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto list = kelora::waitFor(RecordingStore(store).all()).value();
                return std::all_of(list.cbegin(), list.cend(),
                                   [](const Recording& x) { return x.state != Recording::State::Recording; });
            },
            5000));
    }

    // The panel's own limit: a one-connection panel refuses a second recording and a channel
    // playing beside one, and plans no overlap.
    void oneConnectionPanel() {
        test::FixtureServer panel(QString(), {u"" KELORA_FIXTURES_DIR "/xtream_panel.py"_s});
        QVERIFY(panel.isRunning());
        // Only the user name varies; the panel answers with a limit of 1 for "single" and 2 for
        // "alice".
        const auto provider = [&](const QString& user) {
            return ProviderRecord::fromJson(QJsonObject{{"id", "p"},
                                                        {"type", "xstream"},
                                                        {"url", panel.url("/")},
                                                        {"username", user},
                                                        {"password", "s3cret"}});
        };
        QCOMPARE(kelora::waitFor(recording::panelConnectionLimit(provider(u"single"_s))),
                 std::optional<int>(1));
        QCOMPARE(kelora::waitFor(recording::panelConnectionLimit(provider(u"alice"_s))),
                 std::optional<int>(2));
        // A plain playlist yields no limit at all, which is not the same as a limit of zero.
        QCOMPARE(kelora::waitFor(recording::panelConnectionLimit(ProviderRecord::fromJson(
                     QJsonObject{{"type", "m3u"}, {"url", panel.url("/list.m3u")}}))),
                 std::optional<int>());
        // The dereference relies on the first check above, which ends the test unless this user's
        // limit was 1.
        const int limit = *kelora::waitFor(recording::panelConnectionLimit(provider(u"single"_s)));

        auto service = makeService(limit);
        int playing = 1;
        // Captured by reference, so setting playing to 0 further down changes what the service is
        // told at its next check.
        service->setPlayingConnections([&playing](const QString&) { return playing; });
        auto request = programme({}, 0, 0);
        request.minutes = 30;
        const auto refusedByPlayer = kelora::waitFor(service->startNow(request));
        QVERIFY(!refusedByPlayer);
        QCOMPARE(refusedByPlayer.error(),
                 u"Cannot record: Kelora Demo TV allows 1 connection at a time and it is "
                 u"in use (a channel playing). Stop one and try again."_s);
        playing = 0;
        const auto first = kelora::waitFor(service->startNow(request));
        QVERIFY2(first, qPrintable(first.error()));
        // Nothing is playing now, so the refusal comes from the first recording alone, and the
        // message has to name that reason.
        const auto second = kelora::waitFor(service->startNow(request));
        QVERIFY(!second);
        QCOMPARE(second.error(),
                 u"Cannot record: Kelora Demo TV allows 1 connection at a time and it is in use "
                 u"(1 recording running). Stop one and try again."_s);
        QCOMPARE(service->runningCount(), 1);
        // The QML call shows the same reason as its notice.
        service->recordNow({{"playlistId", "demo"}, {"channelId", "1100"}, {"minutes", 30}});
        // recordNow hands back no result; its outcome is seen only in notice(), which may be set
        // later, hence the polling.
        QVERIFY(QTest::qWaitFor([&] { return !service->notice().isEmpty(); }, 10000));
        QCOMPARE(service->notice(), second.error());
        // Stopped before its stream has even opened (nothing above gave the event loop a turn).
        QSignalSpy ended(service.get(), &RecordingService::recordingEnded);
        // If the recording had already ended by itself, the spy would wait in vain; this check
        // fails at once and shows the stored error.
        QVERIFY2(service->find(first.value())->state == Recording::State::Recording,
                 qPrintable(service->find(first.value())->error));
        service->stop(first.value());
        QVERIFY(ended.wait(20000));
        // A stop asked for by the user counts as done, not incomplete, however little has arrived.
        QCOMPARE(Recording::stateText(service->find(first.value())->state), u"done"_s);

        // Planning: an overlap beyond the limit is refused; back to back fits without margins,
        // not with them.
        const qint64 h = nowMs() / 1000 + 3600;
        // A takes the window from h to h + 3600, an hour ahead.
        QVERIFY(kelora::waitFor(service->schedule(programme(u"A"_s, h, h + 3600))));
        // B would run from h + 1800 to h + 5400 and share 1800 s with A: two connections where one
        // is allowed.
        const auto overlap = kelora::waitFor(service->schedule(programme(u"B"_s, h + 1800, h + 5400)));
        QVERIFY(!overlap);
        QCOMPARE(overlap.error(), u"Cannot schedule: Kelora Demo TV allows 1 connection at a time and 1 "
                                  u"recording is already planned at that time."_s);
        // C starts at h + 3600, the very second A ends. Touching ends are no overlap while the
        // margins are zero.
        QVERIFY(kelora::waitFor(service->schedule(programme(u"C"_s, h + 3600, h + 7200))));
        service->setStartEarlyMinutes(1);
        // With a minute's early start D would open at h + 7140, 60 s before C ends at h + 7200, so
        // it is refused although the programmes themselves only touch.
        QVERIFY(!kelora::waitFor(service->schedule(programme(u"D"_s, h + 7200, h + 9000))));
        // Finds the plan by playlist, channel and start time instead of by id, so the start must
        // be the same second that A was planned with.
        service->cancelProgramme(u"demo"_s, u"1100"_s, h);
        QVERIFY(!service->isScheduled(u"demo"_s, u"1100"_s, h));
    }

    // One row for each run of fileNames(). The prefix ends just before the date, so the rows need
    // not repeat it.
    void fileNames_data() {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("plain") << "BBC One"
                               << "News"
                               << "BBC_One_-_News-";
        // Without a title the "_-_" separator goes as well.
        QTest::newRow("no guide") << "BBC One"
                                  << ""
                                  << "BBC_One-";
        // Leading dots and slashes disappear altogether, while separators inside a name turn into
        // underscores, so the result stays a single file name.
        QTest::newRow("path characters") << "../../etc"
                                         << "a/b\\c:d"
                                         << "etc_-_a_b_c_d-";
        // Nothing of these names is kept, so the fixed word takes the place of both, the same as
        // when they are empty.
        QTest::newRow("another script") << "Первый"
                                        << "Новости"
                                        << "Recording-";
        QTest::newRow("no name") << ""
                                 << ""
                                 << "Recording-";
    }
    void fileNames() {
        QFETCH(QString, channel);
        QFETCH(QString, title);
        QFETCH(QString, prefix);
        // Built in local time because the name shows local time; 21:05 then reads as 21-05 in
        // whatever time zone the test runs.
        const qint64 start = QDateTime(QDate(2030, 1, 2), QTime(21, 5)).toMSecsSinceEpoch();
        const QString name = recording::fileNameFor(channel, title, start);
        QVERIFY2(name.startsWith(prefix), qPrintable(name));
        QVERIFY2(name.endsWith(u"2030-01-02_21-05.ts"_s), qPrintable(name));
        QVERIFY(!name.contains(u'/') && !name.contains(u'\\'));
        // A title of 5000 characters is cut so that the whole name, not just the title, is 120
        // characters long.
        QCOMPARE(recording::fileNameFor(u"BBC One"_s, QString(5000, u'x'), start).size(), 120);
    }
};

// Gives the tests a QCoreApplication, and with it an event loop for the waits and signals, but no
// GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestRecording)
#include "tst_recording.moc"
