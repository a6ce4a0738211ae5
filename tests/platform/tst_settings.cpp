#include "platform/settings.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace kelora;

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    // Each property writes its key with the value as JSON text, and reads it back from that text.
    void keysAndStoredText_data() {
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("proxy") << QByteArray("proxyConfig") << "kelora_proxy_config"
                               << QVariant::fromValue(
                                      QJsonValue(QJsonObject{{"url", "http://p"}, {"username", "u"}}))
                               << R"({"url":"http://p","username":"u"})";
        QTest::newRow("device") << QByteArray("deviceId") << "androidtv_device_id" << QVariant("ab-12")
                                << R"("ab-12")";
        QTest::newRow("account server") << QByteArray("accountServerUrl") << "kelora_account_server_url"
                                        << QVariant("http://127.0.0.1:1") << R"("http://127.0.0.1:1")";
        QTest::newRow("shell state") << QByteArray("shellState") << "kelora_sidebar_state"
                                     << QVariant::fromValue(QJsonObject{{"currentPage", "movies"},
                                                                        {"selectedPlaylistId", QJsonValue()}})
                                     << R"({"currentPage":"movies","selectedPlaylistId":null})";
        QTest::newRow("playback state")
            << QByteArray("playbackState") << "kelora_playback_state"
            << QVariant::fromValue(QJsonObject{{"p1:vod:42", QJsonObject{{"positionSeconds", 754}}}})
            << R"({"p1:vod:42":{"positionSeconds":754}})";
        QTest::newRow("engine") << QByteArray("playbackEngine") << "kelora_playback_engine"
                                << QVariant("native") << R"("native")";
        QTest::newRow("hardware decoding")
            << QByteArray("hardwareDecoding") << "kelora_hardware_decoding" << QVariant(false) << "false";
    }
    void keysAndStoredText() {
        QFETCH(QByteArray, property);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QTemporaryDir dir;
        Settings settings(dir.path());
        const QMetaProperty meta =
            settings.metaObject()->property(settings.metaObject()->indexOfProperty(property));
        QSignalSpy changed(&settings, meta.notifySignal());
        QVERIFY(settings.setProperty(property, value));
        QCOMPARE(settings.store().get(key), std::optional<QString>(text));
        QCOMPARE(settings.property(property), value);
        QVERIFY(settings.setProperty(property, value)); // the same again: no news
        QCOMPARE(changed.count(), 1);

        Settings reopened(dir.path());
        QCOMPARE(reopened.property(property), value);
    }

    // What does not have a key's shape reads as "not set" of that key.
    void malformedEntries() {
        QTemporaryDir dir;
        Settings settings(dir.path());
        QVERIFY(settings.proxyConfig().isUndefined());
        settings.store().set(Settings::proxyConfigKey, "{not json");
        QVERIFY(settings.proxyConfig().isUndefined());
        settings.store().set(Settings::proxyConfigKey, "[1]");
        QCOMPARE(settings.proxyConfig(), QJsonValue(QJsonArray{1}));
        settings.store().set(Settings::deviceIdKey, "5");
        QCOMPARE(settings.deviceId(), QString());
        settings.store().set(Settings::shellStateKey, "[1]");
        QCOMPARE(settings.shellState(), QJsonObject());
        settings.setProxyConfig(QJsonValue(QJsonValue::Undefined));
        QVERIFY(!settings.store().get(Settings::proxyConfigKey));
        // The engine entry is older than its property: plain text counts too, anything else is "auto".
        settings.store().set(Settings::playbackEngineKey, "streamkit");
        QCOMPARE(settings.playbackEngine(), u"streamkit"_s);
        settings.store().set(Settings::playbackEngineKey, "\"hls\"");
        QCOMPARE(settings.playbackEngine(), u"auto"_s);
        settings.store().set(Settings::hardwareDecodingKey, "\"no\"");
        QVERIFY(settings.hardwareDecoding());
    }

    // Each owner's folder is its own: nothing is fixed by whoever came first.
    void foldersStayApart() {
        QTemporaryDir first, second;
        Settings a(first.path());
        Settings b(second.path());
        a.setDeviceId("first");
        QCOMPARE(b.deviceId(), QString());
        b.setDeviceId("second");
        QCOMPARE(a.deviceId(), u"first"_s);
        QVERIFY(QFile::exists(first.filePath("settings.ini")));
        QVERIFY(QFile::exists(second.filePath("settings.ini")));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
