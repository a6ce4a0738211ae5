/*
 * Holds the SQL behind the catalogue cache, run on a connection the caller provides. A whole
 * catalogue is one row of JSON text in "files", written together with its search names, while the
 * title index keeps one row per item in "streams" under a number that "stream_pairs" assigns to a
 * provider and type. Listing reads either parse the big text or page through that index;
 * legacyPage builds the same kind of page from an already parsed list. Some writers open and
 * commit their own transaction, others leave that to the caller, so check which kind a function is
 * before combining calls.
 */
#include "record_queries.h"

#include "guide_days.h"

#include "columns.h"
#include "records.h"
#include "search_names.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <algorithm>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace kelora::catalog::store {

using db::Connection;
using db::Error;
using db::Statement;
using db::Transaction;

void putCatalogFile(Connection& c, const QString& playlistId, ContentType type, const CatalogFile& file) {
    // Serialised before the transaction opens, which gives prepareLargeWrite its size and keeps
    // the transaction from staying open during the slow conversion of a large catalogue.
    const std::string categories = compact(file.categories);
    const std::string streams = compact(file.streams);
    c.prepareLargeWrite(qint64(categories.size() + streams.size()));
    Transaction t(c, Transaction::Kind::Write);
    Statement s(c, "INSERT OR REPLACE INTO files(playlist_id, type, version, fetched_at, categories, streams)"
                   " VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    s.bind(1, playlistId).bind(2, toText(type)).bind(3, file.version).bind(4, file.fetched_at);
    s.bindText(5, view(categories)).bindText(6, view(streams));
    s.run();
    // Part of the same transaction as the row above, so the list and the names taken from it
    // become visible together.
    writeSearchNames(c, playlistId, type, file.streams);
    t.commit();
}

// Opens no transaction, so a caller can combine it with other writes. Outside one, SQLite would
// commit the row and the search names separately, and a failure between them would leave the two
// out of step.
void writeCatalogFile(Connection& c, const QString& playlistId, ContentType type, const QString& version,
                      const QString& fetchedAt, const MappedSection& section) {
    const std::string categories = compact(section.categories);
    const std::string_view streams = section.records();
    Statement s(c, "INSERT OR REPLACE INTO files(playlist_id, type, version, fetched_at, categories, streams)"
                   " VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    s.bind(1, playlistId).bind(2, toText(type)).bind(3, version).bind(4, fetchedAt);
    // The list is bound as the section's own bytes, with no parsing or serialising of a text that
    // can be very large. Those bytes belong to the section, which is also read again for the
    // search names below.
    s.bindText(5, view(categories))
        .bindText(6, QByteArrayView(streams.data(), qsizetype(streams.size())), Statement::Bytes::Kept);
    s.run();
    writeSearchNames(c, playlistId, type, section);
}

void putCatalogFile(Connection& c, const QString& playlistId, ContentType type, const QString& version,
                    const QString& fetchedAt, const MappedSection& section) {
    // Counts the list only; the categories are not serialised until writeCatalogFile runs.
    c.prepareLargeWrite(qint64(section.records().size()));
    Transaction t(c, Transaction::Kind::Write);
    writeCatalogFile(c, playlistId, type, version, fetchedAt, section);
    t.commit();
}

std::optional<CatalogFile> getCatalogFile(Connection& c, const QString& playlistId, ContentType type) {
    Statement s(
        c, "SELECT version, fetched_at, categories, streams FROM files WHERE playlist_id=?1 AND type=?2");
    s.bind(1, playlistId).bind(2, toText(type));
    if (!s.next())
        return std::nullopt;
    // Columns are read by position, so the SELECT list, these indexes and the field order of
    // CatalogFile have to change together.
    return CatalogFile{s.text(0), s.text(1), parseArray(s.bytes(2)), parseArray(s.bytes(3))};
}

std::optional<QString> getCatalogVersion(Connection& c, const QString& playlistId, ContentType type) {
    Statement s(c, "SELECT version FROM files WHERE playlist_id=?1 AND type=?2");
    s.bind(1, playlistId).bind(2, toText(type));
    // A NULL version is treated like a missing row, so the caller gets none instead of an empty
    // version.
    if (!s.next() || s.isNull(0))
        return std::nullopt;
    return s.text(0);
}

// The list is stored as one text, so all of it is parsed even when one category is wanted. A
// category without matches gives an empty list, which is distinct from the none that
// readArrayColumn can return.
std::optional<QJsonArray> getFileStreams(Connection& c, const QString& playlistId, ContentType type,
                                         const QJsonValue& categoryId) {
    std::optional<QJsonArray> streams = readArrayColumn(
        c, "SELECT streams FROM files WHERE playlist_id=?1 AND type=?2", playlistId, toText(type));
    if (!streams || !hasCategory(categoryId))
        return streams;
    QJsonArray matching;
    for (const QJsonValue& v : std::as_const(*streams))
        if (sameId(v.toObject().value(QLatin1String("category_id")), categoryId))
            matching.append(v);
    return matching;
}

std::optional<QJsonArray> getFileCategories(Connection& c, const QString& playlistId, ContentType type) {
    return readArrayColumn(c, "SELECT categories FROM files WHERE playlist_id=?1 AND type=?2", playlistId,
                           toText(type));
}

void putCategories(Connection& c, const QString& playlistId, ContentType type, const QJsonArray& categories) {
    Statement s(c, "INSERT OR REPLACE INTO categories(playlist_id, type, categories) VALUES(?1, ?2, ?3)");
    s.bind(1, playlistId).bind(2, toText(type)).bindText(3, view(compact(categories)));
    s.run();
}

std::optional<QJsonArray> getCategories(Connection& c, const QString& playlistId, ContentType type) {
    return readArrayColumn(c, "SELECT categories FROM categories WHERE playlist_id=?1 AND type=?2",
                           playlistId, toText(type));
}

// The row's key is taken from the record itself, so the two cannot disagree. The record is written
// as given, so the caller must already have removed the password.
void putMeta(Connection& c, const QJsonObject& record) {
    Statement s(c, "INSERT OR REPLACE INTO meta(id, record) VALUES(?1, ?2)");
    s.bind(1, record.value(QLatin1String("id")).toString()).bindText(2, view(compact(record)));
    s.run();
}

void putMetaCount(Connection& c, const QString& id, ContentType type, qint64 count) {
    Statement s(c, "UPDATE meta SET record = json_set(record, ?2, ?3) WHERE id=?1");
    // The path names the key that ProviderMeta::fromJson reads: type "live" gives "$.live_count".
    // Changing it inside the database leaves the record's other fields alone and needs no read
    // beforehand.
    s.bind(1, id).bind(2, u"$."_s + toText(type) + u"_count"_s).bind(3, count);
    s.run();
}

std::optional<QJsonObject> getMeta(Connection& c, const QString& id) {
    Statement s(c, "SELECT record FROM meta WHERE id=?1");
    s.bind(1, id);
    if (!s.next())
        return std::nullopt;
    return parseObject(s.bytes(0));
}

QList<QJsonObject> getAllMetas(Connection& c) {
    QList<QJsonObject> out;
    Statement s(c, "SELECT record FROM meta ORDER BY id");
    while (s.next())
        out.append(parseObject(s.bytes(0)));
    return out;
}

void putGuide(Connection& c, const QString& playlistId, const QString& fetchedAt,
              const QJsonArray& programs) {
    const std::string text = compact(programs);
    Statement s(c, "INSERT OR REPLACE INTO epg(playlist_id, fetched_at, programs) VALUES(?1, ?2, ?3)");
    s.bind(1, playlistId).bind(2, fetchedAt).bindText(3, view(text));
    s.run();
}

std::optional<QJsonArray> getGuide(Connection& c, const QString& playlistId) {
    Statement s(c, "SELECT programs FROM epg WHERE playlist_id=?1");
    s.bind(1, playlistId);
    if (!s.next())
        return std::nullopt;
    return parseArray(s.bytes(0));
}

std::optional<qint64> getCount(Connection& c, const QString& playlistId, ContentType type) {
    // The typeof test turns a count stored as anything but an integer into none, where reading the
    // column directly would convert it to some number.
    Statement s(c, "SELECT count FROM counts WHERE playlist_id=?1 AND type=?2 AND typeof(count)='integer'");
    s.bind(1, playlistId).bind(2, toText(type));
    if (!s.next())
        return std::nullopt;
    return s.integer(0);
}

// INDEXED BY makes SQLite reject the statement when the named index cannot be used, instead of
// quietly sorting the rows. The two index names are therefore part of what this function needs
// from the schema.
StreamPage readIndexPage(Connection& c, const QString& playlistId, ContentType type,
                         const QJsonValue& categoryId, qint64 offset, qint64 limit) {
    const bool byCategory = hasCategory(categoryId);
    const std::string category = categoryKey(categoryId);
    if (byCategory && category.empty())
        return {}; // not an id any row can carry
    limit = clampLimit(limit);

    // One read transaction covers the pair lookup, the key walk and the row reads, so all three
    // see the same state. Otherwise a writer could delete a row between the reading of its key and
    // the reading of its record.
    Transaction t(c, Transaction::Kind::Read);
    const std::optional<qint64> pair = findPair(c, playlistId, type);
    if (!pair)
        return {};
    // The walk steps over `offset` index entries without touching the rows; only the page's rows
    // are read. Titles range from "" to the one-character title U+FFFF (EF BF BF), both included.
    Statement keys(c, byCategory ? "SELECT item_key FROM streams INDEXED BY by_category_title"
                                   " WHERE pair=?1 AND category_id=?4 AND title_sort<=x'efbfbf'"
                                   " ORDER BY title_sort, item_key LIMIT ?2 OFFSET ?3"
                                 : "SELECT item_key FROM streams INDEXED BY by_playlist_type_title"
                                   " WHERE pair=?1 AND title_sort<=x'efbfbf'"
                                   " ORDER BY title_sort, item_key LIMIT ?2 OFFSET ?3");
    // Asks for one key more than the page holds. With a limit of 50, a 51st key only sets hasMore
    // and its record is never read. A negative offset counts as 0.
    keys.bind(1, *pair).bind(2, limit + 1).bind(3, std::max<qint64>(0, offset));
    if (byCategory)
        keys.bindBlob(4, view(category));
    Statement record(c, "SELECT record FROM streams WHERE pair=?1 AND item_key=?2");
    // The pair is bound once for the whole loop; only the key changes from row to row, so reset()
    // has to leave this binding in place.
    record.bind(1, *pair);

    StreamPage page;
    while (keys.next()) {
        if (page.streams.size() == limit) {
            page.hasMore = true;
            break;
        }
        record.bindBlob(2, keys.bytes(0));
        // The key came from this same table within the same transaction, so a missing row means a
        // damaged index. Throwing reports that instead of returning a page that is silently short.
        if (!record.next())
            throw Error{u"index entry without its row"_s};
        page.streams.append(parseObject(record.bytes(0)));
        record.reset();
    }
    return page;
}

// UNION drops duplicates, so a pair found in all three tables is listed once.
QList<PairSummary> summarise(Connection& c) {
    QList<PairSummary> out;
    Statement pairs(c, "SELECT playlist_id, type FROM counts UNION SELECT playlist_id, type FROM files"
                       " UNION SELECT playlist_id, type FROM stream_pairs ORDER BY 1, 2");
    // For a pair without a "stream_pairs" row the subquery is NULL, which equals nothing, so the
    // count is 0.
    Statement indexed(c, "SELECT count(*) FROM streams"
                         " WHERE pair=(SELECT pair FROM stream_pairs WHERE playlist_id=?1 AND type=?2)");
    while (pairs.next()) {
        PairSummary p{pairs.text(0), pairs.text(1), std::nullopt, 0, std::nullopt};
        // A stored type that is not recognised is still listed with its index rows, but its count
        // and version stay unset.
        if (const auto type = kinds::contentTypeFromText(p.type)) {
            p.count = getCount(c, p.playlistId, *type);
            p.version = getCatalogVersion(c, p.playlistId, *type);
        }
        indexed.bind(1, p.playlistId).bind(2, p.type);
        if (indexed.next())
            p.indexed = indexed.integer(0);
        indexed.reset();
        out.append(p);
    }
    return out;
}

QList<ProviderUsage> providerUsage(Connection& c) {
    // Summing over no rows gives NULL, and NULL plus anything is NULL, so each part needs its
    // coalesce: without it, a provider lacking a guide would lose its whole total. Equal totals
    // are ordered by name.
    Statement rows(c, R"sql(
SELECT id, json_extract(record, '$.name'), length(record)
  + coalesce((SELECT sum(length(categories) + length(streams)) FROM files WHERE playlist_id=id), 0)
  + coalesce((SELECT sum(length(categories)) FROM categories WHERE playlist_id=id), 0)
  + coalesce((SELECT sum(length(programs)) FROM epg WHERE playlist_id=id), 0)
  + coalesce((SELECT sum(length(item_key) + length(title_sort) + length(record)) FROM streams
              WHERE pair IN (SELECT pair FROM stream_pairs WHERE playlist_id=id)), 0)
FROM meta ORDER BY 3 DESC, 2)sql");
    QList<ProviderUsage> out;
    while (rows.next())
        out.append({rows.text(0), rows.text(1), rows.integer(2)});
    return out;
}

void clearProvider(Connection& c, const QString& playlistId) {
    Transaction t(c, Transaction::Kind::Write);
    // The order matters for the first two statements: index rows are found through "stream_pairs",
    // so deleting the pairs first would leave rows that nothing can match to a provider any more.
    for (const char* sql :
         {"DELETE FROM streams WHERE pair IN (SELECT pair FROM stream_pairs WHERE playlist_id=?1)",
          "DELETE FROM stream_pairs WHERE playlist_id=?1", "DELETE FROM files WHERE playlist_id=?1",
          "DELETE FROM categories WHERE playlist_id=?1", "DELETE FROM counts WHERE playlist_id=?1",
          "DELETE FROM epg WHERE playlist_id=?1"}) {
        Statement s(c, sql);
        s.bind(1, playlistId);
        s.next();
    }
    clearGuideDays(c, playlistId);
    t.commit();
}

// clearProvider commits before the second transaction begins. A failure in between leaves the
// provider's record without cached data, and calling this again finishes the job.
void forgetProvider(Connection& c, const QString& playlistId) {
    clearProvider(c, playlistId);
    Transaction t(c, Transaction::Kind::Write);
    Statement s(c, "DELETE FROM meta WHERE id=?1");
    s.bind(1, playlistId);
    s.next();
    t.commit();
}

StreamPage legacyPage(const QJsonArray& streams, const QJsonValue& categoryId, qint64 offset, qint64 limit) {
    offset = std::max<qint64>(0, offset);
    limit = clampLimit(limit);
    StreamPage page;
    if (hasCategory(categoryId)) {
        // Provider order; the walk stops at the first match that no longer fits, so the total is
        // exact only when it reached the end.
        qint64 counted = 0;
        for (const QJsonValue& v : streams) {
            if (!sameId(v.toObject().value(QLatin1String("category_id")), categoryId))
                continue;
            if (page.streams.size() >= limit) {
                page.hasMore = true;
                break;
            }
            // Matches before the offset are counted but not kept. With offset 2 and limit 2, the
            // first two matches are passed over, the third and fourth fill the page, and a fifth
            // sets hasMore.
            if (counted >= offset)
                page.streams.append(v);
            ++counted;
        }
        // The match that ended the walk was not counted, so it is added here. In the example above
        // the total is 4 + 1 = 5, whether there are five matches or seven.
        page.total = counted + (page.hasMore ? 1 : 0);
        return page;
    }

    // Each name's collation key is computed once rather than at every comparison, and sorting
    // moves small entries that point back into the list instead of the items.
    struct Entry {
        QCollatorSortKey key;
        qsizetype index;
    };
    QCollator collator;
    const QLocale locale;
    std::vector<Entry> entries;
    entries.reserve(size_t(streams.size()));
    for (qsizetype i = 0; i < streams.size(); ++i) {
        const QString name = textOf(streams.at(i).toObject().value(QLatin1String("name")));
        entries.push_back({collator.sortKey(locale.toLower(name.trimmed())), i});
    }
    // Being stable, the sort keeps items with equal names in provider order, so successive pages
    // of the same list neither repeat nor skip one.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.key.compare(b.key) < 0; });
    const qint64 total = streams.size();
    // An offset past the end becomes the total, which yields an empty page without hasMore and
    // keeps the sums below small however large the requested offset was.
    offset = std::min(offset, total);
    for (qint64 i = offset; i < total && i < offset + limit; ++i)
        page.streams.append(streams.at(entries[size_t(i)].index));
    page.total = total;
    // With 120 items, offset 50 and limit 50, the page holds positions 50 to 99, and 100 < 120
    // means there is more.
    page.hasMore = offset + limit < total;
    return page;
}

} // namespace kelora::catalog::store
