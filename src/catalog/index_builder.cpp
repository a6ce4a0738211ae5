#include "index_builder.h"

#include "columns.h"
#include "json_text.h"
#include "record_queries.h"
#include "records.h"

#include "platform/async.h"

#include <QFuture>
#include <QLocale>
#include <algorithm>
#include <string>
#include <vector>

namespace kelora::catalog::store {

namespace {

using db::Connection;
using db::Statement;
using db::Transaction;

struct IndexRow {
    std::string key;
    std::string title;
    std::string category; // "" when the row has no valid category id
    std::string record;
};

// One row as it is written, wherever its bytes are kept.
struct RowView {
    QByteArrayView key;
    QByteArrayView title;
    QByteArrayView category; // empty when the row has no valid category id
    QByteArrayView record;
};

RowView viewOf(const IndexRow& row) {
    return {view(row.key), view(row.title), view(row.category), view(row.record)};
}

QByteArrayView viewOf(std::string_view s) {
    return QByteArrayView(s.data(), qsizetype(s.size()));
}

IndexRow indexRow(const QJsonValue& stream, const QLocale& locale) {
    const QJsonObject o = stream.toObject();
    IndexRow row;
    jsontext::appendSortKey(row.key, itemKey(o));
    jsontext::appendSortKey(row.title, titleSort(o, locale));
    row.category = categoryKey(o.value(QLatin1String("category_id")));
    row.record.reserve(512);
    jsontext::appendValue(row.record, stream);
    return row;
}

// Of rows with the same key, keeps the last one given; `rows` is in key order, equal keys in the
// order given.
template <typename Row, typename Key> void keepLastOfEachKey(std::vector<Row>& rows, Key key) {
    auto kept = rows.begin();
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        if (std::next(it) != rows.end() && key(*std::next(it)) == key(*it))
            continue;
        if (kept != it)
            *kept = std::move(*it);
        ++kept;
    }
    rows.erase(kept, rows.end());
}

// The rows of one slice of a catalogue in key order, one per key.
using RowSlice = std::vector<IndexRow>;

RowSlice indexSlice(const QJsonArray& streams, qsizetype begin, qsizetype end) {
    const QLocale locale;
    RowSlice rows;
    rows.reserve(size_t(end - begin));
    for (qsizetype i = begin; i < end; ++i)
        rows.push_back(indexRow(streams.at(i), locale));
    std::stable_sort(rows.begin(), rows.end(),
                     [](const IndexRow& a, const IndexRow& b) { return a.key < b.key; });
    keepLastOfEachKey(rows, [](const IndexRow& r) -> const std::string& { return r.key; });
    return rows;
}

// Keys and JSON text of a catalogue are made a slice at a time on the compute pool, beside the
// caller.
std::vector<QFuture<RowSlice>> startIndexRows(const QJsonArray& streams) {
    constexpr qsizetype slice = 8192;
    std::vector<QFuture<RowSlice>> slices;
    for (qsizetype begin = 0; begin < streams.size(); begin += slice) {
        const qsizetype end = std::min(begin + slice, streams.size());
        slices.push_back(
            startOn(Pool::Compute, [streams, begin, end] { return indexSlice(streams, begin, end); }));
    }
    return slices;
}

std::vector<RowSlice> results(std::vector<QFuture<RowSlice>>& pending) {
    std::vector<RowSlice> slices;
    for (QFuture<RowSlice>& f : pending)
        slices.push_back(f.takeResult());
    return slices;
}

// Rows in key order, one per key (the last one given wins).
void toKeyOrder(std::vector<RowView>& rows) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const RowView& a, const RowView& b) { return a.key < b.key; });
    keepLastOfEachKey(rows, [](const RowView& r) { return r.key; });
}

// Every row of the slices in key order, one per key (the last one given wins).
std::vector<RowView> inKeyOrder(const std::vector<RowSlice>& slices) {
    std::vector<RowView> rows;
    for (const RowSlice& slice : slices)
        for (const IndexRow& row : slice)
            rows.push_back(viewOf(row));
    toKeyOrder(rows);
    return rows;
}

qint64 pairFor(Connection& c, const QString& playlistId, ContentType type) {
    Statement s(c, "INSERT OR IGNORE INTO stream_pairs(playlist_id, type) VALUES(?1, ?2)");
    s.bind(1, playlistId).bind(2, toText(type));
    s.run();
    return *findPair(c, playlistId, type);
}

