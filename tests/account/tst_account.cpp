/*
 * Drives the account code end to end against a local account server: sign-up, sign-in, device
 * records, stored sessions, playlists, favourites and category preferences. Tests create an
 * Installation, wait for its refresh, sign up or log in, and then check the controller, the
 * session store and the records on the server. The server and the data directory live for the
 * whole suite, so records outlast a single test, while the stored session is removed before each
 * one. Coroutines run to completion through waitFor, which keeps the steps of a test strictly in
 * order.
 */
#include "account/account_client.h"
#include "account/device_identity.h"
#include "account/session_controller.h"
#include "account/stored_session.h"
#include "account/synced_records.h"
#include "account_server.h"
#include "catalog/provider_data.h"
#include "fixture_server.h"
#include "installation.h"
#include "loader/playlists.h"
#include "platform/app_paths.h"
#include "platform/async.h"
#include "platform/credential_store.h"
#include "platform/settings.h"
#include "test_env.h"

#include <QCoroTask>
#include <QDirIterator>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace kelora;

namespace {
QStringList logLines;
// Keeps the text of a message whatever its level. Nothing is passed on to another handler, so
// captured messages are not printed.
void captureLog(QtMsgType, const QMessageLogContext&, const QString& msg) {
    logLines << msg;
}

using test::Installation;

// Builds a three-part token whose middle part is base64url without padding, as JWTs require.
// fakeToken(1000) carries the payload {"id":"x","exp":1000}. The signature is fixed text, so the
// result suits only checks that read the payload locally.
QString fakeToken(qint64 exp) {
    const QByteArray payload = QByteArray("{\"id\":\"x\",\"exp\":") + QByteArray::number(exp) + "}";
    return "e30." +
           QString::fromLatin1(
               payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
           ".sig";
}
} // namespace

// Tests share one server and one data directory but build their own installations and accounts.
// Many end with a logout, which deletes the device record and the stored session before the next
// test starts.
class TestAccount : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempDataDir> m_data;
    // Declared after m_data, so it is destroyed first, while the data directory still exists.
    std::unique_ptr<test::AccountServer> m_server;
    // Grows for the whole run and is never reset, because accounts stay on the shared server
    // between tests.
    int m_users = 0;

    // Increments before use, so the first address is user1 and no two calls return the same one.
    QString newEmail() { return u"user%1@example.com"_s.arg(++m_users); }
    // Returns an installation that has gone through a start and a sign-up. A refused sign-up is
    // only logged and the installation is still returned, so a test that depends on the session
    // has to check it or fail at a later step.
    std::unique_ptr<Installation> signedUp(const QString& email) {
        auto inst = std::make_unique<Installation>(m_server->url());
        // The start has to finish before the sign-up, so that restoring a stored session cannot
        // overlap with creating a new one.
        kelora::waitFor(inst->controller.refresh());
        const Status s = kelora::waitFor(inst->controller.signup(email, "Secret pw 1!"));
        if (!s)
            qWarning() << s.error();
        return inst;
    }
    // Takes the value without looking at the error, so call it only for an installation whose
    // session is still accepted.
    QJsonArray devicesOf(Installation& inst) {
        return kelora::waitFor(inst.client->listAll("devices")).value();
    }

private slots:
    // The data directory is created before the server and before the first Installation. The
    // message handler comes last, so from here on log output goes to logLines. A failed check here
    // makes Qt Test skip the test functions.
    void initTestCase() {
        m_data = std::make_unique<test::TempDataDir>();
        m_server = std::make_unique<test::AccountServer>();
        QVERIFY(m_server->isRunning());
        qInstallMessageHandler(captureLog);
    }
    // Runs before each test function. Without it, a session left by a test that stopped early
    // would be restored by the next installation.
    void init() { kelora::waitFor(StoredSession::remove()); }

