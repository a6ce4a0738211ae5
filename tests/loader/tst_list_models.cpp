/*
 * Drives the provider, category and channel list models from a real account and a prepared
 * catalogue cache, then reads them back as columns of text. Set-up signs up a user, creates two
 * M3U providers, writes a live catalogue for one of them and builds the main model that the tests
 * share. Selections go in through the setters, while changes come from the account, the favourites
 * or the cache and must show in lists already in use. Tests run in the order they are declared,
 * and a renamed provider or a newer catalogue stays in place for whatever follows.
 */
#include "account/session_controller.h"
#include "account_server.h"
#include "catalog/provider_data.h"
#include "loader/category_list_model.h"
#include "loader/channel_list_model.h"
#include "loader/main_data_model.h"
#include "platform/async.h"
#include "platform/settings.h"
#include "test_env.h"

#include <QAbstractItemModelTester>
#include <QCoroTask>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace kelora;

namespace {
// Text that does not parse as a JSON array gives an empty array instead of an error, so a slip in
// a literal shows up later as an empty list.
QJsonArray array(const char* json) {
    return QJsonDocument::fromJson(json).array();
}

// Finds the role number by its name and turns one column into text, so numbers and booleans
// compare as "1" or "true". A role name the model lacks becomes -1.
QStringList column(const QAbstractItemModel& model, const QByteArray& role) {
    const int r = model.roleNames().key(role, -1);
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.index(row, 0).data(r).toString();
    return out;
}

// News has its ids as text, Sport as a number; the names need the locale to sort.
const char* categories = "[{\"category_id\": \"1\", \"category_name\": \"News\"},"
                         "{\"category_id\": 2, \"category_name\": \"Sport\"}]";
// The names are out of order and the ids mix text with numbers. Icon, guide id and stream address
// each sit on one channel only, so a value shown in the wrong row is noticed.
const char* channels =
    "[{\"stream_id\": 11, \"name\": \"Zeta\", \"category_id\": \"1\", \"stream_icon\": \"http://i/z.png\"},"
    "{\"stream_id\": \"12\", \"name\": \"beta\", \"category_id\": \"1\", \"epg_channel_id\": \"b.tv\"},"
    "{\"stream_id\": 13, \"name\": \"Ärzte TV\", \"category_id\": \"1\"},"
    "{\"stream_id\": 14, \"name\": \"Alpha\", \"category_id\": \"1\", \"url\": \"http://m/a.ts\"},"
    "{\"stream_id\": 21, \"name\": \"Match\", \"category_id\": 2}]";
} // namespace

// The providers, live categories and channels as list models over what the loader holds: a real
// account for the providers and favourites, the local cache for the catalogues (the providers
// themselves cannot be reached, so the cache is what stays).
class TestListModels : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempDataDir> m_data;
    // Members are destroyed in reverse order, so each one is declared after what it depends on:
    // the session controller is given the settings, and the client keeps to the address of
    // m_store.
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<test::AccountServer> m_account;
    SessionStore m_store;
    std::shared_ptr<AccountClient> m_client;
    std::unique_ptr<SessionController> m_session;
    std::unique_ptr<MainDataModel> m_main;
    QString m_tv, m_radio;

    // Needs a signed-in user, because the owner id is read from m_store. The id the account
    // returns is the key for the provider's catalogue.
    QString createPlaylist(const QString& name) {
        const QJsonObject fields{{"user", m_store.userId()},
                                 {"name", name},
                                 {"type", "m3u"},
                                 {"url", "http://127.0.0.1:1/list.m3u"},
                                 {"enabled", true}};
        return kelora::waitFor(m_client->create("playlists", fields)).value().value("id").toString();
    }