void bindRow(Statement& s, const RowView& row) {
    constexpr auto kept = Statement::Bytes::Kept;
    s.bindBlob(2, row.key, kept).bindBlob(3, row.title, kept);
    if (row.category.isEmpty())
        s.bindNull(4);
    else
        s.bindBlob(4, row.category, kept);
    s.bindText(5, row.record, kept);
}

bool hasRows(Connection& c, const QString& playlistId, ContentType type) {
    Statement s(c, "SELECT 1 FROM streams"
                   " WHERE pair=(SELECT pair FROM stream_pairs WHERE playlist_id=?1 AND type=?2) LIMIT 1");
    s.bind(1, playlistId).bind(2, toText(type));
    return s.next();
}

void putCount(Connection& c, const QString& playlistId, ContentType type, qint64 count) {
    Statement counts(c, "INSERT OR REPLACE INTO counts(playlist_id, type, count) VALUES(?1, ?2, ?3)");
    counts.bind(1, playlistId).bind(2, toText(type)).bind(3, count);
    counts.run();
}

// Writes the first index of a pair inside the caller's write transaction, slice by slice as the
// slices become ready; a later slice's row replaces an earlier one with the same key.
void appendIndexRows(Connection& c, const QString& playlistId, ContentType type,
                     std::vector<QFuture<RowSlice>>& pending) {
    Statement insert(c, "INSERT OR REPLACE INTO streams(pair, item_key, title_sort, category_id, record)"
                        " VALUES(?1, ?2, ?3, ?4, ?5)");
    insert.bind(1, pairFor(c, playlistId, type));
    for (QFuture<RowSlice>& f : pending) {
        const RowSlice rows = f.takeResult();
        for (const IndexRow& row : rows) {
            bindRow(insert, viewOf(row));
            insert.run();
            insert.reset();
        }
    }
}

// Brings the pair's rows to `rows` inside the caller's write transaction. Rows that are already
// stored unchanged are left alone, so rewriting an unchanged catalogue writes next to nothing.
void putIndexRows(Connection& c, const QString& playlistId, ContentType type,
                  const std::vector<RowView>& rows) {
    const qint64 pair = pairFor(c, playlistId, type);
    std::vector<std::string> removed;
    std::vector<const RowView*> retitled, rewritten, added; // rewritten: the record alone changed
    {
        // Both sides are in key order: one merge pass decides what each row needs.
        Statement old(c, "SELECT item_key, title_sort, category_id, record FROM streams WHERE pair=?1"
                         " ORDER BY item_key");
        old.bind(1, pair);
        auto next = rows.begin();
        while (old.next()) {
            const QByteArrayView key = old.bytes(0);
            while (next != rows.end() && next->key < key)
                added.push_back(&*next++);
            if (next != rows.end() && key == next->key) {
                const RowView& row = *next++;
                if (old.bytes(1) != row.title || old.bytes(2) != row.category)
                    retitled.push_back(&row);
                else if (old.bytes(3) != row.record)
                    rewritten.push_back(&row);
            } else {
                removed.emplace_back(key.data(), size_t(key.size()));
            }
        }
        for (; next != rows.end(); ++next)
            added.push_back(&*next);
    }

    if (!removed.empty() && added.size() == rows.size()) { // nothing stays
        Statement clear(c, "DELETE FROM streams WHERE pair=?1");
        clear.bind(1, pair);
        clear.run();
    } else if (!removed.empty()) {
        Statement del(c, "DELETE FROM streams WHERE pair=?1 AND item_key=?2");
        del.bind(1, pair);
        for (const std::string& key : removed) {
            del.bindBlob(2, view(key));
            del.run();
            del.reset();
        }
    }
    if (!retitled.empty()) {
        Statement update(c, "UPDATE streams SET title_sort=?3, category_id=?4, record=?5"
                            " WHERE pair=?1 AND item_key=?2");
        update.bind(1, pair);
        for (const RowView* row : retitled) {
            bindRow(update, *row);
            update.run();
            update.reset();
        }
    }
    if (!rewritten.empty()) {
        // Leaves both indexes alone.
        Statement update(c, "UPDATE streams SET record=?3 WHERE pair=?1 AND item_key=?2");
        update.bind(1, pair);
        for (const RowView* row : rewritten) {
            update.bindBlob(2, row->key, Statement::Bytes::Kept);
            update.bindText(3, row->record, Statement::Bytes::Kept);
            update.run();
            update.reset();
        }
    }
    if (!added.empty()) {
        Statement insert(c, "INSERT INTO streams(pair, item_key, title_sort, category_id, record)"
                            " VALUES(?1, ?2, ?3, ?4, ?5)");
        insert.bind(1, pair);
        for (const RowView* row : added) {
            bindRow(insert, *row);
            insert.run();
            insert.reset();
        }
    }
}

} // namespace

