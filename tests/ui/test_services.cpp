/*
 * Backs QML screen tests with live objects: it signs controllers in and out against a local
 * account server, seeds accounts, playlists and download records, and reads or writes settings as
 * text. Asynchronous calls are run to their end with waitFor(), so a test can check the result on
 * its next line. Seeding an account uses throwaway clients, which leaves the shared session, the
 * first entry of m_sessions, signed out until signIn().
 */
#include "test_services.h"

#include "account/stored_session.h"
#include "account_server.h"
#include "downloads/client/download_client.h"
#include "downloads/download_manager.h"
#include "fixture_server.h"
#include "loader/main_data_model.h"
#include "platform/app_paths.h"
#include "platform/async.h"
#include "platform/settings_store.h"
#include "ui/controls/settings_singleton.h"
#include "ui/navigation/main_shell.h"

#include <QCoroTask>
#include <QDateTime>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace kelora::test {

TestServices::TestServices(AccountServer* server, FixtureServer* media)
    : m_server(server), m_settings(AppPaths::dataDir()), m_raw(AppPaths::settingsFile(AppPaths::dataDir())),
      m_media(media) {
    SettingsSingleton::setInstance(&m_settings);
    DownloadManager::registerCommands(m_host);
    m_sessions.push_back(makeSession());
}

TestServices::~TestServices() = default;

TestServices::Session TestServices::makeSession() {
    // The client keeps a plain pointer to the store. The store lives on the heap, so moving the
    // Session into m_sessions leaves that pointer valid, and members are destroyed in reverse
    // order, controller before store.
    Session s;
    s.store = std::make_unique<SessionStore>();
    s.controller = std::make_unique<SessionController>(
        std::make_shared<AccountClient>(s.store.get(), m_server->url()), m_settings);
    // The controller has no QObject parent and reaches QML as a return value, so the engine could
    // take ownership and delete it while the unique_ptr still holds it.
    QQmlEngine::setObjectOwnership(s.controller.get(), QQmlEngine::CppOwnership);
    kelora::waitFor(s.controller->refresh());
    return s;
}

QString TestServices::newEmail() {
    // The counter separates addresses made within one millisecond, and the time separates those of
    // different TestServices objects, whose counters both start at 0.
    return u"screen%1-%2@example.com"_s.arg(++m_accounts).arg(QDateTime::currentMSecsSinceEpoch());
}

bool TestServices::createAccount(const QString& email, const QString& password) {
    // A store of its own keeps this client's state apart from the stores in m_sessions.
    SessionStore store;
    AccountClient client(&store, m_server->url());
    const QJsonObject fields{
        {"email", email}, {"password", password}, {"passwordConfirm", password}, {"emailVisibility", true}};
    return kelora::waitFor(client.create(u"users"_s, fields)).isOk();
}

bool TestServices::createAccountWithPlaylists(const QString& email, const QString& password,
                                              const QVariantList& playlists) {
    if (!createAccount(email, password))
        return false;
    // Signing in fills this local store, from which userId() below names the playlists' owner.
    SessionStore store;
    AccountClient client(&store, m_server->url());
    if (!kelora::waitFor(client.authWithPassword(email, password)))
        return false;
    for (const QVariant& p : playlists) {
        const QVariantMap m = p.toMap();
        QJsonObject fields{{"user", store.userId()},
                           {"name", m.value("name").toString()},
                           {"type", "m3u"},
                           {"url", m_media->url("/" + m.value("file").toString())},
                           {"enabled", true}};
        if (m.contains("epg"))
            fields.insert("epg_url", m_media->url("/" + m.value("epg").toString()));
        // insert() replaces the "m3u" type and file address set above, so an entry with xtream
        // true needs no file.
        if (m.value("xtream").toBool()) {
            fields.insert("type", "xstream");
            fields.insert("url", m_media->url(u"/"_s));
            fields.insert("username", "bench");
            fields.insert("password", "s3cret");
        }
        if (!kelora::waitFor(client.create(u"playlists"_s, fields)))
            return false;
    }
    return true;
}

bool TestServices::putDownloadRecord(const QVariantMap& record) {
    DownloadClient client(nullptr);
    return kelora::waitFor(
               client.putDownloadRecord(DownloadRecord::fromJson(QJsonObject::fromVariantMap(record))))
        .isOk();
}

bool TestServices::signIn(const QString& email, const QString& password) {
    return kelora::waitFor(session()->login(email, password)).isOk();
}

bool TestServices::waitForCatalogue(QObject* shell) {
    auto* s = qobject_cast<MainShell*>(shell);
    if (!s || !s->dataModel())
        return false;
    // The spy sees signals from here on, so call this before the loading has finished; 20 s
    // without one gives false.
    QSignalSpy done(s->dataModel(), &MainDataModel::startUpFinished);
    return done.wait(20000);
}

QString TestServices::setting(const QString& key) const {
    return m_raw.get(key).value_or(QString());
}

void TestServices::setSetting(const QString& key, const QString& text) {
    if (text.isEmpty())
        m_raw.remove(key);
    else
        m_raw.set(key, text);
}

void TestServices::signOut() {
    for (Session& s : m_sessions)
        kelora::waitFor(s.controller->logout());
    kelora::waitFor(StoredSession::remove());
}

SessionController* TestServices::restartedSession() {
    // Growing the vector moves the Session entries but not the controllers they point to, so
    // pointers handed out earlier stay valid.
    m_sessions.push_back(makeSession());
    return m_sessions.back().controller.get();
}

void TestServices::remoteKey(QQuickItem* anyItem, int key) {
    QQuickWindow* window = anyItem ? anyItem->window() : nullptr;
    if (!window)
        return;
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, key, Qt::NoModifier);
        QGuiApplication::sendEvent(window, &event);
    }
}

bool TestServices::showsFocus(QQuickItem* item) const {
    if (!item || !item->hasActiveFocus() || !item->isVisible())
        return false;
    // The first child with an "amount" property and "shown" true decides. A marker still fading
    // in, say at amount 0.6, gives false, so callers poll until it reaches 1.
    for (QQuickItem* child : item->childItems())
        if (child->property("amount").isValid() && child->property("shown").toBool())
            return child->property("amount").toReal() == 1.0 && child->isVisible();
    return false;
}

} // namespace kelora::test
