#include "settings.h"

#include "app_paths.h"

namespace kelora {

Settings::Settings(const QString& dataDir, QObject* parent)
    : QObject(parent), m_store(AppPaths::settingsFile(dataDir)) {}

QString Settings::text(const char* key) const {
    const auto stored = m_store.getJson(QLatin1String(key));
    return stored && stored->isString() ? stored->toString() : QString();
}

// An undefined value removes the entry.
void Settings::write(const char* key, const QJsonValue& value) {
    if (value.isUndefined())
        m_store.remove(QLatin1String(key));
    else
        m_store.setJson(QLatin1String(key), value);
}

QJsonValue Settings::proxyConfig() const {
    return m_store.getJson(QLatin1String(proxyConfigKey)).value_or(QJsonValue(QJsonValue::Undefined));
}

void Settings::setProxyConfig(const QJsonValue& config) {
    if (config == proxyConfig())
        return;
    write(proxyConfigKey, config);
    emit proxyConfigChanged();
}

QString Settings::deviceId() const {
    return text(deviceIdKey);
}

void Settings::setDeviceId(const QString& id) {
    if (id == deviceId() && m_store.get(QLatin1String(deviceIdKey)))
        return;
    write(deviceIdKey, id);
    emit deviceIdChanged();
}

QString Settings::accountServerUrl() const {
    return text(accountServerUrlKey);
}

void Settings::setAccountServerUrl(const QString& url) {
    if (url == accountServerUrl() && m_store.get(QLatin1String(accountServerUrlKey)))
        return;
    write(accountServerUrlKey, url);
    emit accountServerUrlChanged();
}

QJsonObject Settings::shellState() const {
    return m_store.getJson(QLatin1String(shellStateKey)).value_or(QJsonValue()).toObject();
}

void Settings::setShellState(const QJsonObject& state) {
    if (state == shellState() && m_store.get(QLatin1String(shellStateKey)))
        return;
    write(shellStateKey, state);
    emit shellStateChanged();
}

} // namespace kelora
