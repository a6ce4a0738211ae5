#include "account/session_controller.h"
#include "account_server.h"
#include "catalog/provider_data.h"
#include "fixture_server.h"
#include "platform/app_paths.h"
#include "platform/async.h"
#include "platform/credential_store.h"
#include "platform/settings.h"
#include "provider/transport.h"
#include "test_env.h"
#include "ui/player/live_player_model.h"
#include "ui/settings/settings_view_model.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace kelora;

// The settings page's rules against the real settings file, credential store and catalogue.
class TestSettingsPage : public QObject {
    Q_OBJECT
    test::TempDataDir m_data;
    std::unique_ptr<Settings> m_settings;

    QString settingsFileText() const {
        QFile f(m_data.path() + u"/settings.ini"_s);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private slots:
    void initTestCase() {
        m_settings = std::make_unique<Settings>(m_data.path());
        setProxySettings(m_settings.get());
    }
    void cleanupTestCase() { setProxySettings(nullptr); }

    void addresses_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("trailing slashes go") << " http://proxy.test:8080// "
                                             << "http://proxy.test:8080";
        QTest::newRow("https with a path") << "https://relay.test/kelora/"
                                           << "https://relay.test/kelora";
        QTest::newRow("no scheme") << "proxy.test:8080"
                                   << "";
        QTest::newRow("other scheme") << "ftp://proxy.test"
                                      << "";
        QTest::newRow("credentials inside") << "http://me:secret@proxy.test"
                                            << "";
        QTest::newRow("query") << "http://proxy.test/?a=1"
                               << "";
        QTest::newRow("no host") << "http://"
                                 << "";
    }
    void addresses() {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QCOMPARE(SettingsViewModel::cleanAddress(typed), stored);
    }

    // Saved through the page, the proxy reads back as the transport reads it; the password is
    // only in the credential store, and Remove takes both away.
    void proxySaveAndRemove() {
        QVERIFY2(!CredentialStore::unavailable(), "the tests run with a Secret Service");
        SettingsViewModel vm;
        vm.setSettings(m_settings.get());
        vm.setProxyUrl(u"http://proxy.test:3128/"_s);
        vm.setProxyUsername(u"relay"_s);
        vm.setProxyPassword(u"p4ss:w0rd"_s);
        vm.saveProxy();
        QTRY_VERIFY_WITH_TIMEOUT(!vm.proxyBusy(), 20000);
        QVERIFY2(!vm.proxyError(), qPrintable(vm.proxyMessage()));
        QVERIFY(vm.proxyStored());

        const std::optional<ProxyConfig> read = kelora::waitFor(readProxyConfig());
        QVERIFY(read);
        QCOMPARE(read->url, u"http://proxy.test:3128"_s);
        QCOMPARE(read->username, u"relay"_s);
        QCOMPARE(read->password, u"p4ss:w0rd"_s);
        QVERIFY(settingsFileText().contains(u"proxy.test:3128"_s));
        QVERIFY(!settingsFileText().contains(u"p4ss"_s));

        SettingsViewModel reopened; // a new page shows what is stored, password included
        reopened.setSettings(m_settings.get());
        reopened.loadProxy();
        QTRY_COMPARE_WITH_TIMEOUT(reopened.proxyPassword(), u"p4ss:w0rd"_s, 20000);
        QCOMPARE(reopened.proxyUrl(), u"http://proxy.test:3128"_s);

        reopened.removeProxy();
        QTRY_VERIFY_WITH_TIMEOUT(!reopened.proxyBusy(), 20000);
        QVERIFY2(!reopened.proxyError(), qPrintable(reopened.proxyMessage()));
        QVERIFY(!kelora::waitFor(readProxyConfig()));
        QCOMPARE(
            kelora::waitFor(CredentialStore::read(QString::fromLatin1(Settings::proxyConfigKey))).value(),
            std::nullopt);
    }

