// The cost of the time-shift buffer: one live channel played by the app's engine (the overlay's
// settings, no video or audio output, so decoding still runs) for SECONDS, with the buffer or
// without it. Every 5 s it samples the process's resident memory and CPU time, the buffer file's
// size and mpv's in-memory packet bookkeeping; at the end it prints the slopes (least squares over
// the samples after the first 30 s) and what they come to over 30 minutes.
// usage: bench_timeshift URL SECONDS on|off CACHE_DIR
#include "player/media_engine.h"
#include "player/time_shift.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

using namespace kelora;

namespace {
double residentMiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
}
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
struct Sample {
    double t, rss, cpu, fileMiB, metaMiB;
};
// Least-squares slope of y over t.
template <typename F> double slope(const QList<Sample>& s, F y) {
    double n = 0, st = 0, sy = 0, stt = 0, sty = 0;
    for (const Sample& x : s) {
        n += 1;
        st += x.t;
        sy += y(x);
        stt += x.t * x.t;
        sty += x.t * y(x);
    }
    const double d = n * stt - st * st;
    return n < 2 || d == 0 ? 0 : (n * sty - st * sy) / d;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_timeshift URL SECONDS on|off CACHE_DIR\n");
        return 2;
    }
    const QString url = QString::fromLocal8Bit(argv[1]);
    const int seconds = std::atoi(argv[2]);
    const bool on = std::strcmp(argv[3], "on") == 0;
    MediaEngine engine(MediaEngine::Options{false, false, 30});
    TimeShift shift(&engine);
    PlaybackProfile profile = PlaybackProfile::liveOverlay();
    if (on) {
        profile.timeShift = TimeShift::bufferFor(30, QString::fromLocal8Bit(argv[4]));
        shift.setEnabled(true);
    }
    engine.setProfile(profile);
    engine.load(url);

    QList<Sample> samples;
    double started = -1;
    const double cpu0 = cpuSeconds();
    QTimer tick;
    tick.setInterval(5000);
    QObject::connect(&tick, &QTimer::timeout, &app, [&] {
        if (engine.state() != MediaEngine::State::Playing && started < 0)
            return;
        if (started < 0)
            started = engine.position();
        const double t = double(samples.size()) * 5;
        samples.append({t, residentMiB(), cpuSeconds() - cpu0, double(engine.cacheFileBytes()) / (1 << 20),
                        double(engine.cacheMemoryBytes()) / (1 << 20)});
        const Sample& s = samples.last();
        std::printf(
            "t=%4.0fs rss=%6.1f MiB cpu=%6.2f s file=%7.1f MiB packets-in-memory=%5.1f MiB state=%d\n", s.t,
            s.rss, s.cpu, s.fileMiB, s.metaMiB, int(engine.state()));
        std::fflush(stdout);
        if (t >= seconds)
            app.quit();
    });
    tick.start();
    QTimer::singleShot((seconds + 120) * 1000, &app, [&] { app.quit(); });
    app.exec();

    QList<Sample> steady;
    for (const Sample& s : samples)
        if (s.t >= 30)
            steady.append(s);
    if (steady.size() < 3) {
        std::printf("time-shift %s: too few samples (the stream did not play)\n", argv[3]);
        return 1;
    }
    const double rssPerMin = slope(steady, [](const Sample& s) { return s.rss; }) * 60;
    const double filePerMin = slope(steady, [](const Sample& s) { return s.fileMiB; }) * 60;
    const double metaPerMin = slope(steady, [](const Sample& s) { return s.metaMiB; }) * 60;
    const double cpuShare = slope(steady, [](const Sample& s) { return s.cpu; }) * 100;
    const Sample& last = samples.last();
    std::printf("time-shift %s: %.0f s played, rss %.1f MiB at 30 s and %.1f MiB at the end; "
                "rss slope %.2f MiB/min (30 min: +%.0f MiB); disk %.2f MiB/min (30 min: %.0f MiB); "
                "packets in memory %.2f MiB/min (30 min: %.0f MiB); cpu %.1f%% of one core\n",
                argv[3], last.t, steady.first().rss, last.rss, rssPerMin, rssPerMin * 30, filePerMin,
                filePerMin * 30, metaPerMin, metaPerMin * 30, cpuShare);
    return 0;
}
