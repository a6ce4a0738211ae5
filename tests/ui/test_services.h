#pragma once

#include "account/account_client.h"
#include "account/session_controller.h"
#include "account/session_store.h"
#include "host/host_bridge.h"
#include "platform/settings.h"

#include <QObject>
#include <QQmlEngine>
#include <memory>
#include <vector>

class QQuickItem;

namespace kelora::test {

class AccountServer;
class FixtureServer;

// What the screen tests hand to the real QML (singleton `TestServices` of module Kelora.Test):
// a real session controller against the real account server on loopback, a host bridge, and
// M3U playlists served by a fixture server.
class TestServices : public QObject {
    Q_OBJECT
    Q_PROPERTY(kelora::SessionController* session READ session CONSTANT FINAL)
    Q_PROPERTY(kelora::HostBridge* host READ host CONSTANT FINAL)
public:
    TestServices(AccountServer* server, FixtureServer* media);
    ~TestServices() override;

    SessionController* session() const { return m_sessions.front().controller.get(); }
    HostBridge* host() { return &m_host; }

    // A fresh e-mail address for a new account.
    Q_INVOKABLE QString newEmail();
    // Creates an account on the server without signing this installation in.
    Q_INVOKABLE bool createAccount(const QString& email, const QString& password);
    // Creates an account holding playlists: {name, file} an M3U file of the media server (with
    // `epg`, a guide file of it as the playlist's guide URL), {name, xtream: true} the media server's Xtream
    // panel account "bench" (lists from its xtream/ folder).
    Q_INVOKABLE bool createAccountWithPlaylists(const QString& email, const QString& password,
                                                const QVariantList& playlists);
    // Stores a download record ({id, type, playlistId, itemId, title, state, ...}) in the local
    // download catalogue, as an earlier run would have left it.
    Q_INVOKABLE bool putDownloadRecord(const QVariantMap& record);
    // Signs the shared session in and waits until that has finished.
    Q_INVOKABLE bool signIn(const QString& email, const QString& password);
    // Waits until the shell's data has been loaded and refreshed from every provider.
    Q_INVOKABLE bool waitForCatalogue(QObject* shell);
    // The settings store entry (empty when absent); setting empty text removes it.
    Q_INVOKABLE QString setting(const QString& key) const;
    Q_INVOKABLE void setSetting(const QString& key, const QString& text);
    // Signs the shared session out and waits until that has finished.
    Q_INVOKABLE void signOut();
    // A second controller as a restart would build it: it restores the stored session first.
    Q_INVOKABLE kelora::SessionController* restartedSession();
    // Presses and releases a key in `anyItem`'s window, for keys Qt's test keyboard has no text
    // for (a remote's channel and media keys).
    Q_INVOKABLE void remoteKey(QQuickItem* anyItem, int key);
    // Whether `item` shows the focus look: it has focus and its marker is fully shown.
    Q_INVOKABLE bool showsFocus(QQuickItem* item) const;

private:
    struct Session {
        std::unique_ptr<SessionStore> store;
        std::unique_ptr<SessionController> controller;
    };
    Session makeSession();

    AccountServer* m_server;
    Settings m_settings;
    SettingsStore m_raw; // the same file, as stored text
    FixtureServer* m_media;
    HostBridge m_host;
    std::vector<Session> m_sessions;
    int m_accounts = 0;
};

} // namespace kelora::test
