#include "settings.h"

#include "app_paths.h"

using namespace Qt::StringLiterals;

namespace kelora {

Settings::Settings(const QString& dataDir, QObject* parent)
    : QObject(parent), m_store(AppPaths::settingsFile(dataDir)) {}

Settings::Settings(InMemory, QObject* parent) : QObject(parent), m_store(QString()) {}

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

QString Settings::playbackEngine() const {
    // Plain text as well as a JSON string: the entry predates this property.
    QString value = m_store.get(QLatin1String(playbackEngineKey)).value_or(QString()).trimmed();
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        value = value.mid(1, value.size() - 2);
    if (value == QLatin1String("native") || value == QLatin1String("streamkit"))
        return value;
    return u"auto"_s;
}

QString Settings::setPlaybackEngine(const QString& engine) {
    const bool known = engine == QLatin1String("native") || engine == QLatin1String("streamkit");
    return change(playbackEngineKey, known ? engine : u"auto"_s, &Settings::playbackEngineChanged);
}

bool Settings::hardwareDecoding() const {
    return m_store.getJson(QLatin1String(hardwareDecodingKey)).value_or(QJsonValue(true)).toBool(true);
}

QString Settings::setHardwareDecoding(bool on) {
    return change(hardwareDecodingKey, on, &Settings::hardwareDecodingChanged);
}

} // namespace kelora
