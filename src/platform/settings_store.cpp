/*
 * Keeps JSON text under string keys, in an INI file through QSettings or, without a file name, in
 * a hash. get, set and remove each hold the mutex for the whole operation. getJson and setJson
 * only convert and call these, so they must not lock: the mutex is not recursive.
 */
#include "settings_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace kelora {

SettingsStore::SettingsStore(const QString& file)
    : m_settings(file.isEmpty() ? nullptr : new QSettings(file, QSettings::IniFormat)) {}

// Defined here because the header only forward-declares QSettings, and delete needs the full type.
SettingsStore::~SettingsStore() {
    delete m_settings;
}

std::optional<QString> SettingsStore::get(const QString& key) const {
    QMutexLocker lock(&m_mutex);
    if (!m_settings) {
        const auto it = m_memory.constFind(key);
        return it == m_memory.cend() ? std::nullopt : std::optional<QString>(*it);
    }
    // Syncing first picks up what another process has written to the file.
    m_settings->sync();
    const QVariant v = m_settings->value(key);
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

// After a sync, under the lock.
Status SettingsStore::written() const {
    switch (m_settings->status()) {
    case QSettings::NoError:
        return okStatus();
    case QSettings::AccessError:
        return Status::fail(u"cannot write %1"_s.arg(m_settings->fileName()));
    case QSettings::FormatError:
        return Status::fail(u"%1 is not a settings file"_s.arg(m_settings->fileName()));
    }
    return okStatus();
}

Status SettingsStore::set(const QString& key, const QString& jsonText) {
    QMutexLocker lock(&m_mutex);
    if (!m_settings) {
        m_memory.insert(key, jsonText);
        return okStatus();
    }
    m_settings->setValue(key, jsonText);
    m_settings->sync();
    // The status is read under the same lock as the write, so no other thread's call comes
    // between.
    return written();
}

Status SettingsStore::remove(const QString& key) {
    QMutexLocker lock(&m_mutex);
    if (!m_settings) {
        m_memory.remove(key);
        return okStatus();
    }
    m_settings->remove(key);
    m_settings->sync();
    return written();
}

std::optional<QJsonValue> SettingsStore::getJson(const QString& key) const {
    const auto text = get(key);
    if (!text)
        return std::nullopt;
    // Wrap so that scalars (strings, numbers) parse as well as objects and arrays.
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson("[" + text->toUtf8() + "]", &err);
    // The size check rejects text that is valid only inside the brackets: 1,2 would give two
    // elements and an empty entry none.
    if (err.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

Status SettingsStore::setJson(const QString& key, const QJsonValue& value) {
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Takes the brackets off again: [true] is 6 bytes, and the 4 from index 1 are true.
    return set(key, QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2)));
}

} // namespace kelora
