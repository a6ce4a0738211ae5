#include "account_server.h"
#include "fixture_server.h"
#include "test_env.h"
#include "test_services.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QTemporaryDir>
#include <QtQuickTest>
#include <memory>

using namespace Qt::StringLiterals;

Q_IMPORT_QML_PLUGIN(Kelora_CorePlugin)
Q_IMPORT_QML_PLUGIN(Kelora_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Kelora_BrowsePlugin)
Q_IMPORT_QML_PLUGIN(Kelora_NavigationPlugin)
Q_IMPORT_QML_PLUGIN(Kelora_ProvidersPlugin)
Q_IMPORT_QML_PLUGIN(Kelora_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Kelora_PlayerPlugin)
Q_IMPORT_QML_PLUGIN(Kelora_LivePlugin)
Q_IMPORT_QML_PLUGIN(Kelora_VodPlugin)
Q_IMPORT_QML_PLUGIN(Kelora_SearchPlugin)
Q_IMPORT_QML_PLUGIN(Kelora_SettingsPlugin)

namespace {
// The playlists the frame tests sign in to: one with many categories, one with a few; and the
// lists of the Xtream panel's "bench" account: five films, and a show with two seasons.
bool writePlaylists(const QString& dir) {
    QByteArray big = "#EXTM3U\n", small = "#EXTM3U\n";
    for (int g = 1; g <= 40; ++g)
        big += u"#EXTINF:-1 group-title=\"Group %1\",Channel %1\nhttp://media.test/%1.ts\n"_s
                   .arg(g, 2, 10, QLatin1Char('0'))
                   .toUtf8();
    // The keyboard's guide: 80 channels in one category, each with an hour-long programme every
    // hour from two hours ago to twelve hours ahead.
    QByteArray guide = "#EXTM3U\n", xmltv = "<?xml version=\"1.0\"?>\n<tv>\n";
    const qint64 hour = QDateTime::currentSecsSinceEpoch() / 3600 * 3600;
    const auto stamp = [](qint64 s) {
        return QDateTime::fromSecsSinceEpoch(s, Qt::UTC).toString(u"yyyyMMddHHmmss"_s) + u" +0000"_s;
    };
    for (int c = 1; c <= 80; ++c) {
        const QString id = u"c%1"_s.arg(c, 2, 10, QLatin1Char('0'));
        guide +=
            u"#EXTINF:-1 tvg-id=\"%1\" group-title=\"All\",Channel %2\nhttp://media.test/%1.ts\n"_s.arg(id)
                .arg(c, 2, 10, QLatin1Char('0'))
                .toUtf8();
        xmltv += u"<channel id=\"%1\"><display-name>Channel %1</display-name></channel>\n"_s.arg(id).toUtf8();
        for (int h = -2; h < 12; ++h)
            xmltv +=
                u"<programme start=\"%1\" stop=\"%2\" channel=\"%3\"><title>Show %4</title></programme>\n"_s
                    .arg(stamp(hour + h * 3600), stamp(hour + (h + 1) * 3600), id)
                    .arg(h + 2)
                    .toUtf8();
    }
    xmltv += "</tv>\n";
    small += "#EXTINF:-1 group-title=\"News\",One\nhttp://media.test/a.ts\n"
             "#EXTINF:-1 group-title=\"News\",Two\nhttp://media.test/b.ts\n"
             "#EXTINF:-1 group-title=\"Kids\",Three\nhttp://media.test/c.ts\n";
    QJsonArray films;
    for (const char* name : {"Alpha", "Bravo", "Charlie", "Delta", "Echo"})
        films.append(QJsonObject{{"stream_id", films.size() + 1},
                                 {"name", name},
                                 {"category_id", "1"},
                                 {"stream_type", "movie"},
                                 {"stream_icon", ""},
                                 {"rating", "7"},
                                 {"container_extension", "mp4"}});
    auto episode = [](const char* id, int number, const char* title) {
        return QJsonObject{
            {"id", id}, {"episode_num", number}, {"title", title}, {"container_extension", "mp4"}};
    };
    const QJsonObject seasons{
        {"301", QJsonObject{{"episodes", QJsonObject{{"1", QJsonArray{episode("11", 1, "First")}},
                                                     {"2", QJsonArray{episode("21", 1, "Second One"),
                                                                      episode("22", 2, "Second Two")}}}}}}};
    const auto json = [](const QJsonValue& v) {
        return v.isArray() ? QJsonDocument(v.toArray()).toJson() : QJsonDocument(v.toObject()).toJson();
    };
    const std::pair<QString, QByteArray> files[] = {
        {u"big.m3u"_s, big},
        {u"small.m3u"_s, small},
        {u"guide.m3u"_s, guide},
        {u"guide.xml"_s, xmltv},
        {u"xmltv.php"_s, "<tv></tv>\n"},
        {u"xtream/get_live_categories.json"_s, "[]"},
        {u"xtream/get_live_streams.json"_s, "[]"},
        {u"xtream/get_vod_categories.json"_s,
         json(QJsonArray{QJsonObject{{"category_id", "1"}, {"category_name", "Films"}}})},
        {u"xtream/get_vod_streams.json"_s, json(films)},
        {u"xtream/get_series_categories.json"_s,
         json(QJsonArray{QJsonObject{{"category_id", "20"}, {"category_name", "Shows"}}})},
        {u"xtream/get_series.json"_s,
         json(QJsonArray{
             QJsonObject{{"series_id", 301}, {"name", "Show A"}, {"category_id", "20"}, {"cover", ""}}})},
        {u"xtream/get_series_info.json"_s, json(seasons)},
    };
    QDir().mkpath(dir + u"/xtream"_s);
    for (const auto& [name, text] : files) {
        QFile f(dir + "/" + name);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            return false;
    }
    return true;
}
} // namespace

// The screens around signing in and the signed-in frame, driven by keys and clicks against the
// real account server, with M3U playlists and an Xtream panel from a fixture server.
class Setup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(u"qrc:/"_s);
        if (!m_services) {
            m_data = std::make_unique<kelora::test::TempDataDir>();
            m_server = std::make_unique<kelora::test::AccountServer>();
            if (!writePlaylists(m_web.path()))
                qFatal("the playlists could not be written");
            m_media = std::make_unique<kelora::test::FixtureServer>(
                m_web.path(), QStringList{KELORA_FIXTURES_DIR "/xtream_panel.py"});
            if (!m_server->isRunning() || !m_media->isRunning())
                qFatal("the account server or the media server did not start");
            m_services = std::make_unique<kelora::test::TestServices>(m_server.get(), m_media.get());
        }
        if (!m_registered)
            qmlRegisterSingletonInstance("Kelora.Test", 1, 0, "TestServices", m_services.get());
        m_registered = true;
    }
    void cleanupTestCase() {
        m_services.reset();
        m_media.reset();
        m_server.reset();
    }

private:
    std::unique_ptr<kelora::test::TempDataDir> m_data;
    QTemporaryDir m_web;
    std::unique_ptr<kelora::test::AccountServer> m_server;
    std::unique_ptr<kelora::test::FixtureServer> m_media;
    std::unique_ptr<kelora::test::TestServices> m_services;
    bool m_registered = false;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_shell_screens, Setup)
#include "tst_shell_screens.moc"
