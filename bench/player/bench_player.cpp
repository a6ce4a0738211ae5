// Channel zaps in the app's own player: a window with the video item at the preview strip's size,
// the strip's playback settings, and two HLS channels played in turn. For each zap it prints the
// time from the play request to the first frame drawn in the item and to mpv's playback start
// (which mpv reports once its first frame is shown).
// usage: bench_player URL_A URL_B [ZAPS]
#include "player/media_engine.h"
#include "ui/player/video_item.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <cstdio>

using namespace kelora;

int main(int argc, char** argv) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: bench_player URL_A URL_B [ZAPS]\n");
        return 2;
    }
    const int zaps = args.size() > 3 ? args[3].toInt() : 10;

    QQuickWindow window;
    window.resize(640, 360);
    MediaEngine engine(MediaEngine::Options{true, false, 10});
    // BENCH_PROFILE=native plays with mpv's own defaults instead, to tell our settings' share.
    engine.setProfile(qgetenv("BENCH_PROFILE") == "native" ? PlaybackProfile::native()
                                                           : PlaybackProfile::liveStrip());
    VideoItem item(window.contentItem());
    item.setSize(QSizeF(640, 360));
    item.setEngine(&engine);
    window.show();

    QElapsedTimer clock;
    qint64 restartMs = -1;
    int zap = -1; // the first play warms up and is not counted
    QList<qint64> frames, restarts;
    std::function<void()> next = [&] {
        if (++zap > zaps) {
            QCoreApplication::exit(0);
            return;
        }
        restartMs = -1;
        clock.start();
        engine.load(args[1 + zap % 2]);
    };
    QObject::connect(&engine, &MediaEngine::playing, [&] {
        if (restartMs < 0)
            restartMs = clock.elapsed();
    });
    QObject::connect(&engine, &MediaEngine::firstFrame, [&] {
        const qint64 frame = clock.elapsed();
        std::printf("%s %d: first frame %lld ms, playback start %lld ms\n", zap ? "zap" : "warm-up", zap,
                    static_cast<long long>(frame), static_cast<long long>(restartMs));
        std::fflush(stdout);
        if (zap > 0) {
            frames << frame;
            restarts << restartMs;
        }
        QTimer::singleShot(500, next); // let it play a moment, as a viewer zapping would
    });
    QObject::connect(&engine, &MediaEngine::failed, [&](MediaEngine::ErrorKind, const QString& details) {
        std::fprintf(stderr, "bench_player: %s\n", qPrintable(details));
        QCoreApplication::exit(1);
    });
    QTimer::singleShot(0, next);
    const int rc = app.exec();
    if (rc != 0 || frames.isEmpty())
        return rc ? rc : 1;
    const auto median = [](QList<qint64> v) {
        std::sort(v.begin(), v.end());
        const qsizetype n = v.size();
        return n % 2 ? double(v[n / 2]) : (v[n / 2 - 1] + v[n / 2]) / 2.0;
    };
    std::printf("kelora median first-frame %.1f ms playback-start %.1f ms over %lld zaps\n", median(frames),
                median(restarts), static_cast<long long>(frames.size()));
    return 0;
}
