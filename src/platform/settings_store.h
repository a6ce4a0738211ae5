#pragma once

#include <QHash>
#include <QJsonValue>
#include <QMutex>
#include <QString>
#include <optional>

class QSettings;

namespace kelora {

// The local settings store: string keys to JSON text, one INI file (AppPaths::settingsFile).
// Safe to use from any thread. Settings (settings.h) names the keys.
class SettingsStore {
public:
    // An empty file name keeps the values in memory only, for callers that must not touch a file
    // thousands of times a second (the fuzz targets).
    explicit SettingsStore(const QString& file);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    std::optional<QString> get(const QString& key) const;
    // Empty text when the value reached the file, else what went wrong.
    QString set(const QString& key, const QString& jsonText);
    void remove(const QString& key);

    // Convenience: parse/serialise the JSON text. A value that is not valid JSON reads as nullopt.
    std::optional<QJsonValue> getJson(const QString& key) const;
    QString setJson(const QString& key, const QJsonValue& value);

private:
    mutable QMutex m_mutex;
    QSettings* m_settings = nullptr;
    QHash<QString, QString> m_memory;
};

} // namespace kelora
