// The players' part of the screenshot tour: the live preview strip, the broadcast overlay (also
// paused behind live) and the VOD player, each over real frames of the demo provider's media.
#include "host/demo_host.h"
#include "screenshot_tour.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <cstdio>
#include <memory>
#include <qcorotimer.h>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
// A stage over the whole window holding the three players in turn (`scene`: "strip", "overlay",
// "vod"); `ready` once the shown player plays.
const char* stageQml = R"qml(
import QtQuick
import Kelora.Controls
import Kelora.Player

Rectangle {
    id: stage
    property string scene: "strip"
    property string base
    property string credentials
    readonly property bool ready: scene === "strip" ? strip.model.engine.state === MediaEngine.Playing
                                : scene === "overlay" ? stage.overlay.resolutionBadge.length > 0
                                : vod.model.started
    anchors.fill: parent
    z: 1000
    // The full-window players draw their video beneath the scene: the stage must let it through.
    color: scene === "strip" ? Theme.background : Theme.transparent

    Column {
        visible: stage.scene === "strip"
        anchors.centerIn: parent
        spacing: Theme.spacingMd
        Text {
            text: "Live TV"
            color: Theme.text
            font.pixelSize: Theme.font2xl
            font.weight: Font.Bold
        }
        LivePlayer {
            id: strip
            objectName: "livePreview"
            width: 640
            height: 360
            provider: ({ id: "demo", type: "m3u", url: stage.base + "/m3u/playlist.m3u" })
            channelId: "1100"
            channelName: "Kelora News 24"
            channelUrl: stage.scene === "strip" ? stage.base + "/hls/1100.m3u8" : ""
            channelIcon: stage.base + "/images/logo/1100.png"
        }
    }

    Loader {
        anchors.fill: parent
        active: stage.scene === "overlay"
        sourceComponent: BroadcastOverlay {
            id: overlayItem
            provider: ({ id: "demo", type: "m3u", url: stage.base + "/m3u/playlist.m3u" })
            channelId: "1101"
            channelName: "World Report"
            channelUrl: stage.base + "/hls/1101.m3u8"
            channelIcon: stage.base + "/images/logo/1101.png"
            currentProgram: ({ title: "World Report Tonight",
                               description: "Headlines from every continent, with the day's markets and the weather for the week ahead.",
                               start: Math.floor(Date.now() / 1000 / 1800) * 1800,
                               stop: Math.floor(Date.now() / 1000 / 1800) * 1800 + 3600 })
            history: [{ channelId: "1101", name: "World Report", number: "2" },
                      { channelId: "1100", name: "Kelora News 24", number: "1" },
                      { channelId: "1102", name: "Morning Wire" }]
            Component.onCompleted: stage.overlay = model
        }
    }
    property var overlay: ({ resolutionBadge: "" })

    VodPlayer {
        id: vod
        url: stage.scene === "vod" ? stage.base + "/movie/" + stage.credentials + "/20001.mp4" : ""
        playlistId: "demo"
        itemType: "vod"
        itemId: "20001"
        onCloseRequested: vod.close()
    }
    onSceneChanged: if (scene === "vod") vod.open()
}
)qml";
} // namespace

