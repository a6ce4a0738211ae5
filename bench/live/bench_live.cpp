// The live TV screen over one category of 50,000 channels with a 7-day guide for every channel,
// all in memory: time from handing the data to the screen to the first drawn rows, time until
// the guide is grouped and its blocks drawn, the delegates alive, and frame times while the grid
// scrolls. Run under Xvfb (bench/live/run.sh).
#include "ui/live/live_screen_model.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <sys/resource.h>
#include <vector>

using namespace Qt::StringLiterals;
using namespace kelora;

Q_IMPORT_QML_PLUGIN(Kelora_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Kelora_PlayerPlugin)
Q_IMPORT_QML_PLUGIN(Kelora_LivePlugin)

namespace {
LiveData bigCategory(int channels, int days) {
    LiveData d;
    d.playlists = {{"big", "Big", {}}};
    ProviderLiveData data;
    data.categories = {QJsonObject{{"category_id", "all"}, {"category_name", "All"}}};
    QJsonArray streams, epg;
    const qint64 start = QDateTime::currentSecsSinceEpoch() / 86400 * 86400 - 86400;
    for (int i = 0; i < channels; ++i) {
        // Names in no particular order, so that sorting has work to do.
        streams.append(QJsonObject{{"stream_id", i},
                                   {"name", u"Channel %1"_s.arg((i * 7919) % channels)},
                                   {"category_id", "all"},
                                   {"epg_channel_id", u"ch%1"_s.arg(i)}});
        for (qint64 t = start; t < start + days * 86400; t += 3 * 3600)
            epg.append(QJsonObject{{"channel_id", u"ch%1"_s.arg(i)},
                                   {"start", t},
                                   {"stop", t + 3 * 3600},
                                   {"title", u"Programme %1"_s.arg(t % 97)}});
    }
    data.streams = streams;
    d.byPlaylist.insert("big", data);
    d.epg.insert("big", epg);
    return d;
}

// Monotonic time in seconds, to cut a profile recorded with `perf record -k CLOCK_MONOTONIC`
// (bench/live/run.sh with PERF=1) into the phases below.
double monotonic() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

// Sleeps until something happens: spinning would take a core from Mesa's rasteriser threads.
void waitForEvents() {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// CPU time of every thread of the process (Mesa's rasteriser threads included), in ms: unlike the
// time between frames it hardly depends on what else the machine runs.
double cpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}
} // namespace

int main(int argc, char** argv) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    const int channels =
        qEnvironmentVariableIntValue("CHANNELS") > 0 ? qEnvironmentVariableIntValue("CHANNELS") : 50000;
    QElapsedTimer clock;
    clock.start();
    LiveData data = bigCategory(channels, 7);
    std::printf("data: %d channels, %lld programmes made in %lld ms\n", channels,
                static_cast<long long>(data.epg.value("big").size()),
                static_cast<long long>(clock.elapsed()));
    // The loader hands its channels over sorted by name (made on a worker thread as it reads them).
    clock.restart();
    data.byPlaylist["big"].order = LiveChannelOrder::build(data.byPlaylist.value("big").streams);
    std::printf("channels sorted by name, as the loader does off the UI thread: %lld ms\n",
                static_cast<long long>(clock.elapsed()));

    {
        GuideRowsModel rowsAlone;
        clock.restart();
        rowsAlone.setChannels(data.byPlaylist.value("big").streams, {}, "all");
        std::printf("rows alone from unsorted channels (sort keys, sort, filter): %lld ms\n",
                    static_cast<long long>(clock.elapsed()));
    }

    QQmlEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    QQuickWindow window;
    window.resize(1400, 900);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Kelora.Live\nGuideGrid { model: LiveScreenModel {} }",
                      QUrl(u"qrc:/bench/Grid.qml"_s));
    std::unique_ptr<QObject> made(component.create());
    auto* grid = qobject_cast<QQuickItem*>(made.get());
    if (!grid) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    grid->setParentItem(window.contentItem());
    grid->setSize({1400, 660}); // below a 240-px preview strip
    window.show();
    auto* model = grid->property("model").value<LiveScreenModel*>();
    auto* list = grid->findChild<QQuickItem*>("guideRows");
    auto* content = list->property("contentItem").value<QQuickItem*>();
    const auto rows = [&] {
        int n = 0;
        for (QQuickItem* child : content->childItems())
            n += child->objectName().startsWith(u"channelRow:"_s) && child->isVisible();
        return n;
    };
    // Let the empty window settle.
    {
        QEventLoop settle;
        QTimer::singleShot(200, &settle, &QEventLoop::quit);
        settle.exec();
    }

    std::vector<qint64> swaps;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window,
                     [&] { swaps.push_back(clock.nsecsElapsed()); });

    const auto mark = [](const char* phase) { std::fprintf(stderr, "phase %s %.6f\n", phase, monotonic()); };
    mark("open");
    clock.restart();
    swaps.clear();
    model->setData(data);
    model->setPlaylistId("big");
    const qint64 selected = clock.nsecsElapsed();
    model->setCategoryId("all");
    const qint64 handed = clock.nsecsElapsed();
    std::printf("data and provider handed over: %.1f ms\n", selected / 1e6);
    while (swaps.empty() || rows() == 0)
        waitForEvents();
    const qint64 firstRows = swaps.back();
    mark("rows-drawn");
    while (!model->guideReady())
        waitForEvents();
    const size_t before = swaps.size();
    while (swaps.size() == before)
        waitForEvents();
    mark("guide-drawn");
    std::printf("rows sorted and models set: %.1f ms\n", handed / 1e6);
    std::printf("first frame with rows: %.1f ms after the data was handed over\n", firstRows / 1e6);
    std::printf("guide grouped and blocks drawn: %.1f ms\n", swaps.back() / 1e6);
    std::printf("delegates alive: %d (view holds %.0f rows)\n", rows(), list->height() / 32);

    // Scroll 96 px per frame for 400 frames, then jump far down a few times.
    int most = rows();
    std::vector<double> intervals;
    double y = 0;
    qint64 last = 0;
    mark("scroll");
    const double cpuBefore = cpuMs();
    for (int f = 0; f < 400; ++f) {
        y += 96;
        list->setProperty("contentY", y);
        const size_t n = swaps.size();
        while (swaps.size() == n)
            waitForEvents();
        if (last)
            intervals.push_back((swaps.back() - last) / 1e6);
        last = swaps.back();
        most = std::max(most, rows());
    }
    mark("end");
    const double cpuPerFrame = (cpuMs() - cpuBefore) / 400;
    std::printf("scrolling, frame to frame: median %.1f ms, 95th percentile %.1f ms, worst %.1f ms "
                "(%zu frames); most delegates alive: %d\n",
                percentile(intervals, 0.5), percentile(intervals, 0.95), percentile(intervals, 1.0),
                intervals.size(), most);
    std::printf("scrolling, CPU time per frame (all threads): %.1f ms\n", cpuPerFrame);
    return 0;
}
