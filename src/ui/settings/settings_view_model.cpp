/*
 * Holds what the settings page edits and shows: the account server, the proxy, playback choices
 * and storage use. Typed text stays in this object until a save passes it to Settings, whose
 * change signals are passed on as this object's own. Slow work runs in coroutines that hold a
 * guarded pointer and check it after waiting, before touching the object again. Testing, saving
 * and removing the proxy share one busy mark and the storage jobs another, so jobs of a kind do
 * not overlap. The proxy password goes to the credential store, while its address and user name go
 * to Settings.
 */
#include "settings_view_model.h"

#include "loader/playlists.h"
#include "loader/storage_report.h"
#include "platform/app_options.h"
#include "platform/app_paths.h"
#include "platform/async.h"
#include "platform/credential_store.h"
#include "provider/transport.h"

#include <QDir>
#include <QUrl>

namespace kelora {

namespace {
// The password is filed under the same name as the proxy's settings key. Reading, writing and
// removing all use it, so after a change of that key a password stored earlier is no longer found.
const QString proxySecretName = QString::fromLatin1(Settings::proxyConfigKey);
} // namespace

SettingsViewModel::SettingsViewModel(QObject* parent) : QObject(parent) {}

void SettingsViewModel::setSettings(Settings* settings) {
    // Setting the same object again must not reset the server field, which may hold text not yet
    // saved.
    if (settings == m_settings)
        return;
    // Cuts every connection from the old object to this one, so its later changes no longer reach
    // the page.
    if (m_settings)
        disconnect(m_settings, nullptr, this, nullptr);
    m_settings = settings;
    if (m_settings) {
        // The field takes the stored address only here. A later change in Settings emits
        // serverChanged but leaves the typed text alone.
        m_serverField = m_settings->accountServerUrl();
        connect(m_settings, &Settings::accountServerUrlChanged, this, &SettingsViewModel::serverChanged);
        connect(m_settings, &Settings::proxyConfigChanged, this, &SettingsViewModel::proxyChanged);
        connect(m_settings, &Settings::playbackEngineChanged, this, &SettingsViewModel::playbackChanged);
        connect(m_settings, &Settings::hardwareDecodingChanged, this, &SettingsViewModel::playbackChanged);
    }
    // Sent for a null object too, because the getters then return their fallbacks and bindings
    // have to read them again.
    emit settingsChanged();
    emit serverChanged();
    emit proxyChanged();
    emit playbackChanged();
}

void SettingsViewModel::setSession(SessionController* session) {
    if (session == m_session)
        return;
    // Only the one remembered connection is cut. On the first call the handle is empty and this
    // does nothing.
    disconnect(m_userChanges);
    m_session = session;
    if (m_session)
        m_userChanges =
            connect(m_session, &SessionController::userChanged, this, &SettingsViewModel::sessionChanged);
    emit sessionChanged();
}

QString SettingsViewModel::credentialStoreMessage() const {
    // Empty when the credential store gives no reason for being unavailable.
    return CredentialStore::unavailable().value_or(QString());
}

QString SettingsViewModel::email() const {
    return m_session ? m_session->userJson().value(u"email"_s).toString() : QString();
}

QString SettingsViewModel::serverInUse() const {
    // Asks the running client rather than the setting: a newly saved address applies only from the
    // next start, so the two can differ.
    return m_session ? m_session->client().baseUrl() : QString();
}

QString SettingsViewModel::serverSource() const {
    const QString source = AppOptions::accountServerSource();
    // The start option and the environment variable are tested before the setting, because a
    // stored address has no effect while either is given.
    if (source == u"option")
        return u"From the --account-server option given at start; it takes precedence over the setting."_s;
    if (source == u"environment")
        return u"From the KELORA_ACCOUNT_SERVER environment variable; it takes precedence over the setting."_s;
    if (m_settings && !m_settings->accountServerUrl().isEmpty())
        return u"From the setting below."_s;
    return u"The built-in default."_s;
}

void SettingsViewModel::setServerField(const QString& text) {
    if (text == m_serverField)
        return;
    m_serverField = text;
    emit serverChanged();
}

void SettingsViewModel::setServerMessage(const QString& text, bool error) {
    m_serverMessage = text;
    m_serverError = error;
    emit serverChanged();
}

QString SettingsViewModel::cleanAddress(const QString& text) {
    const QString trimmed = withoutTrailingSlashes(text.trimmed());
    // Strict mode rejects malformed text that the default mode would try to repair.
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        return {};
    // Credentials inside an address would end up in the settings file in clear.
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return {};
    return trimmed;
}

void SettingsViewModel::saveServer() {
    if (!m_settings)
        return;
    const QString typed = m_serverField.trimmed();
    const QString address = cleanAddress(typed);
    // An empty field is a valid request to clear the setting; only text that cleanAddress refused
    // is an error.
    if (!typed.isEmpty() && address.isEmpty()) {
        setServerMessage(
            u"Enter an http:// or https:// address with a host, such as http://127.0.0.1:8090."_s, true);
        return;
    }
    // On failure the field keeps what was typed, so the user can try again.
    if (const Status saved = m_settings->setAccountServerUrl(address); !saved) {
        setServerMessage(u"The setting could not be saved: "_s + saved.error(), true);
        return;
    }
    // Shows the address as it was stored. It is assigned directly because setServerMessage emits
    // serverChanged for both below.
    m_serverField = address;
    QString text = address.isEmpty() ? u"Cleared: the built-in default applies from the next start."_s
                                     : u"Saved: Kelora uses this address from the next start."_s;
    // A saved address alone does not win over an option or variable, so the message says so.
    if (!AppOptions::accountServerSource().isEmpty())
        text += u" The option or environment variable given now still takes precedence."_s;
    setServerMessage(text, false);
}

void SettingsViewModel::setProxyUrl(const QString& url) {
    // An unchanged value emits nothing, so a bound field that writes back the text it was just
    // given starts no further round.
    if (url == m_proxyUrl)
        return;
    m_proxyUrl = url;
    emit proxyChanged();
}

void SettingsViewModel::setProxyUsername(const QString& name) {
    if (name == m_proxyUsername)
        return;
    m_proxyUsername = name;
    emit proxyChanged();
}

void SettingsViewModel::setProxyPassword(const QString& password) {
    if (password == m_proxyPassword)
        return;
    m_proxyPassword = password;
    emit proxyChanged();
}

bool SettingsViewModel::proxyStored() const {
    // Reports the saved entry, not the fields being edited. Only a JSON object counts as a stored
    // proxy.
    return m_settings && m_settings->proxyConfig().isObject();
}

// Sets all three before the one signal, so the page never pairs a new busy mark with an old
// message. Passing false for busy is also how a job ends.
void SettingsViewModel::setProxyState(bool busy, const QString& message, bool error) {
    m_proxyBusy = busy;
    m_proxyMessage = message;
    m_proxyError = error;
    emit proxyChanged();
}

// On failure the message is already set when this returns an empty string, so callers just stop.
QString SettingsViewModel::checkedProxyUrl() {
    const QString address = cleanAddress(m_proxyUrl);
    if (address.isEmpty()) {
        setProxyState(
            false, u"Enter the proxy's address: http:// or https:// and a host, without a user name in it."_s,
            true);
        return {};
    }
    // No token means the credentials cannot be encoded. With one byte for each character "é" is
    // allowed and "€" is not.
    if (!proxyToken(ProxyConfig{address, m_proxyUsername, m_proxyPassword})) {
        setProxyState(
            false, u"The user name and password can only use characters of one byte each (Latin-1)."_s, true);
        return {};
    }
    return address;
}

void SettingsViewModel::loadProxy() {
    // The callback is empty because the task reports through the object's own fields and signals.
    // The other tasks are started the same way.
    QCoro::connect(loadProxyTask(this), this, [] {});
}

// The guarded pointer is taken by value, so it lives in the coroutine and turns null if the object
// is destroyed during the wait.
QCoro::Task<void> SettingsViewModel::loadProxyTask(QPointer<SettingsViewModel> self) {
    if (!self || !self->m_settings)
        co_return;
    const QJsonObject stored = self->m_settings->proxyConfig().toObject();
    self->m_proxyUrl = stored.value(u"url"_s).toString();
    self->m_proxyUsername = stored.value(u"username"_s).toString();
    // Address and user name appear at once, while the password needs a wait. It is cleared first
    // so that an earlier one is not shown beside the newly read address.
    self->m_proxyPassword.clear();
    emit self->proxyChanged();
    // Without a stored proxy there is no password worth asking for.
    if (stored.isEmpty())
        co_return;
    const auto secret = co_await CredentialStore::read(proxySecretName);
    // Two layers are tested: the read may fail, or succeed without finding an entry. In both cases
    // the password stays empty and no message is shown.
    if (!self || !secret || !secret.value())
        co_return;
    self->setProxyPassword(*secret.value());
}

void SettingsViewModel::testProxy() {
    if (m_proxyBusy)
        return;
    const QString address = checkedProxyUrl();
    if (address.isEmpty())
        return;
    // A fallback target for when there is no session or its client has no address.
    const QString server = serverInUse().isEmpty() ? u"http://127.0.0.1:8090"_s : serverInUse();
    // Must come before the task starts, since the task clears the mark when it ends.
    setProxyState(true, {}, false);
    // The values are handed over as copies, so edits made while the test runs do not affect it.
    QCoro::connect(testProxyTask(this, address, m_proxyUsername, m_proxyPassword, server + u"/api/health"_s),
                   this, [] {});
}

QCoro::Task<void> SettingsViewModel::testProxyTask(QPointer<SettingsViewModel> self, QString url,
                                                   QString username, QString password, QString target) {
    const ProxyConfig config{url, username, password};
    // Taking the value without a check relies on checkedProxyUrl having accepted the same
    // credentials just before.
    const QString token = proxyToken(config).value();
    RequestOptions options;
    // The proxy is called like an ordinary web server, with the target in its query, so the
    // credentials go in Authorization and not in Proxy-Authorization.
    options.headers.append({"Authorization", (u"Basic "_s + token).toLatin1()});
    // The target is encoded so that its own ":", "/" or "?" cannot be read as part of the outer
    // address.
    const QString request =
        url + proxyRouteFor(target, u"/proxy/fetch"_s) + u"?url="_s + encodeUriComponent(target);
    // The limit is in milliseconds and has to agree with the 15 seconds named in the message
    // below.
    const ClientOutcome outcome = co_await sendWithClient(request, options, 15000);
    if (!self)
        co_return;
    const int status = outcome.reply.status;
    // Timeout and connection failure are tested first, because the status means something only
    // once a reply has come. After the refusals, every other status outside 200 to 299 counts as a
    // failure.
    if (outcome.timedOut)
        self->setProxyState(false, u"The proxy did not answer within 15 seconds."_s, true);
    else if (!outcome.ok)
        self->setProxyState(false, u"Cannot reach the proxy. Check its address and try again."_s, true);
    else if (status == 401 || status == 403 || status == 407)
        self->setProxyState(false, u"The proxy refused the user name or password (HTTP %1)."_s.arg(status),
                            true);
    else if (status < 200 || status > 299)
        self->setProxyState(false, u"The proxy answered HTTP %1 for %2."_s.arg(status).arg(target), true);
    else
        self->setProxyState(false, u"The proxy works: it fetched %1 (HTTP %2)."_s.arg(target).arg(status),
                            false);
}

void SettingsViewModel::saveProxy() {
    if (m_proxyBusy || !m_settings)
        return;
    const QString address = checkedProxyUrl();
    if (address.isEmpty())
        return;
    setProxyState(true, {}, false);
    // The user name is saved without surrounding spaces, but the password exactly as typed, since
    // spaces may belong to it.
    QCoro::connect(saveProxyTask(this, address, m_proxyUsername.trimmed(), m_proxyPassword), this, [] {});
}

// An empty password removes the stored one instead of writing an empty entry, so a proxy without a
// password leaves no old one behind.
QCoro::Task<void> SettingsViewModel::saveProxyTask(QPointer<SettingsViewModel> self, QString url,
                                                   QString username, QString password) {
    // The password first: without it stored, the settings entry would point at a proxy that
    // refuses every request.
    const Status secret = password.isEmpty() ? co_await CredentialStore::remove(proxySecretName)
                                             : co_await CredentialStore::write(proxySecretName, password);
    if (!self)
        co_return;
    // Covers a failed removal as well as a failed write. The settings entry has not been touched
    // at this point.
    if (!secret) {
        self->setProxyState(
            false, u"The password could not be stored, so nothing was saved. "_s + secret.error(), true);
        co_return;
    }
    if (!self->m_settings)
        co_return;
    // These two keys are the ones loadProxyTask reads back. The password is left out on purpose,
    // as it belongs in the credential store.
    const Status saved =
        self->m_settings->setProxyConfig(QJsonObject{{u"url"_s, url}, {u"username"_s, username}});
    if (!saved) {
        self->setProxyState(false, u"The setting could not be saved: "_s + saved.error(), true);
        co_return;
    }
    // Assigned directly, so that setProxyState announces the fields together with the result in
    // one signal.
    self->m_proxyUrl = url;
    self->m_proxyUsername = username;
    self->setProxyState(false, u"Saved: new streams and provider requests go through the proxy."_s, false);
}

void SettingsViewModel::removeProxy() {
    if (m_proxyBusy || !m_settings)
        return;
    setProxyState(true, {}, false);
    QCoro::connect(removeProxyTask(this), this, [] {});
}

QCoro::Task<void> SettingsViewModel::removeProxyTask(QPointer<SettingsViewModel> self) {
    // The entry goes first: the next request is direct even if the password stays behind.
    const Status removed = self->m_settings->setProxyConfig(QJsonValue(QJsonValue::Undefined));
    const Status secret = co_await CredentialStore::remove(proxySecretName);
    if (!self)
        co_return;
    // If the entry could not be removed, the fields keep their text, because the proxy is still
    // configured.
    if (!removed) {
        self->setProxyState(false, u"The setting could not be removed: "_s + removed.error(), true);
        co_return;
    }
    self->m_proxyUrl.clear();
    self->m_proxyUsername.clear();
    self->m_proxyPassword.clear();
    // A password left behind is marked as an error even though the proxy is no longer used, so the
    // user learns that it still exists.
    self->setProxyState(false,
                        secret
                            ? u"Removed: streams and provider requests go direct."_s
                            : u"Removed, but the password stays in the credential store: "_s + secret.error(),
                        !secret);
}

// The value is what setEngine receives and Settings keeps; the label is only shown. "auto" must
// stay among the values, since engine falls back to it.
QVariantList SettingsViewModel::engines() {
    return {QVariantMap{{u"value"_s, u"auto"_s}, {u"label"_s, u"Automatic"_s}},
            QVariantMap{{u"value"_s, u"native"_s}, {u"label"_s, u"Direct"_s}},
            QVariantMap{{u"value"_s, u"streamkit"_s}, {u"label"_s, u"Adaptive streaming"_s}}};
}

QString SettingsViewModel::engine() const {
    return m_settings ? m_settings->playbackEngine() : u"auto"_s;
}

// Emits nothing itself: the page hears of the change through playbackEngineChanged, connected in
// setSettings. setHardwareDecoding works the same way.
void SettingsViewModel::setEngine(const QString& engine) {
    if (m_settings)
        m_settings->setPlaybackEngine(engine);
}

bool SettingsViewModel::hardwareDecoding() const {
    // Without settings this is true, so decoding in hardware is the default shown.
    return !m_settings || m_settings->hardwareDecoding();
}

void SettingsViewModel::setHardwareDecoding(bool on) {
    if (m_settings)
        m_settings->setHardwareDecoding(on);
}

void SettingsViewModel::refreshStorage() {
    if (m_storageBusy)
        return;
    m_storageBusy = true;
    m_storageMessage.clear();
    emit storageChanged();
    // The empty id tells storageTask to measure without clearing.
    QCoro::connect(storageTask(this, QString()), this, [] {});
}

void SettingsViewModel::clearProviderCache(const QString& playlistId) {
    // An empty id is refused because storageTask would take it for a plain refresh.
    if (m_storageBusy || playlistId.isEmpty())
        return;
    m_storageBusy = true;
    m_storageMessage.clear();
    emit storageChanged();
    QCoro::connect(storageTask(this, playlistId), this, [] {});
}

void SettingsViewModel::clearImageCache() {
    if (m_storageBusy)
        return;
    m_storageBusy = true;
    m_storageMessage.clear();
    emit storageChanged();
    QCoro::connect(imageCacheTask(this), this, [] {});
}

QCoro::Task<void> SettingsViewModel::imageCacheTask(QPointer<SettingsViewModel> self) {
    // The engine's disk caches treat a vanished file as a miss, so the folder can go while they run.
    const bool removed = co_await runOn(Pool::Io, [] {
        // Runs on the I/O pool and captures nothing, so it cannot touch the object from another
        // thread. A folder that does not exist counts as cleared. removeRecursively returns false
        // if anything could not be deleted, even when other files are already gone.
        QDir dir(AppPaths::imageCacheDir());
        return !dir.exists() || dir.removeRecursively();
    });
    if (!self)
        co_return;
    self->m_storageBusy = false;
    self->m_storageMessage = removed
                                 ? u"The image cache is cleared; images are fetched again when next shown."_s
                                 : u"The image cache could not be cleared completely."_s;
    emit self->storageChanged();
}

// Serves both the refresh and the clearing of one provider; an empty id means refresh only. The
// wanted provider is cleared first, then everything is measured, and the results are published
// together at the end.
QCoro::Task<void> SettingsViewModel::storageTask(QPointer<SettingsViewModel> self, QString cleared) {
    // Looked up before the first wait, while the old rows are still there. The id itself is used
    // when no row has a name for it.
    QString name = cleared;
    for (const catalog::ProviderUsage& row : self->m_storage.rows())
        if (row.playlistId == cleared && !row.name.isEmpty())
            name = row.name;
    if (!cleared.isEmpty())
        co_await catalog::clearProviderCache(cleared);
    // Measured after the clearing, so the figures already reflect the space it freed.
    const std::optional<StorageReport> report = co_await runOn(Pool::Io, [] { return reportStorage(); });
    QList<catalog::ProviderUsage> rows = co_await catalog::getProviderUsage();
    if (!self)
        co_return;
    // Only the signed-in account's current providers; when the server cannot say, what the cache
    // holds (it holds only this account's, though maybe some since deleted).
    if (self->m_session && self->m_session->signedIn()) {
        // This is a further wait, so the pointer has to be checked once more after it.
        const auto current = co_await listProviderMetas(self->m_session->sharedClient());
        if (!self)
            co_return;
        if (current) {
            // Filtering only takes rows away: if the cache holds p1 and p2 and the server lists p1
            // and p3, just p1 is left, and p3 gets no row.
            QSet<QString> ids;
            for (const ProviderMeta& p : current.value())
                ids.insert(p.id);
            rows.removeIf(
                [&ids](const catalog::ProviderUsage& row) { return !ids.contains(row.playlistId); });
        }
    }
    // The first arg call fills %1 and %2 in one pass and leaves %3 for the percentage. The last
    // percent sign is plain text, so 40 reads as "(40%)".
    self->m_storageText =
        report
            ? u"%1 used of %2 (%3%)"_s.arg(formatStorageSize(report->usage), formatStorageSize(report->quota))
                  .arg(report->percent)
            : u"The space used cannot be measured here."_s;
    self->m_storage.setRows(std::move(rows));
    self->m_storageMessage =
        cleared.isEmpty()
            ? QString()
            : u"The cached catalogue of %1 is cleared; its next load fetches it again."_s.arg(name);
    // Cleared before the signal, so the page sees the new figures and the end of the job at the
    // same time.
    self->m_storageBusy = false;
    emit self->storageChanged();
}

} // namespace kelora
