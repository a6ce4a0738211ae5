#pragma once

#include "result.h"

#include <QHash>
#include <QJsonValue>
#include <QMutex>
#include <QString>
#include <optional>

class QSettings;

namespace kelora {

// The local settings store: string keys to JSON text, one INI file (AppPaths::settingsFile).
// Safe to use from any thread. Only Settings (settings.h) uses it: that is where the keys and the
// shapes of their values are.
class SettingsStore {
public:
    // An empty file name keeps the values in memory only, for callers that must not touch a file
    // thousands of times a second (the fuzz targets).
    explicit SettingsStore(const QString& file);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    std::optional<QString> get(const QString& key) const;
    // Fails when the value did not reach the file.
    Status set(const QString& key, const QString& jsonText);
    Status remove(const QString& key);

    // Convenience: parse/serialise the JSON text. A value that is not valid JSON reads as nullopt.
    std::optional<QJsonValue> getJson(const QString& key) const;
    Status setJson(const QString& key, const QJsonValue& value);

private:
    Status written() const;

    mutable QMutex m_mutex;
    QSettings* m_settings = nullptr;
    QHash<QString, QString> m_memory;
};

} // namespace kelora