    // A field that cannot form a working proxy is refused before anything is stored.
    void proxyRefusedFields() {
        SettingsViewModel vm;
        vm.setSettings(m_settings.get());
        for (const auto& [url, user] :
             {std::pair{u"proxy.test"_s, u"u"_s}, std::pair{u"http://proxy.test"_s, u"\u0416"_s}}) {
            vm.setProxyUrl(url);
            vm.setProxyUsername(user);
            vm.saveProxy();
            QVERIFY(vm.proxyError());
            QVERIFY(!vm.proxyBusy());
            QVERIFY(!m_settings->proxyConfig().isObject());
        }
    }

    // Test fetches the account server's health address through the proxy's fetch route with the
    // Basic credentials, and tells a refusal from success.
    void proxyTest() {
        test::FixtureServer proxy;
        QVERIFY(proxy.isRunning());
        proxy.route({{"path", "/proxy/fetch"}, {"body", "ok"}});
        SettingsViewModel vm;
        vm.setSettings(m_settings.get());
        vm.setProxyUrl(proxy.url(u""_s));
        vm.setProxyUsername(u"relay"_s);
        vm.setProxyPassword(u"secret"_s);
        vm.testProxy();
        QTRY_VERIFY_WITH_TIMEOUT(!vm.proxyBusy(), 20000);
        QVERIFY2(!vm.proxyError(), qPrintable(vm.proxyMessage()));
        const QJsonObject request = proxy.requests().last().toObject();
        QVERIFY(request.value("path").toString().startsWith(u"/proxy/fetch?url=http"_s));
        QCOMPARE(request.value("headers").toObject().value("Authorization").toString(),
                 u"Basic "_s + QString::fromLatin1(QByteArray("relay:secret").toBase64()));

        proxy.reset();
        proxy.route({{"path", "/proxy/fetch"}, {"status", 401}});
        vm.testProxy();
        QTRY_VERIFY_WITH_TIMEOUT(!vm.proxyBusy(), 20000);
        QVERIFY(vm.proxyError());
        QVERIFY(vm.proxyMessage().contains(u"refused"_s));
        QVERIFY(!m_settings->proxyConfig().isObject()); // testing stores nothing
    }

    // The engine chosen on the page is the one a new live player starts with.
    void engineReachesTheLivePlayer() {
        SettingsViewModel vm;
        vm.setSettings(m_settings.get());
        QCOMPARE(vm.engine(), u"auto"_s);
        vm.setEngine(u"native"_s);
        QCOMPARE(LivePlayerModel::storedPreference(m_settings.get()), u"native"_s);
        vm.setEngine(u"streamkit"_s);
        LivePlayerModel player(MediaEngine::Options{false, false, 10}, m_settings.get());
        QCOMPARE(LivePlayerModel::storedPreference(player.settings()), u"streamkit"_s);
        vm.setEngine(u"auto"_s);
        vm.setHardwareDecoding(false);
        QVERIFY(!Settings(m_data.path()).hardwareDecoding());
    }

    // Clearing one provider's cache leaves the others and the provider's own record.
    void clearOneProvider() {
        for (const QString& id : {u"p1"_s, u"p2"_s}) {
            ProviderMeta meta;
            meta.id = id;
            meta.name = u"Provider "_s + id;
            meta.url = u"http://lists.test/"_s + id;
            meta.type = ProviderType::M3u;
            kelora::waitFor(catalog::putMeta(meta));
            const QJsonArray streams{QJsonObject{{"stream_id", 1}, {"name", "A"}, {"category_id", "c"}}};
            kelora::waitFor(catalog::putCatalogFile(
                id, ContentType::Live, u"v1"_s, u"2026-01-01T00:00:00.000Z"_s,
                QJsonArray{QJsonObject{{"category_id", "c"}, {"category_name", "C"}}}, streams));
            kelora::waitFor(
                catalog::putGuide(id, QJsonArray{QJsonObject{{"channel_id", "a"}, {"title", "News"}}}));
        }
        SettingsViewModel vm;
        vm.setSettings(m_settings.get());
        vm.refreshStorage();
        QTRY_VERIFY_WITH_TIMEOUT(!vm.storageBusy(), 20000);
        QCOMPARE(vm.storageProviders()->rowCount(), 2);
        QVERIFY(!vm.storageText().isEmpty());
        qint64 before = 0;
        for (const auto& row : vm.storageProviders()->rows())
            if (row.playlistId == u"p1")
                before = row.bytes;

        vm.clearProviderCache(u"p1"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!vm.storageBusy(), 20000);
        QVERIFY(vm.storageMessage().contains(u"Provider p1"_s));
        QCOMPARE(kelora::waitFor(catalog::getCatalogVersion(u"p1"_s, ContentType::Live)), std::nullopt);
        QCOMPARE(kelora::waitFor(catalog::getGuide(u"p1"_s)), std::nullopt);
        QCOMPARE(kelora::waitFor(catalog::getCatalogVersion(u"p2"_s, ContentType::Live)),
                 std::optional<QString>(u"v1"_s));
        QVERIFY(kelora::waitFor(catalog::getGuide(u"p2"_s)));
        QVERIFY(kelora::waitFor(catalog::getMeta(u"p1"_s))); // still listed, fetched again on its next load
        for (const auto& row : vm.storageProviders()->rows())
            if (row.playlistId == u"p1")
                QVERIFY(row.bytes < before);
    }

