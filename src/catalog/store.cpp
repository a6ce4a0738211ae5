#include "store.h"

#include "json_text.h"
#include "platform/app_paths.h"
#include "platform/async.h"
#include "records.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QHash>
#include <QJsonDocument>
#include <QLocale>
#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <string>
#include <vector>

namespace kelora::catalog::store {

namespace {

using db::Connection;
using db::Error;
using db::Statement;
using db::Transaction;

// Each table is one record set of the catalogue. Key columns are stored so that SQLite's byte order
// is the order the catalogue promises: texts that sort (`item_key`, `title_sort`) as blobs whose
// byte order is their UTF-16 code-unit order (see jsontext::appendSortKey); `category_id` with its
// JSON type tagged in front, so that 5 and "5" stay different ids. Records are compact JSON text.
// "streams" names each provider and type by a number from "stream_pairs" (short keys keep its three
// b-trees small and quick to write); it is clustered on its key, and its indexes carry `item_key`
// after their own columns, so equal titles follow in key order.
const char* const schemaSql = R"sql(
CREATE TABLE IF NOT EXISTS files(
  playlist_id TEXT NOT NULL, type TEXT NOT NULL, version TEXT, fetched_at TEXT,
  categories TEXT NOT NULL, streams TEXT NOT NULL,
  PRIMARY KEY(playlist_id, type));
CREATE TABLE IF NOT EXISTS categories(
  playlist_id TEXT NOT NULL, type TEXT NOT NULL, categories TEXT NOT NULL,
  PRIMARY KEY(playlist_id, type));
CREATE TABLE IF NOT EXISTS meta(id TEXT NOT NULL PRIMARY KEY, record TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS epg(playlist_id TEXT NOT NULL PRIMARY KEY, fetched_at TEXT, programs TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS stream_pairs(
  pair INTEGER PRIMARY KEY, playlist_id TEXT NOT NULL, type TEXT NOT NULL,
  UNIQUE(playlist_id, type));
CREATE TABLE IF NOT EXISTS streams(
  pair INTEGER NOT NULL, item_key BLOB NOT NULL, title_sort BLOB NOT NULL,
  category_id BLOB, record TEXT NOT NULL,
  PRIMARY KEY(pair, item_key)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS by_playlist_type_title ON streams(pair, title_sort);
CREATE INDEX IF NOT EXISTS by_category_title ON streams(pair, category_id, title_sort)
  WHERE category_id IS NOT NULL;
CREATE TABLE IF NOT EXISTS counts(
  playlist_id TEXT NOT NULL, type TEXT NOT NULL, count INTEGER,
  PRIMARY KEY(playlist_id, type));
)sql";

// Only numbers and texts are valid category ids; any other value gives "" and leaves the row out
// of the category index.
std::string categoryKey(const QJsonValue& id) {
    if (id.isString())
        return "s" + id.toString().toStdString();
    if (id.isDouble())
        return "n" + textOf(id).toStdString();
    return {};
}

QByteArrayView view(const std::string& s) {
    return QByteArrayView(s.data(), qsizetype(s.size()));
}

std::string compact(const QJsonValue& v) {
    std::string out;
    jsontext::appendValue(out, v);
    return out;
}

QJsonDocument parse(QByteArrayView text) {
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), text.size()), &error);
    if (error.error != QJsonParseError::NoError)
        throw Error{QStringLiteral("stored record is not valid JSON (%1)").arg(error.errorString())};
    return doc;
}

QJsonArray parseArray(QByteArrayView text) {
    const QJsonDocument doc = parse(text);
    if (!doc.isArray())
        throw Error{QStringLiteral("stored record is not a list")};
    return doc.array();
}

QJsonObject parseObject(QByteArrayView text) {
    const QJsonDocument doc = parse(text);
    if (!doc.isObject())
        throw Error{QStringLiteral("stored record is not an object")};
    return doc.object();
}

std::optional<QJsonArray> readArrayColumn(Connection& c, const char* sql, const QString& a,
                                          const QString& b) {
    Statement s(c, sql);
    s.bind(1, a).bind(2, b);
    if (!s.next())
        return std::nullopt;
    return parseArray(s.bytes(0));
}

// At least one; at most far more than any catalogue, so that offset + limit cannot overflow.
qint64 clampLimit(qint64 limit) {
    return std::clamp<qint64>(limit, 1, qint64(1) << 40);
}

struct IndexRow {
    std::string key;
    std::string title;
    std::string category; // "" when the row has no valid category id
    std::string record;
};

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

// Slices are made on one core fewer than the machine has, since the thread that writes them takes
// one too; more threads only crowd out the UI thread without finishing sooner.
QThreadPool* slicePool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        return p;
    }();
    return pool;
}

