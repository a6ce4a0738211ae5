#pragma once

#include "account/session_controller.h"
#include "platform/settings.h"
#include "storage_list_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace kelora {

using Qt::Literals::StringLiterals::operator""_s;

// The settings page: the account server address, the stream proxy (its password only ever in the
// credential store), the playback engine and hardware decoding, and the cache's storage with a
// per-provider clear. Every section has its own message line; `...Error` says whether it is red.
class SettingsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(kelora::Settings* settings READ settings WRITE setSettings NOTIFY settingsChanged FINAL)
    Q_PROPERTY(kelora::SessionController* session READ session WRITE setSession NOTIFY sessionChanged FINAL)
    // Empty when the credential store works, else what to start or install.
    Q_PROPERTY(QString credentialStoreMessage READ credentialStoreMessage CONSTANT FINAL)

    Q_PROPERTY(QString email READ email NOTIFY sessionChanged FINAL)
    Q_PROPERTY(QString serverInUse READ serverInUse NOTIFY sessionChanged FINAL)
    // Where the address in use comes from, as a sentence.
    Q_PROPERTY(QString serverSource READ serverSource NOTIFY serverChanged FINAL)
    Q_PROPERTY(QString serverField READ serverField WRITE setServerField NOTIFY serverChanged FINAL)
    Q_PROPERTY(QString serverMessage READ serverMessage NOTIFY serverChanged FINAL)
    Q_PROPERTY(bool serverError READ serverError NOTIFY serverChanged FINAL)

    Q_PROPERTY(QString proxyUrl READ proxyUrl WRITE setProxyUrl NOTIFY proxyChanged FINAL)
    Q_PROPERTY(QString proxyUsername READ proxyUsername WRITE setProxyUsername NOTIFY proxyChanged FINAL)
    Q_PROPERTY(QString proxyPassword READ proxyPassword WRITE setProxyPassword NOTIFY proxyChanged FINAL)
    Q_PROPERTY(bool proxyStored READ proxyStored NOTIFY proxyChanged FINAL)
    Q_PROPERTY(bool proxyBusy READ proxyBusy NOTIFY proxyChanged FINAL)
    Q_PROPERTY(QString proxyMessage READ proxyMessage NOTIFY proxyChanged FINAL)
    Q_PROPERTY(bool proxyError READ proxyError NOTIFY proxyChanged FINAL)

    // {value, label} of each engine, in display order.
    Q_PROPERTY(QVariantList engines READ engines CONSTANT FINAL)
    Q_PROPERTY(QString engine READ engine WRITE setEngine NOTIFY playbackChanged FINAL)
    Q_PROPERTY(
        bool hardwareDecoding READ hardwareDecoding WRITE setHardwareDecoding NOTIFY playbackChanged FINAL)

    Q_PROPERTY(QString storageText READ storageText NOTIFY storageChanged FINAL)
    Q_PROPERTY(QString storageMessage READ storageMessage NOTIFY storageChanged FINAL)
    Q_PROPERTY(bool storageBusy READ storageBusy NOTIFY storageChanged FINAL)
    Q_PROPERTY(kelora::StorageListModel* storageProviders READ storageProviders CONSTANT FINAL)

public:
    explicit SettingsViewModel(QObject* parent = nullptr);

    Settings* settings() const { return m_settings; }
    void setSettings(Settings* settings);
    SessionController* session() const { return m_session; }
    void setSession(SessionController* session);
    QString credentialStoreMessage() const;

    QString email() const;
    QString serverInUse() const;
    QString serverSource() const;
    QString serverField() const { return m_serverField; }
    void setServerField(const QString& text);
    QString serverMessage() const { return m_serverMessage; }
    bool serverError() const { return m_serverError; }

    QString proxyUrl() const { return m_proxyUrl; }
    void setProxyUrl(const QString& url);
    QString proxyUsername() const { return m_proxyUsername; }
    void setProxyUsername(const QString& name);
    QString proxyPassword() const { return m_proxyPassword; }
    void setProxyPassword(const QString& password);
    bool proxyStored() const;
    bool proxyBusy() const { return m_proxyBusy; }
    QString proxyMessage() const { return m_proxyMessage; }
    bool proxyError() const { return m_proxyError; }

    static QVariantList engines();
    QString engine() const;
    void setEngine(const QString& engine);
    bool hardwareDecoding() const;
    void setHardwareDecoding(bool on);

    QString storageText() const { return m_storageText; }
    QString storageMessage() const { return m_storageMessage; }
    bool storageBusy() const { return m_storageBusy; }
    StorageListModel* storageProviders() { return &m_storage; }

    // A proxy or server address as stored: trimmed, no trailing "/"; empty when it is not an
    // http(s) address with a host.
    static QString cleanAddress(const QString& text);

    // Stores the account server field (empty: back to the default); used from the next start.
    Q_INVOKABLE void saveServer();
    // Fills the proxy fields from the stored configuration.
    Q_INVOKABLE void loadProxy();
    // Fetches the account server's health address through the proxy in the fields.
    Q_INVOKABLE void testProxy();
    Q_INVOKABLE void saveProxy();
    Q_INVOKABLE void removeProxy();
    // Measures the cache again.
    Q_INVOKABLE void refreshStorage();
    // Drops one provider's cached catalogue and guide; the next load fetches them again.
    Q_INVOKABLE void clearProviderCache(const QString& playlistId);
    // Drops the stored logos and posters; images are fetched again when next shown.
    Q_INVOKABLE void clearImageCache();

signals:
    void settingsChanged();
    void sessionChanged();
    void serverChanged();
    void proxyChanged();
    void playbackChanged();
    void storageChanged();

private:
    void setServerMessage(const QString& text, bool error);
    void setProxyState(bool busy, const QString& message, bool error);
    // The fields checked: the cleaned address, or empty with the message set.
    QString checkedProxyUrl();
    static QCoro::Task<void> loadProxyTask(QPointer<SettingsViewModel> self);
    static QCoro::Task<void> testProxyTask(QPointer<SettingsViewModel> self, QString url, QString username,
                                           QString password, QString target);
    static QCoro::Task<void> saveProxyTask(QPointer<SettingsViewModel> self, QString url, QString username,
                                           QString password);
    static QCoro::Task<void> removeProxyTask(QPointer<SettingsViewModel> self);
    static QCoro::Task<void> storageTask(QPointer<SettingsViewModel> self, QString cleared);
    static QCoro::Task<void> imageCacheTask(QPointer<SettingsViewModel> self);

    QPointer<Settings> m_settings;
    QPointer<SessionController> m_session;
    QMetaObject::Connection m_userChanges;
    QString m_serverField;
    QString m_serverMessage;
    bool m_serverError = false;
    QString m_proxyUrl, m_proxyUsername, m_proxyPassword;
    bool m_proxyBusy = false;
    QString m_proxyMessage;
    bool m_proxyError = false;
    QString m_storageText;
    QString m_storageMessage;
    bool m_storageBusy = false;
    StorageListModel m_storage;
};

} // namespace kelora