// Shows one QML stage over the app and switches its scene from strip to overlay to vod, waiting
// each time until that player runs. A missing demo provider counts as success, so the rest of the
// tour goes on; a stage that cannot be built counts as failure.
QCoro::Task<bool> ScreenshotTour::playerSteps() {
    if (!demo_host::address()) {
        std::fprintf(stderr, "screenshot tour: no demo provider, the players are left out\n");
        co_return true;
    }
    // The window's own engine is used, so the stage shares its import paths and singletons. The
    // result is null for a window that was not created from QML.
    QQmlEngine* engine = qmlEngine(m_window);
    if (!engine) {
        std::fprintf(stderr, "screenshot tour: no QML engine\n");
        co_return false;
    }
    QQmlComponent component(engine);
    // The source comes from memory. The URL gives it a name in error messages and a base for
    // relative references.
    component.setData(stageQml, QUrl(u"qrc:/tour/PlayerStage.qml"_s));
    if (!component.isReady()) {
        std::fprintf(stderr, "screenshot tour: player stage: %s\n", qPrintable(component.errorString()));
        co_return false;
    }
    // The address and credentials are set as initial properties, so they are in place before
    // creation completes and the players are asked to load. With the default credentials the movie
    // path becomes /movie/demo/demo/20001.mp4. The unique_ptr owns the stage, so each early return
    // removes it from the window.
    std::unique_ptr<QObject> made(component.createWithInitialProperties(
        {{"base", u"http://%1"_s.arg(QLatin1String(demo_host::hostName))},
         {"credentials", qEnvironmentVariable("KELORA_DEMO_XTREAM_USER", u"demo"_s) + QLatin1Char('/') +
                             qEnvironmentVariable("KELORA_DEMO_XTREAM_PASSWORD", u"demo"_s)}}));
    auto* stage = qobject_cast<QQuickItem*>(made.get());
    if (!stage) {
        std::fprintf(stderr, "screenshot tour: player stage: %s\n", qPrintable(component.errorString()));
        co_return false;
    }
    // This sets the visual parent only and leaves ownership with made. The stage needs it to fill
    // the window, and item() needs it to find the players, since it searches below contentItem.
    stage->setParentItem(m_window->contentItem());
    // One property serves all three scenes: the engine's playing state for the strip, a non-empty
    // resolution badge for the overlay, and the started flag for the movie.
    const auto ready = [stage] { return stage->property("ready").toBool(); };

    // The first play of a channel or movie makes its media, which takes a few seconds.
    if (!co_await until(ready, "the live preview") || !co_await shoot("11-live-preview"))
        co_return false;

    stage->setProperty("scene", u"overlay"_s);
    if (!co_await until(ready, "the broadcast overlay"))
        co_return false;
    // Opens the recent channels; the pause inside shoot() gives them time to appear. The same
    // click after the picture closes them again before the keys are sent.
    click("overlayHistory");
    if (!co_await shoot("12-broadcast-overlay"))
        co_return false;

    // Paused for a while and a step back: the badge tells how far behind live.
    click("overlayHistory");
    press(Qt::Key_Space, Qt::NoModifier, u" "_s);
    // Real time has to pass here: the live stream moves on while playback is paused, and that
    // distance is what the badge shows.
    co_await QCoro::sleepFor(std::chrono::seconds(8));
    press(Qt::Key_Left);
    // The badge begins with the minus sign U+2212, not the ASCII hyphen, once playback is behind
    // live.
    if (!co_await until([this] { return text("liveBadge").startsWith(QChar(0x2212)); },
                        "the time-shift badge") ||
        !co_await shoot("14-overlay-paused-behind-live"))
        co_return false;

    // The scene change both unloads the overlay and makes the stage open the movie player, whose
    // URL is set only in this scene.
    stage->setProperty("scene", u"vod"_s);
    if (!co_await until(ready, "the VOD player"))
        co_return false;
    // A pointer move shows the back button next to the controls.
    if (QQuickItem* video = item(u"vodVideo"_s)) {
        // The move goes to the middle of the video, well away from the corner where click() leaves
        // the pointer. If the video item is not found the move is left out and the picture is
        // still taken.
        const QPointF at = video->mapToScene(QPointF(video->width() / 2, video->height() / 2));
        QMouseEvent move(QEvent::MouseMove, at, at, m_window->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QGuiApplication::sendEvent(m_window, &move);
    }
    // The result is held back so that the stage is taken down whether or not the picture was
    // saved, before the next steps use the window.
    const bool shot = co_await shoot("13-vod-player");
    made.reset(); // the VOD player saves its position and gives the window back
    co_return shot;
}

} // namespace kelora
