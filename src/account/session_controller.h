#pragma once

#include "account_client.h"
#include "platform/result.h"
#include "session_store.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

namespace kelora {

class Settings;

// Keeps the user signed in across restarts and registers this installation as one of the
// account's devices: restore, sign-in, sign-up, sign-out and password reset.
class SessionController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QJsonObject user READ userJson NOTIFY userChanged FINAL)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY userChanged FINAL)
    Q_PROPERTY(QJsonObject device READ deviceJson NOTIFY deviceChanged FINAL)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged FINAL)
    // Said once when a sign-in could not be kept in the credential store: the session then lives
    // in memory for this run only.
    Q_PROPERTY(QString storeNotice READ storeNotice NOTIFY storeNoticeChanged FINAL)
public:
    // `settings` keep this installation's device id; they outlive the controller.
    SessionController(std::shared_ptr<AccountClient> client, Settings& settings, QObject* parent = nullptr);

    std::optional<QJsonObject> user() const { return m_user; }
    std::optional<QJsonObject> device() const { return m_device; }
    QJsonObject userJson() const { return m_user.value_or(QJsonObject()); }
    QJsonObject deviceJson() const { return m_device.value_or(QJsonObject()); }
    bool signedIn() const { return m_user.has_value(); }
    bool loading() const { return m_loading; }
    QString storeNotice() const { return m_storeNotice; }
    Q_INVOKABLE void dismissStoreNotice();
    static QString unkeptNotice();
    // A session that never touches the credential store (a terminal command's one-run sign-in).
    void setPersistent(bool persistent) { m_persistent = persistent; }
    AccountClient& client() const { return *m_client; }
    // For what lives as long as the signed-in user and talks to the same server (the shell's data).
    std::shared_ptr<AccountClient> sharedClient() const { return m_client; }

    // The restore; run once when the controller starts. With an e-mail, then signs in to that
    // account unless its session was restored, while the controller still reads as loading.
    QCoro::Task<void> refresh(QString email = {}, QString password = {});
    // On a failure after the sign-in itself (device registration) the user stays signed in.
    QCoro::Task<Status> login(QString email, QString password);
    QCoro::Task<Status> signup(QString email, QString password);
    QCoro::Task<void> logout();
    QCoro::Task<Status> forgotPassword(QString email);

signals:
    void userChanged();
    void deviceChanged();
    void loadingChanged();
    void storeNoticeChanged();

private:
    void onSessionChanged();
    void setUser(std::optional<QJsonObject> user);
    void setDevice(std::optional<QJsonObject> device);
    void setLoading(bool loading);
    // Sign-in and device registration go on when the controller is destroyed meanwhile; only its
    // own state is then left alone.
    static QCoro::Task<Status> signIn(QPointer<SessionController> self, std::shared_ptr<AccountClient> client,
                                      QString deviceId, QString email, QString password, bool persistent);
    static QCoro::Task<Status> registerDevice(QPointer<SessionController> self,
                                              std::shared_ptr<AccountClient> client, QString deviceId);

    std::shared_ptr<AccountClient> m_client;
    Settings& m_settings;
    std::optional<QJsonObject> m_user;
    std::optional<QJsonObject> m_device;
    bool m_loading = true;
    bool m_persistent = true;
    bool m_noticeSaid = false;
    QString m_storeNotice;
    QMetaObject::Connection m_sessionChanges;
};

} // namespace kelora
