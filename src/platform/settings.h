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
    // Where movies and series stopped: records keyed "{playlistId}:{type}:{itemId}"; empty when
    // missing, not JSON or not an object.
    Q_PROPERTY(
        QJsonObject playbackState READ playbackState WRITE setPlaybackState NOTIFY playbackStateChanged FINAL)
    // The live player's engine: "auto", "native" or "streamkit"; "auto" for anything else.
    Q_PROPERTY(
        QString playbackEngine READ playbackEngine WRITE setPlaybackEngine NOTIFY playbackEngineChanged FINAL)
    // Whether players may decode on the graphics card; on unless stored as false.
    Q_PROPERTY(bool hardwareDecoding READ hardwareDecoding WRITE setHardwareDecoding NOTIFY
                   hardwareDecodingChanged FINAL)
public:
    static constexpr const char* proxyConfigKey = "kelora_proxy_config";
    static constexpr const char* deviceIdKey = "androidtv_device_id";
    static constexpr const char* accountServerUrlKey = "kelora_account_server_url";
    static constexpr const char* shellStateKey = "kelora_sidebar_state";
    static constexpr const char* playbackStateKey = "kelora_playback_state";
    static constexpr const char* playbackEngineKey = "kelora_playback_engine";
    static constexpr const char* hardwareDecodingKey = "kelora_hardware_decoding";

    explicit Settings(const QString& dataDir, QObject* parent = nullptr);
    // Settings kept in memory only, never written to a file.
    struct InMemory {};
    explicit Settings(InMemory, QObject* parent = nullptr);

    // The raw store under the properties, for what the properties do not cover.
    SettingsStore& store() { return m_store; }

    // Setters answer empty text when the value reached the file, else what went wrong.

    QJsonValue proxyConfig() const;
    QString setProxyConfig(const QJsonValue& config);
    QString deviceId() const;
    QString setDeviceId(const QString& id);
    QString accountServerUrl() const;
    QString setAccountServerUrl(const QString& url);
    QJsonObject shellState() const;
    QString setShellState(const QJsonObject& state);
    QJsonObject playbackState() const;
    QString setPlaybackState(const QJsonObject& state);
    QString playbackEngine() const;
    QString setPlaybackEngine(const QString& engine);
    bool hardwareDecoding() const;
    QString setHardwareDecoding(bool on);

signals:
    void proxyConfigChanged();
    void deviceIdChanged();
    void accountServerUrlChanged();
    void shellStateChanged();
    void playbackStateChanged();
    void playbackEngineChanged();
    void hardwareDecodingChanged();

private:
    QString text(const char* key) const;
    QJsonObject object(const char* key) const;
    QString change(const char* key, const QJsonValue& value, void (Settings::*changed)());

    SettingsStore m_store;
};

} // namespace kelora
