// What a recording costs beside playback: a live channel plays (decoded, no output) for SECONDS,
// then plays for SECONDS more while the same channel records on its own connection, ROUNDS times
// interleaved. Prints the process's CPU (percent of one core) and resident memory for each phase.
// usage: bench_recording URL [SECONDS] [ROUNDS]     (KELORA_DATA_DIR: where the file goes)
#include "platform/async.h"
#include "player/media_engine.h"
#include "recording/recording_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>

using namespace kelora;
using namespace Qt::StringLiterals;

namespace {
// User and system time of the whole process, all its threads together, so work on several cores at
// once can add up faster than the wall clock.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Picks one number out of /proc/self/status: the text after the field's name is trimmed and cut at
// the first space, so "VmRSS:   204800 kB" gives 204800. The field has to carry its colon. An
// unreadable file or an unknown field gives 0.
long status(const char* field) {
    QFile f(u"/proc/self/status"_s);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLong();
    return 0;
}
long rssKiB() {
    return status("VmRSS:");
}

// Waits in a nested event loop instead of sleeping, so that timers and queued signals of the
// player and the recording service still run meanwhile.
void wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The condition is tested before the clock, so one that already holds returns at once. Between
// tests the event loop turns for 50 ms, which lets the awaited state change; a timeout can
// therefore come slightly late.
bool waitUntil(const std::function<bool()>& condition, int ms) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        wait(50);
    }
    return true;
}

// CPU is an average over the phase, while rss is a single reading in KiB at its end.
struct Phase {
    double cpuPercent;
    long rss;
};

// Divides by the time that really passed, since the timer may fire late. 6 s of CPU over 30 s
// gives 20 percent; two busy cores would give 200.
Phase measure(int seconds) {
    const double c0 = cpuSeconds();
    QElapsedTimer t;
    t.start();
    wait(seconds * 1000);
    return {100.0 * (cpuSeconds() - c0) / (double(t.elapsed()) / 1000.0), rssKiB()};
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_recording URL [SECONDS] [ROUNDS]\n");
        return 2;
    }
    const QString url = QString::fromLocal8Bit(argv[1]);
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    // Declared before the service, so it is destroyed after it and the database's directory
    // outlasts its user.
    QTemporaryDir store;

    MediaEngine player(MediaEngine::Options{false, false, 10});
    player.load(url);
    if (!waitUntil([&] { return player.state() == MediaEngine::State::Playing; }, 30000)) {
        std::fprintf(stderr, "the channel did not play\n");
        return 1;
    }
    RecordingService::Options o;
    o.storePath = QDir(store.path()).filePath(u"recordings.sqlite"_s);
    // Answers every request with the URL under test, whatever the playlist and channel ids say, so
    // the recording opens the same channel that is playing.
    o.resolver = [url](RecordingService::Request) -> QCoro::Task<Result<RecordingService::Target>> {
        co_return Result<RecordingService::Target>::ok({url, {}, {}});
    };
    RecordingService service(nullptr, o);
    waitUntil([&] { return service.isLoaded(); }, 10000);
    wait(3000); // playback settles

    double playing = 0, recording = 0;
    long rssPlaying = 0, rssRecording = 0;
    for (int round = 1; round <= rounds; ++round) {
        // Each round measures plain playback afresh right before the recording, so slow drift in
        // the stream or the machine weighs on both sums alike.
        const Phase a = measure(seconds);
        RecordingService::Request request;
        request.playlistId = u"bench"_s;
        request.channelId = u"1"_s;
        request.channelName = u"Bench"_s;
        request.minutes = 60;
        const auto started = kelora::waitFor(service.startNow(request));
        if (!started) {
            std::fprintf(stderr, "the recording did not start: %s\n", qPrintable(started.error()));
            return 1;
        }
        wait(2000); // the recorder joins the stream
        const Phase b = measure(seconds);
        // Looked up while the recording still runs; an entry that is not found counts as 0 bytes.
        const Recording* r = service.find(started.value());
        const qint64 bytes = r ? r->bytes : 0;
        service.stop(started.value());
        // The next round's playback phase must not overlap this recorder, or its cost would be
        // counted as plain playback.
        waitUntil([&] { return service.runningCount() == 0; }, 20000);
        wait(1000); // the recorder's instance goes on a worker thread
        // Read after the recorder has had time to go: a count that climbs from round to round
        // would mean threads stay behind.
        const long threads = status("Threads:");
        std::printf(
            "round %d: playing %.1f%% of a core, %ld MiB | playing + recording %.1f%% of a core, %ld MiB "
            "(recorded %.1f MiB), %ld threads once stopped\n",
            round, a.cpuPercent, a.rss / 1024, b.cpuPercent, b.rss / 1024, double(bytes) / 1048576.0,
            threads);
        std::fflush(stdout);
        // CPU is summed here and divided by the rounds at the end, but memory keeps the highest
        // reading of each kind, so the final memory difference is between two peaks.
        playing += a.cpuPercent;
        recording += b.cpuPercent;
        rssPlaying = std::max(rssPlaying, a.rss);
        rssRecording = std::max(rssRecording, b.rss);
        service.remove(started.value());
    }
    std::printf("mean: playing %.1f%%, playing + recording %.1f%%: a recording adds %.1f%% of one core; "
                "resident memory %ld MiB -> %ld MiB (+%ld MiB)\n",
                playing / rounds, recording / rounds, (recording - playing) / rounds, rssPlaying / 1024,
                rssRecording / 1024, (rssRecording - rssPlaying) / 1024);
    return 0;
}
