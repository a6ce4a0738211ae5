#include "settings.h"

#include "app_paths.h"

namespace kelora {

Settings::Settings(const QString& dataDir, QObject* parent)
    : QObject(parent), m_store(AppPaths::settingsFile(dataDir)) {}

QString Settings::text(const char* key) const {
    const auto stored = m_store.getJson(QLatin1String(key));
    return stored && stored->isString() ? stored->toString() : QString();
}

QJsonObject Settings::object(const char* key) const {
    return m_store.getJson(QLatin1String(key)).value_or(QJsonValue()).toObject();
}

// Writes and notifies unless the entry already holds the value; an undefined value removes the
// entry.
QString Settings::change(const char* key, const QJsonValue& value, void (Settings::*changed)()) {
    const QString name = QLatin1String(key);
    if (value.isUndefined() ? !m_store.get(name) : m_store.getJson(name) == value)
        return {};
    QString error;
    if (value.isUndefined())
        m_store.remove(name);
    else
        error = m_store.setJson(name, value);
    (this->*changed)(); // the notify signal
    return error;
}

QJsonValue Settings::proxyConfig() const {
    return m_store.getJson(QLatin1String(proxyConfigKey)).value_or(QJsonValue(QJsonValue::Undefined));
}

QString Settings::setProxyConfig(const QJsonValue& config) {
    return change(proxyConfigKey, config, &Settings::proxyConfigChanged);
}

QString Settings::deviceId() const {
    return text(deviceIdKey);
}

QString Settings::setDeviceId(const QString& id) {
    return change(deviceIdKey, id, &Settings::deviceIdChanged);
}

QString Settings::accountServerUrl() const {
    return text(accountServerUrlKey);
}

QString Settings::setAccountServerUrl(const QString& url) {
    return change(accountServerUrlKey, url, &Settings::accountServerUrlChanged);
}

QJsonObject Settings::shellState() const {
    return object(shellStateKey);
}

QString Settings::setShellState(const QJsonObject& state) {
    return change(shellStateKey, state, &Settings::shellStateChanged);
}

QJsonObject Settings::playbackState() const {
    return object(playbackStateKey);
}

QString Settings::setPlaybackState(const QJsonObject& state) {
    return change(playbackStateKey, state, &Settings::playbackStateChanged);
}

} // namespace kelora