// Keys and JSON text of a catalogue are made a slice at a time beside the caller.
std::vector<QFuture<RowSlice>> startIndexRows(const QJsonArray& streams) {
    constexpr qsizetype slice = 8192;
    std::vector<QFuture<RowSlice>> slices;
    for (qsizetype begin = 0; begin < streams.size(); begin += slice) {
        const qsizetype end = std::min(begin + slice, streams.size());
        slices.push_back(QtConcurrent::run(
            slicePool(), [streams, begin, end] { return indexSlice(streams, begin, end); }));
    }
    return slices;
}

std::vector<RowSlice> results(std::vector<QFuture<RowSlice>>& pending) {
    std::vector<RowSlice> slices;
    for (QFuture<RowSlice>& f : pending)
        slices.push_back(f.takeResult());
    return slices;
}

// Every row of the slices in key order, one per key (the last one given wins).
std::vector<const IndexRow*> inKeyOrder(const std::vector<RowSlice>& slices) {
    std::vector<const IndexRow*> rows;
    for (const RowSlice& slice : slices)
        for (const IndexRow& row : slice)
            rows.push_back(&row);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const IndexRow* a, const IndexRow* b) { return a->key < b->key; });
    keepLastOfEachKey(rows, [](const IndexRow* r) -> const std::string& { return r->key; });
    return rows;
}

// The number "streams" knows a provider and type by; none before its first index.
std::optional<qint64> findPair(Connection& c, const QString& playlistId, const QString& type) {
    Statement s(c, "SELECT pair FROM stream_pairs WHERE playlist_id=?1 AND type=?2");
    s.bind(1, playlistId).bind(2, type);
    return s.next() ? std::optional<qint64>(s.integer(0)) : std::nullopt;
}

qint64 pairFor(Connection& c, const QString& playlistId, const QString& type) {
    Statement s(c, "INSERT OR IGNORE INTO stream_pairs(playlist_id, type) VALUES(?1, ?2)");
    s.bind(1, playlistId).bind(2, type);
    s.run();
    return *findPair(c, playlistId, type);
}

void bindRow(Statement& s, const IndexRow& row) {
    constexpr auto kept = Statement::Bytes::Kept;
    s.bindBlob(2, view(row.key), kept).bindBlob(3, view(row.title), kept);
    if (row.category.empty())
        s.bindNull(4);
    else
        s.bindBlob(4, view(row.category), kept);
    s.bindText(5, view(row.record), kept);
}

bool hasRows(Connection& c, const QString& playlistId, const QString& type) {
    Statement s(c, "SELECT 1 FROM streams"
                   " WHERE pair=(SELECT pair FROM stream_pairs WHERE playlist_id=?1 AND type=?2) LIMIT 1");
    s.bind(1, playlistId).bind(2, type);
    return s.next();
}

void putCount(Connection& c, const QString& playlistId, const QString& type, qint64 count) {
    Statement counts(c, "INSERT OR REPLACE INTO counts(playlist_id, type, count) VALUES(?1, ?2, ?3)");
    counts.bind(1, playlistId).bind(2, type).bind(3, count);
    counts.run();
}

