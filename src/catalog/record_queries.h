#pragma once

#include "db.h"
#include "mapped_section.h"
#include "provider_data.h"
#include "stream_index.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// Reads and writes of single catalogue records, for worker threads. Every function runs inside the
// caller's connection and throws db::Error on failure.
namespace kelora::catalog::store {

void putCatalogFile(db::Connection& c, const QString& playlistId, ContentType type, const CatalogFile& file);
// The same from a mapped section, whose list is already the stored text.
void putCatalogFile(db::Connection& c, const QString& playlistId, ContentType type, const QString& version,
                    const QString& fetchedAt, const MappedSection& section);
// The same inside the caller's write transaction.
void writeCatalogFile(db::Connection& c, const QString& playlistId, ContentType type, const QString& version,
                      const QString& fetchedAt, const MappedSection& section);
std::optional<CatalogFile> getCatalogFile(db::Connection& c, const QString& playlistId, ContentType type);
std::optional<QString> getCatalogVersion(db::Connection& c, const QString& playlistId, ContentType type);
// Single columns of the whole-catalogue record, without parsing the rest. The streams are those of
// one category when `categoryId` selects one (see hasCategory).
std::optional<QJsonArray> getFileStreams(db::Connection& c, const QString& playlistId, ContentType type,
                                         const QJsonValue& categoryId);
std::optional<QJsonArray> getFileCategories(db::Connection& c, const QString& playlistId, ContentType type);

void putCategories(db::Connection& c, const QString& playlistId, ContentType type,
                   const QJsonArray& categories);
std::optional<QJsonArray> getCategories(db::Connection& c, const QString& playlistId, ContentType type);

// Meta records as stored, that is without passwords.
void putMeta(db::Connection& c, const QJsonObject& record);
// Sets one type's count in a stored meta record; nothing without one.
void putMetaCount(db::Connection& c, const QString& id, ContentType type, qint64 count);
std::optional<QJsonObject> getMeta(db::Connection& c, const QString& id);
QList<QJsonObject> getAllMetas(db::Connection& c);

void putGuide(db::Connection& c, const QString& playlistId, const QString& fetchedAt,
              const QJsonArray& programs);
std::optional<QJsonArray> getGuide(db::Connection& c, const QString& playlistId);

// The count written with the pair's index.
std::optional<qint64> getCount(db::Connection& c, const QString& playlistId, ContentType type);

// Walks the title index (of one category when `categoryId` is a valid id) past `offset` rows and
// collects up to `limit`; `total` stays unset.
StreamPage readIndexPage(db::Connection& c, const QString& playlistId, ContentType type,
                         const QJsonValue& categoryId, qint64 offset, qint64 limit);

// A page from the whole-catalogue items: a category in provider order, or all items by name.
StreamPage legacyPage(const QJsonArray& streams, const QJsonValue& categoryId, qint64 offset, qint64 limit);

struct PairSummary {
    QString playlistId;
    QString type;                // as stored
    std::optional<qint64> count; // the "counts" record
    qint64 indexed = 0;          // rows in the title index
    std::optional<QString> version;
};
// Every provider and type that has a count, index rows or a whole-catalogue record.
QList<PairSummary> summarise(db::Connection& c);

// Every provider with a cached record: its name and the bytes of text its catalogue, categories,
// index rows and guide take, largest first.
QList<ProviderUsage> providerUsage(db::Connection& c);
// Removes a provider's catalogue, categories, index, counts and guide. Its meta record stays, so
// the provider keeps its place and the next load fetches everything again.
void clearProvider(db::Connection& c, const QString& playlistId);
// clearProvider, and the provider's record too.
void forgetProvider(db::Connection& c, const QString& playlistId);

} // namespace kelora::catalog::store