qint64 writeIndex(Connection& c, const QString& playlistId, ContentType type, const QJsonArray& streams) {
    std::vector<QFuture<RowSlice>> pending = startIndexRows(streams);
    // A first index is written while its later slices are still being made. A rewrite compares
    // every row with what is stored, so its rows are all made before the write lock is taken.
    bool first = !hasRows(c, playlistId, type);
    std::vector<RowSlice> slices;
    if (!first)
        slices = results(pending);
    Transaction t(c, Transaction::Kind::Write);
    if (first && hasRows(c, playlistId, type)) { // written meanwhile by another connection
        first = false;
        slices = results(pending);
    }
    if (first)
        appendIndexRows(c, playlistId, type, pending);
    else
        putIndexRows(c, playlistId, type, inKeyOrder(slices));
    putCount(c, playlistId, type, streams.size());
    t.commit();
    return streams.size();
}

namespace {

std::vector<RowView> sortedRows(const MappedSection& section) {
    std::vector<RowView> rows;
    rows.reserve(size_t(section.size()));
    for (qsizetype i = 0; i < section.size(); ++i)
        rows.push_back({viewOf(section.key(i)), viewOf(section.title(i)), viewOf(section.category(i)),
                        viewOf(section.record(i))});
    toKeyOrder(rows);
    return rows;
}

// Inside the caller's write transaction.
void writeIndexRows(Connection& c, const QString& playlistId, ContentType type,
                    const std::vector<RowView>& rows) {
    if (hasRows(c, playlistId, type)) {
        putIndexRows(c, playlistId, type, rows);
    } else {
        // A first index: rows go in key order, so the table grows at its end.
        Statement insert(c, "INSERT OR REPLACE INTO streams(pair, item_key, title_sort, category_id, record)"
                            " VALUES(?1, ?2, ?3, ?4, ?5)");
        insert.bind(1, pairFor(c, playlistId, type));
        for (const RowView& row : rows) {
            bindRow(insert, row);
            insert.run();
            insert.reset();
        }
    }
}

} // namespace

qint64 writeIndex(Connection& c, const QString& playlistId, ContentType type, const MappedSection& section) {
    const std::vector<RowView> rows = sortedRows(section);
    Transaction t(c, Transaction::Kind::Write);
    writeIndexRows(c, playlistId, type, rows);
    putCount(c, playlistId, type, section.size());
    t.commit();
    return section.size();
}

qint64 putCatalog(Connection& c, const QString& playlistId, ContentType type, const MappedSection& section,
                  const std::optional<QString>& fetchedAt) {
    const std::vector<RowView> rows = sortedRows(section);
    c.prepareLargeWrite(qint64(section.records().size()));
    Transaction t(c, Transaction::Kind::Write);
    if (fetchedAt)
        writeCatalogFile(c, playlistId, type, section.version, *fetchedAt, section);
    putCategories(c, playlistId, type, section.categories);
    writeIndexRows(c, playlistId, type, rows);
    putCount(c, playlistId, type, section.size());
    putMetaCount(c, playlistId, type, section.size());
    t.commit();
    return section.size();
}

qint64 rebuildIndex(Connection& c, const QString& playlistId, ContentType type) {
    // The whole-catalogue record is read under the write lock: a fetch that lands meanwhile writes
    // its own index after this one, never before it.
    Transaction t(c, Transaction::Kind::Write);
    const std::optional<CatalogFile> file = getCatalogFile(c, playlistId, type);
    if (!file)
        return 0;
    std::vector<QFuture<RowSlice>> pending = startIndexRows(file->streams);
    const std::vector<RowSlice> slices = results(pending);
    putIndexRows(c, playlistId, type, inKeyOrder(slices));
    putCount(c, playlistId, type, file->streams.size());
    putCategories(c, playlistId, type, file->categories);
    t.commit();
    return file->streams.size();
}

} // namespace kelora::catalog::store