// Writes the first index of a pair inside the caller's write transaction, slice by slice as the
// slices become ready; a later slice's row replaces an earlier one with the same key.
void appendIndexRows(Connection& c, const QString& playlistId, const QString& type,
                     std::vector<QFuture<RowSlice>>& pending) {
    Statement insert(c, "INSERT OR REPLACE INTO streams(pair, item_key, title_sort, category_id, record)"
                        " VALUES(?1, ?2, ?3, ?4, ?5)");
    insert.bind(1, pairFor(c, playlistId, type));
    for (QFuture<RowSlice>& f : pending) {
        const RowSlice rows = f.takeResult();
        for (const IndexRow& row : rows) {
            bindRow(insert, row);
            insert.run();
            insert.reset();
        }
    }
}

// Brings the pair's rows to `rows` inside the caller's write transaction. Rows that are already
// stored unchanged are left alone, so rewriting an unchanged catalogue writes next to nothing.
void putIndexRows(Connection& c, const QString& playlistId, const QString& type,
                  const std::vector<const IndexRow*>& rows) {
    const qint64 pair = pairFor(c, playlistId, type);
    std::vector<std::string> removed;
    std::vector<const IndexRow*> retitled, rewritten, added; // rewritten: the record alone changed
    {
        // Both sides are in key order: one merge pass decides what each row needs.
        Statement old(c, "SELECT item_key, title_sort, category_id, record FROM streams WHERE pair=?1"
                         " ORDER BY item_key");
        old.bind(1, pair);
        auto next = rows.begin();
        while (old.next()) {
            const QByteArrayView key = old.bytes(0);
            while (next != rows.end() && view((*next)->key) < key)
                added.push_back(*next++);
            if (next != rows.end() && key == view((*next)->key)) {
                const IndexRow& row = **next++;
                if (old.bytes(1) != view(row.title) || old.bytes(2) != view(row.category))
                    retitled.push_back(&row);
                else if (old.bytes(3) != view(row.record))
                    rewritten.push_back(&row);
            } else {
                removed.emplace_back(key.data(), size_t(key.size()));
            }
        }
        added.insert(added.end(), next, rows.end());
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
        for (const IndexRow* row : retitled) {
            bindRow(update, *row);
            update.run();
            update.reset();
        }
    }
    if (!rewritten.empty()) {
        // Leaves both indexes alone.
        Statement update(c, "UPDATE streams SET record=?3 WHERE pair=?1 AND item_key=?2");
        update.bind(1, pair);
        for (const IndexRow* row : rewritten) {
            update.bindBlob(2, view(row->key), Statement::Bytes::Kept);
            update.bindText(3, view(row->record), Statement::Bytes::Kept);
            update.run();
            update.reset();
        }
    }
    if (!added.empty()) {
        Statement insert(c, "INSERT INTO streams(pair, item_key, title_sort, category_id, record)"
                            " VALUES(?1, ?2, ?3, ?4, ?5)");
        insert.bind(1, pair);
        for (const IndexRow* row : added) {
            bindRow(insert, *row);
            insert.run();
            insert.reset();
        }
    }
}

// One idle connection per database file stays open for the life of the program. Without it each
// operation's connection would often be the only one, and SQLite rebuilds the index of the
// write-ahead log, reading all of it, whenever a first connection opens. At exit it folds the log
// back into the database.
void keepOpen(const QString& path) {
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<Connection>> keepers;
    QMutexLocker lock(&mutex);
    if (keepers.contains(path))
        return;
    try {
        auto keeper = std::make_shared<Connection>(path, Connection::Open::ExistingOnly);
        keeper->userVersion(); // maps the log's index
        keeper->checkpointOnClose();
        keepers.insert(path, std::move(keeper));
    } catch (const Error&) {
        // Only slower without it.
    }
}

} // namespace

QString databasePath(const QString& name) {
    return AppPaths::databaseFile(name);
}