    // The rows are judged at the fixed time 1800000000 passed in tokenExpiry, not at the current
    // time. 4102444800 lies after it and 1000 before it, so the results do not change as the years
    // pass.
    void tokenExpiry_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("valid");
        QTest::newRow("future") << fakeToken(4102444800) << true;
        QTest::newRow("past") << fakeToken(1000) << false;
        // A missing expiry is accepted as a session without an end, whereas the empty payload in
        // the next row is refused.
        QTest::newRow("no exp") << "e30.eyJpZCI6IngifQ.sig" << true;
        QTest::newRow("empty payload") << "e30.e30.sig" << false;
        QTest::newRow("garbage") << "not-a-token" << false;
    }
    void tokenExpiry() {
        QFETCH(QString, token);
        QFETCH(bool, valid);
        QCOMPARE(SessionStore::tokenIsValid(token, 1800000000), valid);
    }

    // The second value is q"u\o. Only its quote gains a backslash, giving q\"u\o, and the
    // backslash already in the value is left single. Conditions are joined with && in the order
    // given.
    void filterEscaping() {
        // moc cannot read raw strings: plain escapes here
        QCOMPARE(AccountClient::filter({{"a", "x"}, {"b", "q\"u\\o"}}), u"a = \"x\" && b = \"q\\\"u\\o\""_s);
    }

    // Follows one account through sign-up, restart and sign-out. The inner scope destroys the
    // first installation without a logout, so its session stays in the store for the second one to
    // restore.
    void signUpRegistersDeviceAndRestores() {
        const QString email = newEmail();
        {
            auto inst = signedUp(email);
            QVERIFY(inst->controller.signedIn());
            QCOMPARE(inst->controller.user()->value("email").toString(), email);
            // Falls back to an empty object, so a missing device shows up as a failed comparison
            // instead of an access to an empty optional.
            const QJsonObject device = inst->controller.device().value_or(QJsonObject());
            QCOMPARE(device.value("device_id").toString(), DeviceIdentity::deviceId(inst->settings));
            // The name is the platform name, " - " and the first 8 characters of the device id.
            QCOMPARE(device.value("device_name").toString(),
                     DeviceIdentity::platformName() + " - " +
                         DeviceIdentity::deviceId(inst->settings).left(8));
            QCOMPARE(device.value("device_platform").toString(), u"Linux"_s);
        }
        // A new start restores the stored session and finds its device again.
        Installation again(m_server->url());
        // A new controller counts as loading before refresh has run, so the interface need not
        // show a signed-out state while the store is still being read.
        QVERIFY(again.controller.loading());
        kelora::waitFor(again.controller.refresh());
        QVERIFY(!again.controller.loading());
        QCOMPARE(again.controller.user()->value("email").toString(), email);
        QVERIFY(again.controller.device().has_value());

        // Sign-out deletes the device record and the stored session.
        const QString deviceRecord = again.controller.device()->value("id").toString();
        // The record id has to be fetched before this call, because the lookup further down still
        // needs it after the sign-out.
        kelora::waitFor(again.controller.logout());
        QVERIFY(!again.controller.signedIn());
        QVERIFY(!kelora::waitFor(StoredSession::read()).has_value());
        // The first account has no session left, so a second one makes the request for the deleted
        // record.
        auto other = signedUp(newEmail());
        QCOMPARE(kelora::waitFor(other->client->get("devices", deviceRecord)).isOk(), false);
        kelora::waitFor(other->controller.logout());
    }

    // The session is written with the right server address, which leaves the expiry as the reason
    // for refusing it. The refresh must also delete it from the store, not just ignore it.
    void expiredSessionIsNotRestored() {
        kelora::waitFor(StoredSession::write(fakeToken(1000), QJsonObject{{"id", "abc"}, {"email", "a@b.c"}},
                                             m_server->url()));
        Installation inst(m_server->url());
        kelora::waitFor(inst.controller.refresh());
        QVERIFY(!inst.controller.signedIn());
        QVERIFY(!kelora::waitFor(StoredSession::read()).has_value());
    }

    // Plants the forbidden id in the settings and expects deviceId to generate another and save
    // it. The length of 36 is that of a UUID without braces: 32 hex digits and 4 hyphens.
    void forbiddenDeviceIdIsReplaced() {
        Settings settings(AppPaths::dataDir());
        settings.setDeviceId(QString::fromLatin1(DeviceIdentity::forbiddenId));
        const QString id = DeviceIdentity::deviceId(settings);
        QVERIFY(id != QLatin1String(DeviceIdentity::forbiddenId));
        QCOMPARE(id.size(), 36);
        QCOMPARE(DeviceIdentity::deviceId(settings), id); // stored, stable
    }

    // Both installations use the same device id, so the second sign-up moves the device record to
    // the new user instead of adding another. The first installation stays alive to show how it
    // learns of this.
    void deviceTakeOverBetweenUsers() {
        auto a = signedUp(newEmail());
        QCOMPARE(devicesOf(*a).size(), 1);
        // B signs in on the same installation without A signing out.
        auto b = signedUp(newEmail());
        const QJsonArray bDevices = devicesOf(*b);
        QCOMPARE(bDevices.size(), 1);
        QCOMPARE(bDevices.at(0)["user"].toString(), b->store.userId());
        QCOMPARE(bDevices.at(0)["device_id"].toString(), DeviceIdentity::deviceId(b->settings));
        // A's session belonged to the device B took over: the server ended it, and A is signed out.
        QVERIFY(!kelora::waitFor(a->client->listAll("devices")));
        // The controller changes state because the request just before it was refused, so the
        // request has to come first.
        QVERIFY(!a->controller.signedIn());
        // A's sign-out finds its record gone and still completes.
        kelora::waitFor(a->controller.logout());
        QVERIFY(!a->controller.signedIn());
        // The late sign-out of the first user must not delete the record that now belongs to the
        // second.
        QCOMPARE(devicesOf(*b).size(), 1);
        kelora::waitFor(b->controller.logout());
    }

    // Each sign-in is a session of its own on the server: signing out ends it there (a copy of
    // its token is refused), deleting a device from elsewhere ends that device's session, and the
    // app takes the refusal as signed out.
    void sessionsEndOnTheServer() {
        const QString email = newEmail();
        auto first = signedUp(email);
        // Copied before the logout, which clears the store. The copy stands for a token kept
        // somewhere else.
        const QString oldToken = first->store.token();
        const QString userId = first->store.userId();
        // Logs the given account in as a separate device. The device id is set before the refresh
        // and the login, because the login registers whatever id the settings hold. With a shared
        // id the new session would take over the existing device and end its session.
        const auto at = [this](const QString& deviceId, const QString& email) {
            auto inst = std::make_unique<Installation>(m_server->url());
            inst->settings.setDeviceId(deviceId);
            kelora::waitFor(inst->controller.refresh());
            const Status s = kelora::waitFor(inst->controller.login(email, "Secret pw 1!"));
            if (!s)
                qWarning() << s.error();
            return inst;
        };
        auto second = at(u"0b9b7c0e-3333-4aaa-8bbb-000000000002"_s, email);
        auto third = at(u"0b9b7c0e-3333-4aaa-8bbb-000000000003"_s, email);
        QVERIFY(second->controller.signedIn() && third->controller.signedIn());

        kelora::waitFor(first->controller.logout());
        // A store of its own, unconnected to a controller. It is declared before the client that
        // receives its address, so it outlives that client.
        SessionStore copy;
        copy.save(oldToken, QJsonObject{{"id", userId}});
        AccountClient stale(&copy, m_server->url());
        const auto refused = kelora::waitFor(stale.get("users", userId));
        QCOMPARE(refused.error(), u"The session has ended. Sign in again."_s);
        // Before the request, the copy had no way to know about the sign-out. The refusal makes
        // the client end the session in the store it was given and record the reason there.
        QVERIFY(!copy.isValid());
        QCOMPARE(copy.endedReason(), refused.error());
        // Signing out one device leaves the same user's other sessions working.
        QVERIFY(kelora::waitFor(second->client->get("users", userId)).isOk());

        // This is the id of the server's record, which remove expects, not the device_id the
        // installation chose for itself.
        const QString secondDevice = second->controller.device()->value("id").toString();
        QVERIFY(kelora::waitFor(third->client->remove("devices", secondDevice)).isOk());
        QVERIFY(!kelora::waitFor(second->client->listAll("playlists")));
        QVERIFY(!second->controller.signedIn());
        QVERIFY(kelora::waitFor(third->client->get("users", userId)).isOk());
        kelora::waitFor(third->controller.logout());
    }

    // The stored session belongs to the server that issued it: started against another server,
    // the program neither uses nor sends it.
    void storedSessionStaysWithItsServer() {
        // This installation stays signed in until the end, so a valid stored session is present
        // when the other one starts.
        auto inst = signedUp(newEmail());
        QVERIFY(kelora::waitFor(StoredSession::read())->belongsTo(m_server->url()));
        test::FixtureServer other;
        QVERIFY(other.isRunning());
        Installation elsewhere(other.url({}));
        kelora::waitFor(elsewhere.controller.refresh());
        QVERIFY(!elsewhere.controller.signedIn());
        // The recorded requests are searched for an Authorization header. The loop also passes if
        // the start made no request at all.
        for (const QJsonValue& r : other.requests())
            QVERIFY(!r["headers"].toObject().contains("Authorization"));
        kelora::waitFor(inst->controller.logout());
    }

    // Another account signing in on this computer finds none of the first account's cached
    // providers, and their passwords are gone.
    void accountsDoNotShareTheCache() {
        // The cache outlives a sign-out and is dropped only when a different account signs in. The
        // same account therefore comes back to its one provider, while the second account finds
        // none.
        const QString emailA = newEmail();
        auto a = signedUp(emailA);
        ProviderMeta meta;
        meta.id = u"pa"_s;
        meta.name = u"My Free TV"_s;
        meta.type = ProviderType::Xtream;
        meta.username = u"user"_s;
        meta.password = u"provider-secret"_s;
        // Stores the provider in the catalogue and its password in the credential store under the
        // provider id "pa", which is why the test later looks in both places.
        kelora::waitFor(catalog::putMeta(meta));
        kelora::waitFor(a->controller.logout());
        // The same account back: its cache is still there.
        QVERIFY(kelora::waitFor(a->controller.login(emailA, "Secret pw 1!")).isOk());
        QCOMPARE(kelora::waitFor(catalog::getProviderUsage()).size(), 1);
        kelora::waitFor(a->controller.logout());

        auto b = signedUp(newEmail());
        QVERIFY(b->controller.signedIn());
        QVERIFY(kelora::waitFor(catalog::getProviderUsage()).isEmpty());
        QVERIFY(!kelora::waitFor(catalog::getMeta(u"pa"_s)).has_value());
        const auto secret = kelora::waitFor(CredentialStore::read(u"pa"_s));
        // Two conditions: the read itself succeeded, and it found no entry. A credential store
        // that failed to answer would not pass as a deleted password.
        QVERIFY(secret && !secret.value());
        kelora::waitFor(b->controller.logout());
    }

    // Covers three sources of messages: the server's own text, a generic text when the server
    // cannot be reached, and a local refusal when nobody is signed in.
    void errorsShowTheServersMessage() {
        Installation inst(m_server->url());
        kelora::waitFor(inst.controller.refresh());
        const Status shortPw = kelora::waitFor(inst.controller.signup(newEmail(), "short"));
        QVERIFY(!shortPw);
        QVERIFY2(shortPw.error().contains("at least"), qPrintable(shortPw.error())); // the field message
        const Status wrong = kelora::waitFor(inst.controller.login("nobody@example.com", "whatever123"));
        QCOMPARE(wrong.error(), u"Failed to authenticate."_s);
        // An unknown address is reported as success, so the reply does not reveal which addresses
        // have accounts.
        QVERIFY(kelora::waitFor(inst.controller.forgotPassword("nobody@example.com")).isOk());

        // This store holds no session and serves both clients below. The first client cannot
        // connect. The second has a working server address, so its error comes from the missing
        // user.
        SessionStore store;
        AccountClient offline(&store, "http://127.0.0.1:1");
        QCOMPARE(kelora::waitFor(offline.listAll("playlists")).error(), u"Something went wrong."_s);
        SyncedRecords records(std::make_shared<AccountClient>(&store, m_server->url()));
        QCOMPARE(kelora::waitFor(records.toggleFavorite("p", "1", ContentType::Live, "n", "t")).error(),
                 u"Not authenticated"_s);
    }

    // Zeta is created first and Alpha second, yet Alpha is listed first, so the order is by name.
    // Zeta fills the optional login fields, and its password contains a quote and a backslash that
    // must come back unchanged.
    void playlistsRoundTrip() {
        auto inst = signedUp(newEmail());
        const QString user = inst->store.userId();
        QVERIFY(kelora::waitFor(inst->client->create("playlists", {{"user", user},
                                                                   {"name", "Zeta"},
                                                                   {"url", "http://x.example"},
                                                                   {"type", "xstream"},
                                                                   {"enabled", true},
                                                                   {"username", "bob"},
                                                                   {"password", "pw\"\\1"}}))
                    .isOk());
        QVERIFY(
            kelora::waitFor(
                inst->client->create(
                    "playlists", {{"user", user}, {"name", "Alpha"}, {"url", "http://a"}, {"type", "m3u"}}))
                .isOk());
        const auto metas = kelora::waitFor(listProviderMetas(inst->client));
        QVERIFY(metas.isOk());
        QCOMPARE(metas.value().size(), 2);
        QCOMPARE(metas.value().at(0).name, u"Alpha"_s);
        // Fields left out at creation come back as unset optionals, not as empty strings.
        QVERIFY(!metas.value().at(0).username && !metas.value().at(0).password &&
                !metas.value().at(0).epg_url && !metas.value().at(0).expires);
        QCOMPARE(metas.value().at(1).password.value_or(""), u"pw\"\\1"_s);

        PlaylistsModel model(inst->client);
        kelora::waitFor(model.sync());
        QCOMPARE(model.count(), 2);
        QVERIFY(model.error().isEmpty());

        // A failed sync must still finish: no rows, an error text and loading switched off. The
        // store is declared before the model that uses it through its client.
        SessionStore none;
        PlaylistsModel offline(std::make_shared<AccountClient>(&none, "http://127.0.0.1:1"));
        kelora::waitFor(offline.sync());
        QCOMPARE(offline.count(), 0);
        QCOMPARE(offline.error(), u"Something went wrong."_s);
        QVERIFY(!offline.loading());
        kelora::waitFor(inst->controller.logout());
    }

    void favouritesToggle() {
        auto inst = signedUp(newEmail());
        SyncedRecords records(inst->client);
        // Provider ids that no filter string quotes safely toggle on and off.
        for (const QString& odd : {u"id \"with\" quotes"_s, u"back\\slash"_s, u"ends in \\"_s, u"\\\""_s}) {
            // The first toggle creates the record and the second deletes it. The exact set
            // comparison between them also catches an id that was altered on its way to the
            // server.
            QVERIFY(kelora::waitFor(
                        records.toggleFavorite("p1", odd, ContentType::Live, "Chan", "http://i/1.png"))
                        .isOk());
            QCOMPARE(kelora::waitFor(records.loadFavorites("p1", ContentType::Live)), QSet<QString>{odd});
            QVERIFY2(kelora::waitFor(records.toggleFavorite("p1", odd, ContentType::Live, "Chan", "")).isOk(),
                     qPrintable(odd));
            QVERIFY2(kelora::waitFor(records.loadFavorites("p1", ContentType::Live)).isEmpty(),
                     qPrintable(odd));
        }
        // Remains set until the last check, to show that toggling live items leaves favourites of
        // another type alone.
        QVERIFY(kelora::waitFor(records.toggleFavorite("p1", "7", ContentType::Vod, "Film", "")).isOk());

        // Another device's toggle may land between the lookup and the write: the server keeps one
        // favourite per item, and a create it refuses as taken or a delete of a record already gone
        // counts as done. Any other refusal is still a failure.
        const QJsonObject item{
            {"user", inst->store.userId()}, {"playlist", "p1"}, {"stream_id", "9"}, {"type", "live"}};
        // Writes the record directly, as another device would, without going through the toggle.
        QVERIFY(kelora::waitFor(inst->client->create("favorites", item)).isOk());
        const auto taken = kelora::waitFor(inst->client->create("favorites", item));
        QVERIFY2(!taken && taken.error().contains("unique"), qPrintable(taken.error()));
        QVERIFY(kelora::waitFor(inst->client->createUnlessExists("favorites", item)).isOk());
        // Without its stream id the record is refused for a reason other than being taken, so
        // createUnlessExists has to report the failure.
        QJsonObject noStream = item;
        noStream.remove("stream_id");
        QVERIFY(!kelora::waitFor(inst->client->createUnlessExists("favorites", noStream)));
        const QJsonArray stored =
            kelora::waitFor(inst->client->listAll("favorites", AccountClient::filter({{"stream_id", "9"}})))
                .value();
        // One record after three attempts to create it, so the tolerated refusal really stored
        // nothing.
        QCOMPARE(stored.size(), 1);
        QVERIFY(kelora::waitFor(records.toggleFavorite("p1", "9", ContentType::Live, "", "")).isOk());
        QVERIFY(kelora::waitFor(records.loadFavorites("p1", ContentType::Live)).isEmpty());
        // The toggle just before has already deleted this record. A plain remove therefore fails,
        // while removeIfExists accepts that it is gone.
        const QString gone = stored.first()["id"].toString();
        QVERIFY(!kelora::waitFor(inst->client->remove("favorites", gone)));
        QVERIFY(kelora::waitFor(inst->client->removeIfExists("favorites", gone)).isOk());
        QCOMPARE(kelora::waitFor(records.loadFavorites("p1", ContentType::Vod)), QSet<QString>{"7"});
        kelora::waitFor(inst->controller.logout());
    }

    // Each row holds an id, a hidden flag and a sort position. With i % 4 == 0, the categories 0,
    // 4 and 8 of the twelve start hidden.
    void categoryPreferences() {
        auto inst = signedUp(newEmail());
        SyncedRecords records(inst->client);
        QList<CategoryRow> rows;
        for (int i = 0; i < 12; ++i)
            rows.append({QString::number(i), i % 4 == 0, i});
        QVERIFY(kelora::waitFor(records.saveCategoryOrder("p1", ContentType::Live, rows)).isOk());
        auto stored = kelora::waitFor(records.loadCategoryPrefRecords("p1", ContentType::Live)).value();
        QCOMPARE(stored.size(), 12);

        // Nothing changed: nothing written.
        QHash<QString, QString> updatedBefore;
        // Remembers when each record was last updated, so that a needless write shows up as a
        // changed time even if the content is equal.
        for (const QJsonValue& v : kelora::waitFor(inst->client->listAll("category_prefs")).value())
            updatedBefore.insert(v["id"].toString(), v["updated"].toString());
        QVERIFY(kelora::waitFor(records.saveCategoryOrder("p1", ContentType::Live, rows)).isOk());
        for (const QJsonValue& v : kelora::waitFor(inst->client->listAll("category_prefs")).value())
            QCOMPARE(v["updated"].toString(), updatedBefore.value(v["id"].toString()));

        rows[1].sortOrder = 40;
        QVERIFY(kelora::waitFor(records.saveCategoryOrder("p1", ContentType::Live, rows)).isOk());
        // The rows say false, but the last argument gives the new state, so both categories end up
        // hidden. Category 1 carries position 40, the value saved just before, and must keep it.
        QVERIFY(kelora::waitFor(records.saveCategoryVisibility("p1", ContentType::Live,
                                                               {{"1", false, 40}, {"2", false, 2}}, true))
                    .isOk());
        const catalog::CategoryPrefs prefs =
            kelora::waitFor(records.loadCategoryPrefs("p1", ContentType::Live));
        // Five categories are hidden (0, 4, 8, 1 and 2), and each id is listed twice, as "1" and
        // as 1, which makes 10. A catalogue may send ids in either form, so both have to match.
        QCOMPARE(prefs.hiddenCategoryIds.size(), 10); // 0, 4, 8 and the two just hidden, as text and number
        QVERIFY(prefs.hiddenCategoryIds.contains(QJsonValue("1")));
        QVERIFY(prefs.hiddenCategoryIds.contains(QJsonValue(1)));
        QCOMPARE(prefs.sortOrder.value(QJsonValue("1")), 40);
        // Still twelve: changes update existing records and do not add second ones.
        QCOMPARE(kelora::waitFor(records.loadCategoryPrefRecords("p1", ContentType::Live)).value().size(),
                 12);
        kelora::waitFor(inst->controller.logout());
    }

    void noSecretInFilesOrLogs() {
        logLines.clear();
        auto inst = signedUp(newEmail());
        const QString token = inst->store.token();
        // An empty token would be found in every file and log line, so its absence could not be
        // tested.
        QVERIFY(!token.isEmpty());
        kelora::waitFor(inst->client->create("playlists", {{"user", inst->store.userId()},
                                                           {"name", "P"},
                                                           {"url", "http://x"},
                                                           {"type", "xstream"},
                                                           {"password", "Pr0viderPw"}}));
        PlaylistsModel model(inst->client);
        kelora::waitFor(model.sync());
        // Searches while the session is still active. After the logout the token would have been
        // removed from the store anyway, and the search would prove little.
        QDirIterator it(AppPaths::dataDir(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray content = f.readAll();
            QVERIFY2(!content.contains(token.toUtf8()) && !content.contains("Secret pw 1!") &&
                         !content.contains("Pr0viderPw"),
                     qPrintable(f.fileName()));
        }
        for (const QString& line : logLines)
            QVERIFY2(!line.contains(token) && !line.contains("Pr0viderPw"), qPrintable(line));
        kelora::waitFor(inst->controller.logout());
    }
};

// Uses a core application without a GUI. The class is declared in a source file, so its moc output
// has to be included after it.
QTEST_GUILESS_MAIN(TestAccount)
#include "tst_account.moc"