    // With an account signed in the list holds only that account's current providers, not one the
    // cache keeps from elsewhere (another account's, or one deleted since).
    void storageListsTheAccountsProviders() {
        test::AccountServer server;
        QVERIFY(server.isRunning());
        SessionStore store;
        auto client = std::make_shared<AccountClient>(&store, server.url());
        SessionController session(client, *m_settings);
        kelora::waitFor(session.refresh());
        QVERIFY(kelora::waitFor(session.signup(u"storage@example.com"_s, u"Storage pw 1!"_s)).isOk());
        const auto created =
            kelora::waitFor(client->create(u"playlists"_s, {{"user", store.userId()},
                                                            {"name", "Mine"},
                                                            {"type", "m3u"},
                                                            {"url", "http://lists.test/mine"},
                                                            {"enabled", true}}));
        QVERIFY(created);
        const QString mine = created.value().value("id").toString();
        for (const QString& id : {mine, u"elsewhere"_s}) {
            ProviderMeta meta;
            meta.id = id;
            meta.name = id;
            meta.url = u"http://lists.test/"_s + id;
            meta.type = ProviderType::M3u;
            kelora::waitFor(catalog::putMeta(meta));
            kelora::waitFor(catalog::putCatalogFile(id, ContentType::Live, u"v1"_s,
                                                    u"2026-01-01T00:00:00.000Z"_s, {},
                                                    QJsonArray{QJsonObject{{"stream_id", 1}}}));
        }
        SettingsViewModel vm;
        vm.setSettings(m_settings.get());
        vm.setSession(&session);
        vm.refreshStorage();
        QTRY_VERIFY_WITH_TIMEOUT(!vm.storageBusy(), 20000);
        QStringList listed;
        for (const auto& row : vm.storageProviders()->rows())
            listed << row.playlistId;
        QCOMPARE(listed, QStringList{mine});
        kelora::waitFor(session.logout());
    }

    void clearImageCacheKeepsTheRest() {
        QVERIFY(QDir().mkpath(AppPaths::imageCacheDir() + u"/0/data8"_s));
        QFile image(AppPaths::imageCacheDir() + u"/0/data8/logo.d"_s);
        QVERIFY(image.open(QIODevice::WriteOnly) && image.write("png") == 3);
        image.close();
        m_settings->setDeviceId(u"device-1"_s); // something else in the data folder
        SettingsViewModel vm;
        vm.setSettings(m_settings.get());
        vm.clearImageCache();
        QTRY_VERIFY_WITH_TIMEOUT(!vm.storageBusy(), 20000);
        QVERIFY(vm.storageMessage().contains(u"image cache is cleared"_s));
        QVERIFY(!QDir(AppPaths::imageCacheDir()).exists());
        QVERIFY(settingsFileText().contains(u"device-1"_s));
    }
};

QTEST_MAIN(TestSettingsPage)
#include "tst_settings_page.moc"