std::unique_ptr<Connection> open(const QString& path) {
    auto c = std::make_unique<Connection>(path, Connection::Open::CreateIfMissing);
    const int version = c->userVersion();
    if (version > databaseVersion)
        throw Error{QStringLiteral("database version %1 is newer than %2").arg(version).arg(databaseVersion)};
    if (version < databaseVersion) {
        // Large pages keep the title index shallow; this only takes effect on a new, empty file.
        c->exec("PRAGMA page_size=16384");
        c->exec("PRAGMA journal_mode=WAL");
        Transaction t(*c, Transaction::Kind::Write);
        if (c->userVersion() < databaseVersion) { // another connection may have upgraded meanwhile
            c->exec(schemaSql);
            c->exec(QByteArray("PRAGMA user_version=" + QByteArray::number(databaseVersion)).constData());
        }
        t.commit();
    }
    keepOpen(path);
    return c;
}

std::unique_ptr<Connection> openExisting(const QString& path, int version) {
    auto c = std::make_unique<Connection>(path, Connection::Open::ExistingOnly);
    const int found = c->userVersion();
    if (found != version)
        throw Error{QStringLiteral("database is at version %1, not %2").arg(found).arg(version)};
    keepOpen(path);
    return c;
}

void checkpointWhenDue(const QString& path, const Connection& c) {
    if (c.walFrames() < 1000)
        return;
    (void)QtConcurrent::run(ioPool(), [path] {
        try {
            Connection(path, Connection::Open::ExistingOnly).checkpoint();
        } catch (const Error&) {
            // The next write schedules another.
        }
    });
}

