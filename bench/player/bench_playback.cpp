// The app's player drawing one stream for a fixed time: a window of WIDTHxHEIGHT with the video item
// filling it (full screen) or at the preview strip's size in its corner (--strip), audio to no
// device, as the reference mpv is run beside it. From the first frame on it plays SECONDS and
// prints the process CPU seconds spent and the frames mpv dropped (decoder and output).
// usage: bench_playback URL SECONDS [WIDTH HEIGHT] [--strip | --framebuffer]
#include "player/media_engine.h"
#include "ui/player/video_item.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>
#include <mpv/client.h>
#include <sys/resource.h>

using namespace kelora;

namespace {
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Through a command: the program forwards only the libmpv calls it makes itself.
long long counter(mpv_handle* mpv, const char* name) {
    const QByteArray text = "${" + QByteArray(name) + "}";
    const char* command[] = {"expand-text", text.constData(), nullptr};
    mpv_node result{};
    if (mpv_command_ret(mpv, command, &result) < 0)
        return -1;
    const long long value =
        result.format == MPV_FORMAT_STRING ? QByteArray(result.u.string).toLongLong() : -1;
    mpv_free_node_contents(&result);
    return value;
}
} // namespace

int main(int argc, char** argv) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments();
    const bool strip = args.removeAll(QStringLiteral("--strip")) > 0;
    // Full screen draws beneath the scene as the app's full-window players do; --framebuffer
    // draws through the item's own framebuffer instead, as the strip does.
    const bool beneath = !strip && args.removeAll(QStringLiteral("--framebuffer")) == 0;
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: bench_playback URL SECONDS [WIDTH HEIGHT] [--strip | --framebuffer]\n");
        return 2;
    }
    const double seconds = args[2].toDouble();
    const int width = args.size() > 4 ? args[3].toInt() : 1600;
    const int height = args.size() > 4 ? args[4].toInt() : 900;

    QQuickWindow window;
    window.resize(width, height);
    MediaEngine engine(MediaEngine::Options{true, false, 10});
    engine.setProfile(strip ? PlaybackProfile::liveStrip() : PlaybackProfile::vod());
    VideoItem item(window.contentItem());
    item.setSize(strip ? QSizeF(width * 0.4, height * 0.4) : QSizeF(width, height));
    item.setEngine(&engine);
    item.setBeneathScene(beneath);
    window.show();

    double cpuAtStart = 0;
    QObject::connect(&engine, &MediaEngine::firstFrame, [&] {
        cpuAtStart = cpuSeconds();
        QTimer::singleShot(static_cast<int>(seconds * 1000), [&] {
            const double cpu = cpuSeconds() - cpuAtStart;
            mpv_handle* mpv = engine.handle().get();
            std::printf("kelora %s%s %dx%d: %.2f CPU s over %.0f s, dropped %lld decoder %lld output\n",
                        strip ? "strip" : "full", beneath || strip ? "" : " framebuffer", width, height, cpu,
                        seconds, counter(mpv, "frame-drop-count"), counter(mpv, "vo-drop-frame-count"));
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    });
    QObject::connect(&engine, &MediaEngine::failed, [&](MediaEngine::ErrorKind, const QString& details) {
        std::fprintf(stderr, "bench_playback: %s\n", qPrintable(details));
        QCoreApplication::exit(1);
    });
    engine.load(args[1]);
    return app.exec();
}