private slots:
    void initTestCase() {
        // Fixes the sort order for every machine: "Ärzte TV" lands between "Alpha" and "beta",
        // while plain code point order would put it last.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_data = std::make_unique<test::TempDataDir>();
        m_settings = std::make_unique<Settings>(m_data->path());
        m_account = std::make_unique<test::AccountServer>();
        QVERIFY(m_account->isRunning());
        m_client = std::make_shared<AccountClient>(&m_store, m_account->url());
        m_session = std::make_unique<SessionController>(m_client, *m_settings);
        kelora::waitFor(m_session->refresh());
        QVERIFY(kelora::waitFor(m_session->signup("lists@example.com", "Lists pw 1!")).isOk());
        m_tv = createPlaylist("TV");
        m_radio = createPlaylist("Radio");
        // Written before the main model is built, so that its start-up already finds the catalogue
        // in the cache.
        kelora::waitFor(
            catalog::putCatalogFile(m_tv, ContentType::Live, "v1", "t", array(categories), array(channels)));

        m_main = std::make_unique<MainDataModel>(m_client);
        // The model begins its start-up without being told, so the spy is attached straight after
        // construction to catch the signal.
        QSignalSpy finished(m_main.get(), &MainDataModel::startUpFinished);
        QVERIFY(finished.wait(60000));
    }
    void cleanupTestCase() {
        m_main.reset();
        kelora::waitFor(m_session->logout());
    }

    void providers() {
        PlaylistsModel& model = m_main->playlistsModel();
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // TV was created first, so this order proves the sorting by name.
        QCOMPARE(column(model, "name"), (QStringList{"Radio", "TV"}));
        QCOMPARE(column(model, "id"), (QStringList{m_radio, m_tv}));
        QCOMPARE(model.index(1, 0).data(PlaylistsModel::TypeRole).value<ProviderType>(), ProviderType::M3u);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QVERIFY(kelora::waitFor(m_client->update("playlists", m_radio, {{"name", "A Radio"}})).isOk());
        // The rename goes straight to the account; sync() brings it into the model, with exactly
        // one reset.
        kelora::waitFor(m_main->sync());
        QCOMPARE(reset.count(), 1);
        QCOMPARE(column(model, "name"), (QStringList{"A Radio", "TV"}));
    }

    // The categories and channels follow the selection, the loader's data and the favourites.
    void categoriesAndChannels() {
        CategoryListModel categoriesModel;
        ChannelListModel channelsModel;
        QAbstractItemModelTester categoryTester(&categoriesModel,
                                                QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester channelTester(&channelsModel,
                                               QAbstractItemModelTester::FailureReportingMode::QtTest);
        categoriesModel.setSource(m_main.get());
        channelsModel.setSource(m_main.get());
        categoriesModel.setPlaylistId(m_tv);
        QCOMPARE(column(categoriesModel, "name"), (QStringList{"News", "Sport"}));
        // Sport's id is a number in the JSON but comes out as text, the form that setCategoryId()
        // takes.
        QCOMPARE(column(categoriesModel, "categoryId"), (QStringList{"1", "2"}));

        channelsModel.setPlaylistId(m_tv);
        QCOMPARE(channelsModel.count(), 0); // no category chosen
        channelsModel.setCategoryId("1");
        QCOMPARE(column(channelsModel, "name"), (QStringList{"Alpha", "Ärzte TV", "beta", "Zeta"}));
        // Numbers give the place in the sorted list, counted from 1: Alpha is stream 14 but number
        // 1.
        QCOMPARE(column(channelsModel, "number"), (QStringList{"1", "2", "3", "4"}));
        QCOMPARE(column(channelsModel, "id"),
                 (QStringList{"stream_14", "stream_13", "stream_12", "stream_11"}));
        QCOMPARE(column(channelsModel, "logo"), (QStringList{"TV", "TV", "TV", ""}));
        QCOMPARE(column(channelsModel, "url"), (QStringList{"http://m/a.ts", "", "", ""}));
        QCOMPARE(column(channelsModel, "epgChannelId"), (QStringList{"", "", "b.tv", ""}));
        // The key is the bare stream id as text, without the "stream_" prefix of the id role.
        // Stream 12 is beta, third by name, hence row 2.
        QCOMPARE(channelsModel.rowOfKey("12"), 2);
        QCOMPARE(channelsModel.channel(3).value("stream_icon").toString(), u"http://i/z.png"_s);
        channelsModel.setCategoryId("2");
        QCOMPARE(column(channelsModel, "name"), QStringList{"Match"}); // a numeric id matches its text
        channelsModel.setCategoryId("9");
        QCOMPARE(channelsModel.count(), 0); // not a category of the provider

        // A favourite puts "Favorites" first and lists it there.
        kelora::waitFor(m_main->toggleChannelFavorite(m_tv, array(channels).at(1).toObject()));
        QCOMPARE(column(categoriesModel, "name"), (QStringList{"Favorites", "News", "Sport"}));
        channelsModel.setCategoryId(CategoryListModel::favoritesId);
        QCOMPARE(column(channelsModel, "name"), QStringList{"beta"});
        QCOMPARE(column(channelsModel, "favorite"), QStringList{"true"});
        // Toggling the same record again removes it. The channel list still has the favourites
        // selected and must end up empty.
        kelora::waitFor(m_main->toggleChannelFavorite(m_tv, array(channels).at(1).toObject()));
        QCOMPARE(column(categoriesModel, "name"), (QStringList{"News", "Sport"}));
        QCOMPARE(channelsModel.count(), 0);

        // New data in the loader reaches both lists; another provider has none.
        channelsModel.setCategoryId("2");
        kelora::waitFor(
            catalog::putCatalogFile(m_tv, ContentType::Live, "v2", "t", array(categories),
                                    array("[{\"stream_id\": 21, \"name\": \"Match\", \"category_id\": 2},"
                                          "{\"stream_id\": 22, \"name\": \"Cup\", \"category_id\": 2}]")));
        // Attached after the cache was written, so it counts only what loadCached() emits: one
        // signal, although two providers are loaded.
        QSignalSpy changed(&m_main->providerData(), &ProviderDataModel::liveDataChanged);
        QVERIFY(kelora::waitFor(m_main->providerData().loadCached(m_main->playlists())).isOk());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(column(channelsModel, "name"), (QStringList{"Cup", "Match"}));
        categoriesModel.setPlaylistId(m_radio);
        QCOMPARE(categoriesModel.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestListModels)
#include "tst_list_models.moc"