void putCatalogFile(Connection& c, const QString& playlistId, const QString& type, const CatalogFile& file) {
    const std::string categories = compact(file.categories);
    const std::string streams = compact(file.streams);
    Transaction t(c, Transaction::Kind::Write);
    Statement s(c, "INSERT OR REPLACE INTO files(playlist_id, type, version, fetched_at, categories, streams)"
                   " VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    s.bind(1, playlistId).bind(2, type).bind(3, file.version).bind(4, file.fetched_at);
    s.bindText(5, view(categories)).bindText(6, view(streams));
    s.run();
    t.commit();
}

std::optional<CatalogFile> getCatalogFile(Connection& c, const QString& playlistId, const QString& type) {
    Statement s(
        c, "SELECT version, fetched_at, categories, streams FROM files WHERE playlist_id=?1 AND type=?2");
    s.bind(1, playlistId).bind(2, type);
    if (!s.next())
        return std::nullopt;
    return CatalogFile{s.text(0), s.text(1), parseArray(s.bytes(2)), parseArray(s.bytes(3))};
}

std::optional<QString> getCatalogVersion(Connection& c, const QString& playlistId, const QString& type) {
    Statement s(c, "SELECT version FROM files WHERE playlist_id=?1 AND type=?2");
    s.bind(1, playlistId).bind(2, type);
    if (!s.next() || s.isNull(0))
        return std::nullopt;
    return s.text(0);
}

std::optional<QJsonArray> getFileStreams(Connection& c, const QString& playlistId, const QString& type,
                                         const QJsonValue& categoryId) {
    std::optional<QJsonArray> streams =
        readArrayColumn(c, "SELECT streams FROM files WHERE playlist_id=?1 AND type=?2", playlistId, type);
    if (!streams || !hasCategory(categoryId))
        return streams;
    QJsonArray matching;
    for (const QJsonValue& v : std::as_const(*streams))
        if (sameId(v.toObject().value(QLatin1String("category_id")), categoryId))
            matching.append(v);
    return matching;
}

std::optional<QJsonArray> getFileCategories(Connection& c, const QString& playlistId, const QString& type) {
    return readArrayColumn(c, "SELECT categories FROM files WHERE playlist_id=?1 AND type=?2", playlistId,
                           type);
}

void putCategories(Connection& c, const QString& playlistId, const QString& type,
                   const QJsonArray& categories) {
    Statement s(c, "INSERT OR REPLACE INTO categories(playlist_id, type, categories) VALUES(?1, ?2, ?3)");
    s.bind(1, playlistId).bind(2, type).bindText(3, view(compact(categories)));
    s.run();
}

std::optional<QJsonArray> getCategories(Connection& c, const QString& playlistId, const QString& type) {
    return readArrayColumn(c, "SELECT categories FROM categories WHERE playlist_id=?1 AND type=?2",
                           playlistId, type);
}

void putMeta(Connection& c, const QJsonObject& record) {
    Statement s(c, "INSERT OR REPLACE INTO meta(id, record) VALUES(?1, ?2)");
    s.bind(1, record.value(QLatin1String("id")).toString()).bindText(2, view(compact(record)));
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

qint64 writeIndex(Connection& c, const QString& playlistId, const QString& type, const QJsonArray& streams) {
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

qint64 rebuildIndex(Connection& c, const QString& playlistId, const QString& type) {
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

std::optional<qint64> getCount(Connection& c, const QString& playlistId, const QString& type) {
    Statement s(c, "SELECT count FROM counts WHERE playlist_id=?1 AND type=?2 AND typeof(count)='integer'");
    s.bind(1, playlistId).bind(2, type);
    if (!s.next())
        return std::nullopt;
    return s.integer(0);
}

StreamPage readIndexPage(Connection& c, const QString& playlistId, const QString& type,
                         const QJsonValue& categoryId, qint64 offset, qint64 limit) {
    const bool byCategory = hasCategory(categoryId);
    const std::string category = categoryKey(categoryId);
    if (byCategory && category.empty())
        return {}; // not an id any row can carry
    limit = clampLimit(limit);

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
    keys.bind(1, *pair).bind(2, limit + 1).bind(3, std::max<qint64>(0, offset));
    if (byCategory)
        keys.bindBlob(4, view(category));
    Statement record(c, "SELECT record FROM streams WHERE pair=?1 AND item_key=?2");
    record.bind(1, *pair);

    StreamPage page;
    while (keys.next()) {
        if (page.streams.size() == limit) {
            page.hasMore = true;
            break;
        }
        record.bindBlob(2, keys.bytes(0));
        if (!record.next())
            throw Error{QStringLiteral("index entry without its row")};
        page.streams.append(parseObject(record.bytes(0)));
        record.reset();
    }
    return page;
}

QList<PairSummary> summarise(Connection& c) {
    QList<PairSummary> out;
    Statement pairs(c, "SELECT playlist_id, type FROM counts UNION SELECT playlist_id, type FROM files"
                       " UNION SELECT playlist_id, type FROM stream_pairs ORDER BY 1, 2");
    Statement indexed(c, "SELECT count(*) FROM streams"
                         " WHERE pair=(SELECT pair FROM stream_pairs WHERE playlist_id=?1 AND type=?2)");
    while (pairs.next()) {
        PairSummary p{pairs.text(0), pairs.text(1), std::nullopt, 0, std::nullopt};
        p.count = getCount(c, p.playlistId, p.type);
        p.version = getCatalogVersion(c, p.playlistId, p.type);
        indexed.bind(1, p.playlistId).bind(2, p.type);
        if (indexed.next())
            p.indexed = indexed.integer(0);
        indexed.reset();
        out.append(p);
    }
    return out;
}

bool hasCategory(const QJsonValue& categoryId) {
    return !categoryId.isUndefined() && !categoryId.isNull() && categoryId != QJsonValue(QString());
}

bool sameId(const QJsonValue& a, const QJsonValue& b) {
    return !a.isUndefined() && a == b;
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
            if (counted >= offset)
                page.streams.append(v);
            ++counted;
        }
        page.total = counted + (page.hasMore ? 1 : 0);
        return page;
    }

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
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.key.compare(b.key) < 0; });
    const qint64 total = streams.size();
    offset = std::min(offset, total);
    for (qint64 i = offset; i < total && i < offset + limit; ++i)
        page.streams.append(streams.at(entries[size_t(i)].index));
    page.total = total;
    page.hasMore = offset + limit < total;
    return page;
}

} // namespace kelora::catalog::store
