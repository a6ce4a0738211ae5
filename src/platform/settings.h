#pragma once

#include "settings_store.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

namespace kelora {

// The program's settings, one property per settings-store key. Reads go to the store every time
// (another process may have written since); a write through a property stores the value and
// notifies. The data directory is the owner's choice: the app and kelora-cli pass the user's,
// tests their temporary one.
class Settings : public QObject {
    Q_OBJECT
    // {url, username} of the stream proxy; the password lives in the credential store. Undefined
    // when the entry is missing or is not JSON.
    Q_PROPERTY(QJsonValue proxyConfig READ proxyConfig WRITE setProxyConfig NOTIFY proxyConfigChanged FINAL)
    // This installation's device id; empty when missing or not text.
    Q_PROPERTY(QString deviceId READ deviceId WRITE setDeviceId NOTIFY deviceIdChanged FINAL)
    // The account server's base URL chosen in the settings; empty when missing or not text.
    Q_PROPERTY(QString accountServerUrl READ accountServerUrl WRITE setAccountServerUrl NOTIFY
                   accountServerUrlChanged FINAL)
    // The main shell's navigation state (page, live selection, expanded providers, accordion
    // offset, the Movies and Series selections); empty when missing, not JSON or not an object.
    Q_PROPERTY(QJsonObject shellState READ shellState WRITE setShellState NOTIFY shellStateChanged FINAL)
public:
    static constexpr const char* proxyConfigKey = "kelora_proxy_config";
    static constexpr const char* deviceIdKey = "androidtv_device_id";
    static constexpr const char* accountServerUrlKey = "kelora_account_server_url";
    static constexpr const char* shellStateKey = "kelora_sidebar_state";

    explicit Settings(const QString& dataDir, QObject* parent = nullptr);

    // The raw store under the properties, for what the properties do not cover.
    SettingsStore& store() { return m_store; }

    QJsonValue proxyConfig() const;
    void setProxyConfig(const QJsonValue& config);
    QString deviceId() const;
    void setDeviceId(const QString& id);
    QString accountServerUrl() const;
    void setAccountServerUrl(const QString& url);
    QJsonObject shellState() const;
    void setShellState(const QJsonObject& state);

signals:
    void proxyConfigChanged();
    void deviceIdChanged();
    void accountServerUrlChanged();
    void shellStateChanged();

private:
    QString text(const char* key) const;
    void write(const char* key, const QJsonValue& value);

    SettingsStore m_store;
};

} // namespace kelora
