#include "downloads/download_manager.h"
#include "host/host_bridge.h"
#include "host/host_window.h"
#include "platform/app_paths.h"
#include "platform/async.h"
#include "platform/version.h"
#include "test_env.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace kelora;

namespace {
class FakeWindow : public HostWindow {
public:
    bool decorated = true, fullscreen = false, closed = false;
    void setDecorations(bool on) override { decorated = on; }
    void setFullscreen(bool on) override { fullscreen = on; }
    bool setSimpleFullscreen(bool on) override {
        fullscreen = on;
        return true;
    }
    void close() override { closed = true; }
    QJsonObject state() const override { return {{"width", 1400}, {"height", 900}, {"isResizable", true}}; }
};

CommandResult call(HostBridge& bridge, const QString& name, const QJsonObject& args = {}) {
    return kelora::waitFor(bridge.invoke(name, args));
}

void touch(const QString& path) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}
} // namespace

class TestHostBridge : public QObject {
    Q_OBJECT
private slots:
    void decodeErrors_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown command") << "no_such" << QJsonObject{} << "Command no_such not found";
        QTest::newRow("missing key") << "fetch_url" << QJsonObject{}
                                     << "command fetch_url missing required key url";
        QTest::newRow("missing id") << "get_download" << QJsonObject{{"x", 1}}
                                    << "command get_download missing required key id";
        QTest::newRow("wrong type")
            << "fetch_url" << QJsonObject{{"url", 5}}
            << "invalid args `url` for command `fetch_url`: invalid type: integer `5`, "
               "expected a string";
        QTest::newRow("null for text")
            << "probe_download_url" << QJsonObject{{"url", QJsonValue()}}
            << "invalid args `url` for command `probe_download_url`: invalid type: "
               "null, expected a string";
        QTest::newRow("object expected")
            << "start_download" << QJsonObject{{"request", "x"}}
            << "invalid args `request` for command `start_download`: invalid type: "
               "string \"x\", expected a map";
        QTest::newRow("resize refused") << "window_set_size" << QJsonObject{{"width", 10}}
                                        << "Command window_set_size not allowed by ACL";
        QTest::newRow("resizable refused") << "window_set_resizable" << QJsonObject{{"resizable", false}}
                                           << "Command window_set_resizable not allowed by ACL";
    }
    void decodeErrors() {
        QFETCH(QString, name);
        QFETCH(QJsonObject, args);
        QFETCH(QString, error);
        HostBridge bridge;
        DownloadManager::registerCommands(bridge);
        FakeWindow window;
        bridge.setWindow(&window);
        const CommandResult r = call(bridge, name, args);
        QVERIFY(!r.isOk());
        QCOMPARE(r.error(), error);
        QVERIFY(window.decorated && !window.fullscreen);
    }

    void windowOperations() {
        HostBridge bridge;
        FakeWindow window;
        bridge.setWindow(&window);
        QVERIFY(call(bridge, "window_set_decorations", {{"decorations", false}}).isOk());
        QVERIFY(!window.decorated);
        QVERIFY(call(bridge, "window_set_fullscreen", {{"fullscreen", true}}).isOk());
        QVERIFY(window.fullscreen);
        QVERIFY(call(bridge, "window_set_simple_fullscreen", {{"fullscreen", false}}).isOk());
        QVERIFY(!window.fullscreen);
        QCOMPARE(call(bridge, "app_version").value().toString(), QLatin1String(app::version));
        QCOMPARE(call(bridge, "window_state").value().toObject().value("width").toInt(), 1400);
    }

    void openPathScope() {
        test::TempDataDir data;
        const QString downloads = AppPaths::downloadsDir();
        touch(downloads + "/movie.mp4");
        QDir().mkpath(downloads + "/sub");
        touch(downloads + "/sub/deep.mp4");
        touch(data.path() + "/secret.txt");
        QDir().mkpath(data.path() + "/downloads-evil");
        touch(data.path() + "/downloads-evil/x.mp4");
        QFile::link(data.path() + "/secret.txt", downloads + "/link.mp4");

        HostBridge bridge;
        QList<QUrl> opened;
        bridge.setOpener([&](const QUrl& u, const QString&) {
            opened.append(u);
            return true;
        });
        QVERIFY(call(bridge, "open_path", {{"path", downloads + "/movie.mp4"}}).isOk());
        QCOMPARE(opened.size(), 1);

        const QStringList refused = {
            downloads + "/../secret.txt",          // climbs out
            downloads + "/sub/deep.mp4",           // not directly inside
            downloads + "/link.mp4",               // symlink to outside
            data.path() + "/downloads-evil/x.mp4", // prefix trick
            downloads + "/missing.mp4",
            downloads,
        };
        for (const QString& path : refused) {
            const CommandResult r = call(bridge, "open_path", {{"path", path}});
            QVERIFY2(!r.isOk(), qPrintable(path));
            QCOMPARE(r.error(), u"Not allowed to open path "_s + path);
            const CommandResult revealed =
                call(bridge, "reveal_item_in_dir", {{"paths", QJsonArray{downloads + "/movie.mp4", path}}});
            QCOMPARE(revealed.error(), u"Not allowed to reveal path "_s + path);
        }
        QCOMPARE(opened.size(), 1);

        // Revealing shows the downloads folder once, for a small number of its files only.
        QJsonArray files;
        for (int i = 0; i < 10; ++i)
            files.append(downloads + "/movie.mp4");
        QVERIFY(call(bridge, "reveal_item_in_dir", {{"paths", files}}).isOk());
        QCOMPARE(opened, (QList<QUrl>{QUrl::fromLocalFile(downloads + "/movie.mp4"),
                                      QUrl::fromLocalFile(QFileInfo(downloads).canonicalFilePath())}));
        files.append(downloads + "/movie.mp4");
        QCOMPARE(call(bridge, "reveal_item_in_dir", {{"paths", files}}).error(),
                 u"Not allowed to reveal more than 10 paths"_s);
        QCOMPARE(opened.size(), 2);

        QVERIFY(HostBridge::localFileUrl(downloads + "/sub/deep.mp4").isOk());
        QVERIFY(!HostBridge::localFileUrl(downloads + "/link.mp4").isOk());
    }

    void openUrlSchemes() {
        HostBridge bridge;
        int opened = 0;
        bridge.setOpener([&](const QUrl&, const QString&) { return ++opened > 0; });
        QVERIFY(call(bridge, "open_url", {{"url", "https://example.com/a"}}).isOk());
        QVERIFY(call(bridge, "open_url", {{"url", "mailto:a@example.com"}}).isOk());
        QVERIFY(!call(bridge, "open_url", {{"url", "file:///etc/passwd"}}).isOk());
        QVERIFY(!call(bridge, "open_url", {{"url", "https://example.com"}, {"with", "/bin/sh"}}).isOk());
        QCOMPARE(opened, 2);
    }

    void eventsReachListenersUntilUnsubscribed() {
        HostBridge bridge;
        QList<QJsonObject> seen;
        const QMetaObject::Connection progress =
            bridge.listen("download://progress", [&](const QJsonObject& e) { seen.append(e); });
        bridge.listen("other", [&](const QJsonObject& e) { seen.append(e); });
        // emitted from another thread, delivered on the bridge's
        QThread* t = QThread::create([&] {
            bridge.emitEvent("download://progress", QJsonObject{{"id", "a"}});
        });
        t->start();
        t->wait();
        delete t;
        QTRY_COMPARE(seen.size(), 1);
        QCOMPARE(seen.first().value("payload").toObject().value("id").toString(), u"a"_s);
        // Neither a disconnected listener nor one whose context is gone hears the next event.
        QObject::disconnect(progress);
        {
            QObject gone;
            bridge.listen("download://progress", &gone, [&](const QJsonObject& e) { seen.append(e); });
        }
        QList<QJsonObject> later;
        bridge.listen("download://progress", [&](const QJsonObject& e) { later.append(e); });
        bridge.emitEvent("download://progress", QJsonObject{{"id", "b"}});
        QTRY_COMPARE(later.size(), 1);
        QCOMPARE(seen.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestHostBridge)
#include "tst_host_bridge.moc"
