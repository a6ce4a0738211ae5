#include "fixture_server.h"
#include "player/media_engine.h"
#include "player_media.h"
#include "ui/player/video_item.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kelora;

namespace {
bool near(QColor a, QColor b) {
    return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 && qAbs(a.blue() - b.blue()) < 40;
}
} // namespace

// mpv draws real frames into the Qt Quick item: pixels of the colour bars read back from the window.
class TestVideoItem : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void rendersFrames() {
        QVERIFY(test::makePlayerMedia(m_dir.path()).isEmpty());
        test::FixtureServer server(m_dir.path());
        QVERIFY(server.isRunning());

        QQuickWindow window;
        window.resize(320, 240);
        MediaEngine engine(MediaEngine::Options{true, false, 5});
        VideoItem item(window.contentItem());
        item.setSize(QSizeF(320, 240));
        item.setEngine(&engine);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QSignalSpy firstFrame(&engine, &MediaEngine::firstFrame);
        engine.load(server.url("/bars.mp4"));
        QVERIFY(firstFrame.wait(20000));
        engine.pause();
        QTest::qWait(300);
        const QImage shot = window.grabWindow();
        // SMPTE bars: grey, yellow, cyan ... across the top two thirds, dark blocks at the bottom.
        const QColor grey = shot.pixelColor(20, 40);
        const QColor yellow = shot.pixelColor(65, 40);
        const QColor bottom = shot.pixelColor(20, 230);
        QVERIFY2(near(grey, QColor(192, 192, 192)), qPrintable(grey.name()));
        QVERIFY2(near(yellow, QColor(192, 192, 0)), qPrintable(yellow.name()));
        QVERIFY2(!near(bottom, grey), qPrintable(bottom.name()));
    }

    // Drawn beneath the scene straight into the window. Hidden, it draws nothing but keeps its
    // render context (mpv ends the video when that goes); shown again, the video is back.
    void drawsBeneathTheScene() {
        QVERIFY(test::makePlayerMedia(m_dir.path()).isEmpty());
        test::FixtureServer server(m_dir.path());
        QQuickWindow window;
        window.resize(320, 240);
        window.setColor(QColor(255, 0, 255));
        MediaEngine engine(MediaEngine::Options{true, false, 5});
        QQmlEngine qml;
        QQmlComponent comp(&qml);
        // Scene content leaves its GL state behind, which mpv must not inherit; it is drawn over the video.
        comp.setData(
            "import QtQuick\nItem { Rectangle { x: 280; y: 200; width: 40; height: 40; color: '#80ff0000' }"
            " Text { text: 'over the video'; color: 'white' } }",
            QUrl());
        auto* scene = qobject_cast<QQuickItem*>(comp.create());
        QVERIFY2(scene, qPrintable(comp.errorString()));
        scene->setParentItem(window.contentItem());
        VideoItem item(window.contentItem());
        item.setSize(QSizeF(320, 240));
        item.setEngine(&engine);
        item.setBeneathScene(true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy firstFrame(&engine, &MediaEngine::firstFrame);
        engine.load(server.url("/bars.mp4"));
        QVERIFY(firstFrame.wait(20000));
        // still pictures, playing: a new render context of a paused player has no frame to show

        const auto showsBars = [&] {
            QTest::qWait(300);
            const QImage shot = window.grabWindow();
            return near(shot.pixelColor(20, 40), QColor(192, 192, 192)) &&
                   near(shot.pixelColor(65, 40), QColor(192, 192, 0)) &&
                   !near(shot.pixelColor(20, 230), QColor(192, 192, 192));
        };
        QVERIFY(showsBars());
        const QColor veiled = window.grabWindow().pixelColor(300, 220);
        QVERIFY2(veiled.red() > 100 && veiled.green() < 60,
                 qPrintable(veiled.name())); // red half over the dark bars
        item.setVisible(false);
        QTest::qWait(300);
        QVERIFY(near(window.grabWindow().pixelColor(160, 120), QColor(255, 0, 255)));
        item.setVisible(true);
        QVERIFY(showsBars());
    }
};

int main(int argc, char** argv) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    TestVideoItem t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_video_item.moc"
