/*
 * Turns the account session into the user, device, loading flag and notice that the interface
 * reads. The session store is the shared state: a sign-in saves into it, its changed signal
 * reaches onSessionChanged, and that updates the user and the credential store. refresh comes
 * first, because it restores the stored session before it starts listening. Sign-in and device
 * registration work on copies of what they need, and a coroutine that touches the controller after
 * a suspension first tests a QPointer to it.
 */
#include "session_controller.h"

#include "catalog/provider_data.h"
#include "device_identity.h"
#include "platform/diagnostics.h"
#include "stored_session.h"

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
const QString devices = u"devices"_s;
}

SessionController::SessionController(std::shared_ptr<AccountClient> client, Settings& settings,
                                     QObject* parent)
    : QObject(parent), m_client(std::move(client)), m_settings(settings) {}

void SessionController::setUser(std::optional<QJsonObject> user) {
    // An equal record emits nothing. Several paths set the same user after one sign-in or restore,
    // and this keeps that to a single userChanged.
    if (user == m_user)
        return;
    m_user = std::move(user);
    emit userChanged();
}

void SessionController::setDevice(std::optional<QJsonObject> device) {
    if (device == m_device)
        return;
    m_device = std::move(device);
    emit deviceChanged();
}

void SessionController::setLoading(bool loading) {
    if (loading == m_loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

QString SessionController::unkeptNotice() {
    return u"This computer has no password store: you will be asked to sign in next time"_s;
}

void SessionController::dismissStoreNotice() {
    if (m_storeNotice.isEmpty())
        return;
    m_storeNotice.clear();
    emit storeNoticeChanged();
}

// Runs after each save and clear of the store once refresh has connected it, and once directly
// from refresh. A token that has expired takes the second branch even if a record is still held.
void SessionController::onSessionChanged() {
    SessionStore* store = m_client->session();
    if (store->isValid() && store->record()) {
        setUser(store->record());
        // Started without waiting, since a signal handler cannot suspend. The result is dropped
        // here because signIn makes its own awaited write to learn whether the session was kept.
        if (m_persistent)
            QCoro::connect(StoredSession::write(store->token(), *store->record(), m_client->baseUrl()), this,
                           [](const Status&) {});
    } else {
        setUser(std::nullopt);
        setDevice(std::nullopt);
        if (m_persistent)
            QCoro::connect(StoredSession::remove(), this, [] {});
    }
}

QCoro::Task<void> SessionController::refresh(QString email, QString password) {
    // The controller may be destroyed during any co_await below, so self is tested after each one
    // before a member is used. The shared client keeps itself alive for the whole coroutine.
    const QPointer<SessionController> self(this);
    const std::shared_ptr<AccountClient> client = m_client;
    setLoading(true);
    SessionStore* store = client->session();
    // Without persistence the credential store is not even read, and only a session already in
    // memory can be restored.
    const auto stored = m_persistent ? co_await StoredSession::read() : std::nullopt;
    if (!self)
        co_return;
    // A session is only ever sent to the server that issued it.
    if (stored && !store->isValid() && stored->belongsTo(client->baseUrl()))
        store->save(stored->token, stored->record);
    // Listening starts once the stored session has been read: an immediate "no session" call
    // before that would delete the session being restored.
    if (!m_sessionChanges) {
        m_sessionChanges = connect(store, &SessionStore::changed, this, &SessionController::onSessionChanged);
        // The save above happened before the connection existed, so its signal was missed. This
        // direct call publishes the restored user, or clears the user and the stored entry when
        // nothing valid was restored.
        onSessionChanged();
    }

    if (store->isValid() && store->record()) {
        co_await catalog::claimForAccount(store->userId());
        if (!self)
            co_return;
        setUser(store->record());
        // Looks the device up by this installation's id. An empty result leaves the device unset,
        // as a restore does not register one; that happens in signIn.
        const QString byId = AccountClient::filter({{"device_id", DeviceIdentity::deviceId(m_settings)}});
        const auto found = co_await client->listAll(devices, byId);
        if (!self)
            co_return;
        if (!found)
            diag::warn("native-auth", "Failed to restore device record: " + found.error());
        else if (!found.value().isEmpty())
            setDevice(found.value().first().toObject());
    } else {
        // Drops an expired token or a leftover record from memory too. The removal below is
        // awaited so that it has finished before a sign-in further down writes a new entry.
        store->clear();
        if (m_persistent)
            co_await StoredSession::remove();
        if (!self)
            co_return;
    }
    // With nobody signed in the user's e-mail reads as empty, so a given address always differs
    // and leads to a sign-in. A restored user whose address differs only in case is kept, while
    // another account's session is replaced.
    if (!email.isEmpty() && userJson().value("email").toString().compare(email, Qt::CaseInsensitive) != 0) {
        const Status s = co_await login(email, password);
        if (!self)
            co_return;
        if (!s)
            diag::warn("native-auth", "Sign-in failed: " + s.error());
    }
    // Reached on success and failure alike; the early returns above happen only when the
    // controller is gone.
    setLoading(false);
}

QCoro::Task<Status> SessionController::login(QString email, QString password) {
    // Not a coroutine itself: the arguments are copied out of the controller here, and the static
    // signIn never needs to read them from it again.
    return signIn(this, m_client, DeviceIdentity::deviceId(m_settings), std::move(email), std::move(password),
                  m_persistent);
}

QCoro::Task<Status> SessionController::signIn(QPointer<SessionController> self,
                                              std::shared_ptr<AccountClient> client, QString deviceId,
                                              QString email, QString password, bool persistent) {
    // On success this has already saved the token and record into the session store, which the
    // lines below read back.
    const Status signedIn = co_await client->authWithPassword(email, password);
    if (!signedIn)
        co_return signedIn;
    SessionStore* store = client->session();
    if (persistent && store->record()) {
        const Status kept =
            co_await StoredSession::write(store->token(), *store->record(), client->baseUrl());
        // Signed in all the same: the session lives in memory for this run, and the user is told once.
        if (!kept && self && !self->m_noticeSaid) {
            // Stays set after dismissStoreNotice clears the text, so a later sign-in on this
            // controller does not raise the notice again.
            self->m_noticeSaid = true;
            self->m_storeNotice = unkeptNotice();
            emit self->storeNoticeChanged();
        }
    }
    // Another account's cached providers are not this one's to see.
    co_await catalog::claimForAccount(store->userId());
    co_return co_await registerDevice(self, client, deviceId);
}

QCoro::Task<Status> SessionController::registerDevice(QPointer<SessionController> self,
                                                      std::shared_ptr<AccountClient> client,
                                                      QString deviceId) {
    const QString platform = DeviceIdentity::platformName();
    // The device id is left out because an update must not change it; the create below adds it.
    const QJsonObject fields{{"user", client->session()->userId()},
                             {"device_name", DeviceIdentity::deviceName(deviceId)},
                             {"device_platform", platform}};
    const QString byId = AccountClient::filter({{"device_id", deviceId}});
    // Passes the record to the controller if it still exists. The registration on the server
    // completes either way.
    const auto keep = [&self](const QJsonObject& device) {
        if (self)
            self->setDevice(device);
    };

    const auto found = co_await client->listAll(devices, byId);
    if (!found)
        co_return Status::fail(found.error());
    if (!found.value().isEmpty()) {
        // This installation was registered before, perhaps under another user, so the record is
        // taken over by setting its user to the current one.
        QJsonObject record = found.value().first().toObject();
        const auto updated = co_await client->update(devices, record.value("id").toString(), fields);
        if (!updated)
            co_return Status::fail(updated.error());
        // Lays the new values over the listed record, so its id and other fields stay available,
        // notably for logout.
        for (auto it = fields.begin(); it != fields.end(); ++it)
            record.insert(it.key(), it.value());
        keep(record);
        co_return okStatus();
    }

    QJsonObject createFields = fields;
    createFields.insert("device_id", deviceId);
    const auto created = co_await client->create(devices, createFields);
    if (created) {
        keep(created.value());
        co_return okStatus();
    }
    // A refusal that mentions the device id or uniqueness is taken to mean that the record
    // appeared between the listing and the create. It is then listed again and updated; any other
    // error is final.
    const QString message = created.error().toLower();
    if (!message.contains("device_id") && !message.contains("unique"))
        co_return Status::fail(created.error());
    const auto again = co_await client->listAll(devices, byId);
    // With no record to update, the create's own error is the one reported.
    if (!again || again.value().isEmpty())
        co_return Status::fail(created.error());
    const auto updated =
        co_await client->update(devices, again.value().first().toObject().value("id").toString(), fields);
    if (!updated)
        co_return Status::fail(updated.error());
    keep(updated.value());
    co_return okStatus();
}

QCoro::Task<Status> SessionController::signup(QString email, QString password) {
    // Everything needed from the controller is copied before the first suspension, so the sign-in
    // can go on without it.
    const QPointer<SessionController> self(this);
    const std::shared_ptr<AccountClient> client = m_client;
    const QString deviceId = DeviceIdentity::deviceId(m_settings);
    const bool persistent = m_persistent;
    const QJsonObject fields{
        {"email", email}, {"password", password}, {"passwordConfirm", password}, {"emailVisibility", true}};
    const auto created = co_await client->create(u"users"_s, fields);
    if (!created)
        co_return Status::fail(created.error());
    // Creating the user yields no session, so the same credentials are used to sign in. If that
    // fails, the new account still exists on the server.
    co_return co_await signIn(self, client, deviceId, email, password, persistent);
}

QCoro::Task<void> SessionController::logout() {
    const QPointer<SessionController> self(this);
    const std::shared_ptr<AccountClient> client = m_client;
    const bool persistent = m_persistent;
    // The device goes first, while the token needed for the request is still held.
    if (m_device) {
        co_await client->remove(devices, m_device->value("id").toString()); // a failure is ignored
        if (self)
            setDevice(std::nullopt);
    }
    // Removing the device ended a session bound to it; any other is ended here. A failure
    // (offline) is ignored: the token is forgotten below either way.
    if (client->session()->isValid())
        co_await client->signOut();
    // Clearing the store also triggers onSessionChanged when connected, but that removal is not
    // awaited. The explicit one below lets logout finish only after the stored entry has been
    // dealt with.
    client->session()->clear();
    if (persistent)
        co_await StoredSession::remove();
    // Changes nothing if onSessionChanged already did it; needed when refresh never connected the
    // store.
    if (self)
        setUser(std::nullopt);
}

QCoro::Task<Status> SessionController::forgotPassword(QString email) {
    co_return co_await m_client->requestPasswordReset(email);
}

} // namespace kelora
