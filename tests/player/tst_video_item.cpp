#include "fixture_server.h"
#include "player/media_engine.h"
#include "player_media.h"
#include "ui/player/video_item.h"

#include <QGuiApplication>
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
};

int main(int argc, char** argv) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    TestVideoItem t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_video_item.moc"
