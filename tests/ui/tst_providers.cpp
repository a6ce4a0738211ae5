/*
 * Prepares the surroundings for the QML tests of the providers pages and hands them to QML as two
 * singletons. Setup writes playlists and guides into a temporary directory, starts an account
 * server and a web server for that directory, and builds the helper objects on top of them.
 * ProviderFixtures then lets a test read the cache and the account's records, or add records,
 * without going through the page. It only borrows the web server and the services, so Setup must
 * create them before it and destroy them after it.
 */
#include "account_server.h"
#include "catalog/provider_data.h"
#include "fixture_server.h"
#include "platform/async.h"
#include "test_env.h"
#include "test_services.h"

#include <QFile>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QTemporaryDir>
#include <QtQuickTest>
#include <memory>

using namespace Qt::StringLiterals;

// The QML modules are linked in statically, so each plugin has to be named here for its types to
// be registered.
Q_IMPORT_QML_PLUGIN(Kelora_CorePlugin)
Q_IMPORT_QML_PLUGIN(Kelora_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Kelora_ProvidersPlugin)

namespace {
// A guide for every channel id the fixtures use, one programme each, around now.
QByteArray guide() {
    // The times are written with the offset +0000 below, so they must be taken in UTC. Each
    // programme runs from now for 3600 seconds, so it is on air while the tests run, provided they
    // finish within the hour.
    const QString now = QDateTime::currentDateTimeUtc().toString(u"yyyyMMddHHmmss"_s);
    const QString later = QDateTime::currentDateTimeUtc().addSecs(3600).toString(u"yyyyMMddHHmmss"_s);
    QByteArray xml = "<?xml version=\"1.0\"?>\n<tv>\n";
    for (const char* id : {"news1.test", "one.test", "two.test"})
        xml +=
            u"<channel id=\"%1\"><display-name>%1</display-name></channel>\n"
            "<programme channel=\"%1\" start=\"%2 +0000\" stop=\"%3 +0000\"><title>Now on %1</title></programme>\n"_s
                .arg(QLatin1String(id), now, later)
                .toUtf8();
    return xml + "</tv>\n";
}

bool writeFiles(const QString& dir) {
    // Five channels in four groups, as News holds two, so a count of categories cannot be mistaken
    // for a count of channels. Only the first two carry a tvg-id and can be matched with the
    // guide.
    const QByteArray good =
        "#EXTM3U\n"
        "#EXTINF:-1 tvg-id=\"one.test\" group-title=\"News\",One\nhttp://media.test/a.ts\n"
        "#EXTINF:-1 tvg-id=\"two.test\" group-title=\"News\",Two\nhttp://media.test/b.ts\n"
        "#EXTINF:-1 group-title=\"Kids\",Three\nhttp://media.test/c.ts\n"
        "#EXTINF:-1 group-title=\"Sport\",Four\nhttp://media.test/d.ts\n"
        "#EXTINF:-1 group-title=\"Arts\",Five\nhttp://media.test/e.ts\n";
    // The guide is stored under two names: a plain file for playlists, and the path at which an
    // Xtream Codes panel offers its guide. The empty playlist has a valid header but no entries.
    const std::pair<const char*, QByteArray> files[] = {
        {"good.m3u", good}, {"empty.m3u", "#EXTM3U\n"}, {"guide.xml", guide()}, {"xmltv.php", guide()}};
    for (const auto& [name, text] : files) {
        QFile f(dir + "/" + name);
        // A short write counts as a failure too. The file is closed at the end of each round, when
        // f goes out of scope.
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            return false;
    }
    return true;
}
} // namespace

// What the providers tests need beyond the shared services: addresses on the fixture server
// (which also plays an Xtream Codes panel), a look into the local cache, and records made behind
// the page's back.
class ProviderFixtures : public QObject {
    Q_OBJECT
public:
    // Both pointers are borrowed and must outlive this object.
    ProviderFixtures(kelora::test::FixtureServer* web, kelora::test::TestServices* services)
        : m_web(web), m_services(services) {}

