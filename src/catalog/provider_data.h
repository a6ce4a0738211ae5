#pragma once

#include "platform/kinds.h"
#include "provider_meta.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

// The local catalogue database "provider-data": per provider (`playlistId`) and content type
// ("live", "vod", "series") the categories and items last fetched, the title index of
// stream_index.h, one meta record per provider and its cached programme guide.
//
// Every operation opens the database on a worker thread (creating or upgrading it as needed), runs
// as one transaction and resumes the awaiting coroutine on its own thread. Operations never fail
// their caller: a failure writes one "[provider-data] ..." diagnostic line and the operation
// returns a neutral value (nothing, none, or an empty list).
namespace kelora::catalog {

inline constexpr const char* databaseName = "provider-data";
inline constexpr int databaseVersion = 5;

// Calls `handler` on `context`'s thread once a damaged database has been set aside (also for one set
// aside before this call). Each setting aside reaches one handler only, so it is told once.
void watchSetAside(QObject* context, std::function<void()> handler);

// The whole catalogue of one type as last fetched.
struct CatalogFile {
    QString version; // catalogVersion() of the raw catalogue
    QString fetched_at;
    QJsonArray categories; // Category records
    QJsonArray streams;    // Stream records in provider order
};

// The user's category preferences for one provider and type. Ids match a category's
// `category_id` by value and JSON type.
struct CategoryPrefs {
    QSet<QJsonValue> hiddenCategoryIds;
    QHash<QJsonValue, qint64> sortOrder; // category id to rank; smaller comes first
};

QCoro::Task<> putCatalogFile(QString playlistId, ContentType type, QString version, QString fetchedAt,
                             QJsonArray categories, QJsonArray streams);
QCoro::Task<std::optional<CatalogFile>> getCatalogFile(QString playlistId, ContentType type);
QCoro::Task<std::optional<QString>> getCatalogVersion(QString playlistId, ContentType type);

QCoro::Task<> putCategories(QString playlistId, ContentType type, QJsonArray categories);
QCoro::Task<std::optional<QJsonArray>> getCachedCategories(QString playlistId, ContentType type);
// The categories to browse: hidden ones left out; ranked ones first by rank, the rest after them,
// ties and unranked ones by name in the user's locale. Falls back to the whole-catalogue record's
// categories (and caches them) when none are stored on their own.
QCoro::Task<QJsonArray> getCategories(QString playlistId, ContentType type,
                                      std::optional<CategoryPrefs> prefs = std::nullopt);

// Stream records of the whole-catalogue record, in provider order. With a category id (anything
// but undefined, null or ""), only the records whose `category_id` has the same value and type.
QCoro::Task<QJsonArray> getStreams(QString playlistId, ContentType type,
                                   QJsonValue categoryId = QJsonValue());

// The password goes to the credential store under the provider id (null removes it); the database
// keeps the rest of the record.
QCoro::Task<> putMeta(ProviderMeta meta);
// The stored record with its password filled back from the credential store.
QCoro::Task<std::optional<ProviderMeta>> getMeta(QString playlistId);
QCoro::Task<QList<ProviderMeta>> getAllMetas();

// The space each cached provider takes; empty after a failure.
struct ProviderUsage {
    QString playlistId;
    QString name;
    qint64 bytes = 0;
};
QCoro::Task<QList<ProviderUsage>> getProviderUsage();
// Drops what is cached of a provider's catalogue and guide (not its record); the next load
// fetches them again.
QCoro::Task<> clearProviderCache(QString playlistId);

// The cache holds one account's providers at a time. The account signing in claims it: when it
// belonged to another account, everything that account left (catalogues, guides, provider records
// and their passwords) is dropped first. A cache of unknown owner (from before owners were kept)
// goes to the first account that claims it.
QCoro::Task<> claimForAccount(QString userId);

// Stores a provider's programme records unchanged, stamped with the current time.
QCoro::Task<> putGuide(QString playlistId, QJsonArray programs);
QCoro::Task<std::optional<QJsonArray>> getGuide(QString playlistId);

} // namespace kelora::catalog