    // http://127.0.0.1:PORT/path
    Q_INVOKABLE QString url(const QString& path) const { return m_web->url(path); }
    // The same without the scheme, as a user might type it.
    Q_INVOKABLE QString bareUrl(const QString& path) const { return m_web->url(path).mid(7); }
    // Blocks until the asynchronous read is done, so that a QML test gets a plain number it can
    // compare or poll.
    Q_INVOKABLE int cachedLiveCategories(const QString& playlistId) const {
        return static_cast<int>(
            kelora::waitFor(kelora::catalog::getCategories(playlistId, kelora::ContentType::Live)).size());
    }
    // -1 means that no guide is cached, which differs from 0, a cached guide without programmes.
    Q_INVOKABLE int cachedProgrammes(const QString& playlistId) const {
        const auto guide = kelora::waitFor(kelora::catalog::getGuide(playlistId));
        return guide ? static_cast<int>(guide->size()) : -1;
    }
    // The signed-in user's playlist records, newest first.
    Q_INVOKABLE QVariantList playlists() const {
        auto& client = m_services->session()->client();
        const auto listed = kelora::waitFor(client.listAll(u"playlists"_s, {}, u"-created"_s));
        // A failed request gives an empty list, the same answer as for a user without records.
        return listed ? listed.value().toVariantList() : QVariantList();
    }
    // Oldest first, the reverse of playlists(), so a device added by a test comes after the
    // earlier ones.
    Q_INVOKABLE QVariantList devices() const {
        auto& client = m_services->session()->client();
        const auto listed = kelora::waitFor(client.listAll(u"devices"_s, {}, u"created"_s));
        return listed ? listed.value().toVariantList() : QVariantList();
    }
    // Uses the session's client, so a user must be signed in; the record is stored under that
    // user's id.
    Q_INVOKABLE bool addDevice(const QString& deviceId, const QString& name) {
        auto& client = m_services->session()->client();
        const QJsonObject fields{{"user", client.session()->userId()},
                                 {"device_id", deviceId},
                                 {"device_name", name},
                                 {"device_platform", "linux"}};
        return kelora::waitFor(client.create(u"devices"_s, fields)).isOk();
    }
    Q_INVOKABLE bool addPlaylist(const QVariantMap& fields) {
        auto& client = m_services->session()->client();
        QJsonObject record = QJsonObject::fromVariantMap(fields);
        // Inserted after the given fields, so the user and the enabled flag replace values of the
        // same name passed from QML.
        record.insert("user", client.session()->userId());
        record.insert("enabled", true);
        return kelora::waitFor(client.create(u"playlists"_s, record)).isOk();
    }

private:
    kelora::test::FixtureServer* m_web;
    kelora::test::TestServices* m_services;
};

// Owns everything the tests run against, for the whole process.
class Setup : public QObject {
    Q_OBJECT
public slots:
    // Quick Test calls this for the engine of each QML test file. The import path belongs to the
    // engine and is set each time; the servers and helpers are made once and reused.
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(u"qrc:/"_s);
        if (!m_services) {
            m_data = std::make_unique<kelora::test::TempDataDir>();
            m_server = std::make_unique<kelora::test::AccountServer>();
            // The files must exist before the server for their directory starts; the services come
            // later still, because they take pointers to both servers.
            if (!writeFiles(m_root.path()))
                qFatal("the fixture files could not be written");
            m_web = std::make_unique<kelora::test::FixtureServer>(
                m_root.path(), QStringList{KELORA_FIXTURES_DIR "/xtream_panel.py"});
            if (!m_server->isRunning() || !m_web->isRunning())
                qFatal("the account server or the fixture server did not start");
            // A playlist whose header names its guide, on the server's own address.
            QFile named(m_root.path() + u"/named-guide.m3u"_s);
            // Written only now because it contains the web server's address, which is not known
            // until the server runs. Its single channel has an id that the guide covers.
            const QByteArray text = "#EXTM3U x-tvg-url=\"" + m_web->url(u"/guide.xml"_s).toUtf8() +
                                    "\"\n#EXTINF:-1 tvg-id=\"one.test\",One\nhttp://media.test/a.ts\n";
            if (!named.open(QIODevice::WriteOnly) || named.write(text) != text.size())
                qFatal("the fixture files could not be written");
            m_services = std::make_unique<kelora::test::TestServices>(m_server.get(), m_web.get());
            m_fixtures = std::make_unique<ProviderFixtures>(m_web.get(), m_services.get());
        }
        // The registration is global to the process, so it happens once even if more engines
        // follow.
        if (!m_registered) {
            qmlRegisterSingletonInstance("Kelora.Test", 1, 0, "TestServices", m_services.get());
            qmlRegisterSingletonInstance("Kelora.Test", 1, 0, "Fixtures", m_fixtures.get());
        }
        m_registered = true;
    }
    // Torn down in the reverse order of creation: the fixtures point to the services and the web
    // server, and the services point to both servers.
    void cleanupTestCase() {
        m_fixtures.reset();
        m_services.reset();
        m_web.reset();
        m_server.reset();
    }

private:
    std::unique_ptr<kelora::test::TempDataDir> m_data;
    QTemporaryDir m_root;
    std::unique_ptr<kelora::test::AccountServer> m_server;
    std::unique_ptr<kelora::test::FixtureServer> m_web;
    std::unique_ptr<kelora::test::TestServices> m_services;
    std::unique_ptr<ProviderFixtures> m_fixtures;
    bool m_registered = false;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_providers, Setup)
#include "tst_providers.moc"
