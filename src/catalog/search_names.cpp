/*
 * Packs the movie and series names of a provider into one row with two blobs and answers substring
 * searches from them. One blob holds the folded names for scanning, the other the fields a result
 * shows; an item has the same position in both. A search runs on the database pool, where
 * readSearchNames takes unpacked names from the process-wide cache, else from the row, else
 * rebuilds them from the record in "files". The row's random stamp ties a cache entry to the row
 * it came from. Writers must store the "files" record first, since its triggers delete the row.
 */
#include "search_names.h"

#include "columns.h"
#include "json_text.h"
#include "platform/diagnostics.h"
#include "records.h"
#include "schema.h"

#include <QHash>
#include <QJsonDocument>
#include <QMutex>
#include <QRandomGenerator>
#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace kelora::catalog {

namespace {

using db::Connection;
using db::Error;
using db::Statement;
using db::Transaction;

// Bumped whenever folding or the packed layout changes; rows of another format are rebuilt.
constexpr qint64 packFormat = 1;

// The prepared rows go whenever their whole-catalogue record is written, replaced or removed, by
// whatever code does it, so a stale row can never be read.
const char* const schemaSql = R"sql(
CREATE TABLE IF NOT EXISTS search_names(
  playlist_id TEXT NOT NULL, type TEXT NOT NULL, stamp INTEGER NOT NULL, format INTEGER NOT NULL,
  count INTEGER NOT NULL, folded BLOB NOT NULL, fields BLOB NOT NULL,
  PRIMARY KEY(playlist_id, type));
CREATE TRIGGER IF NOT EXISTS search_names_file_insert AFTER INSERT ON files BEGIN
  DELETE FROM search_names WHERE playlist_id=NEW.playlist_id AND type=NEW.type; END;
CREATE TRIGGER IF NOT EXISTS search_names_file_update AFTER UPDATE ON files BEGIN
  DELETE FROM search_names WHERE (playlist_id=OLD.playlist_id AND type=OLD.type)
    OR (playlist_id=NEW.playlist_id AND type=NEW.type); END;
CREATE TRIGGER IF NOT EXISTS search_names_file_delete AFTER DELETE ON files BEGIN
  DELETE FROM search_names WHERE playlist_id=OLD.playlist_id AND type=OLD.type; END;
)sql";

// Counts the table and its three triggers, so a database that lacks one of them gets the whole
// script again.
bool hasSchema(Connection& c) {
    Statement s(c, "SELECT count(*) FROM sqlite_master WHERE name IN ('search_names',"
                   " 'search_names_file_insert', 'search_names_file_update', 'search_names_file_delete')");
    return s.next() && s.integer(0) == 4;
}

// Databases made before this table existed get it on first use.
void ensureSchema(Connection& c) {
    // The check is a plain read, so a search on a prepared database takes no write lock here.
    if (hasSchema(c))
        return;
    Transaction t(c, Transaction::Kind::Write);
    // Another connection may have made them since the check; IF NOT EXISTS then skips them.
    c.exec(schemaSql);
    t.commit();
}

// Names already unpacked, per database, provider and type, valid while the row keeps its stamp.
struct Cached {
    // Copied from the row; a rewritten row gets a new random stamp, so the entry stops matching.
    qint64 stamp = 0;
    std::shared_ptr<const SearchNames> names;
};
// Held for lookups and inserts in the cache, not while a row is being unpacked.
QMutex cacheMutex;
QHash<QString, Cached> cache;

// Without the zero characters, path "x" with provider "yz" and path "xy" with provider "z" would
// share a key.
QString cacheKey(const QString& path, const QString& playlistId, ContentType type) {
    return path + QChar(0) + playlistId + QChar(0) + toText(type);
}

// Writes a four-byte length in the machine's own byte order, then the bytes without a terminator:
// "ab" takes 6 bytes, an empty field 4.
void appendField(QByteArray& out, QByteArrayView bytes) {
    const quint32 n = quint32(bytes.size());
    out.append(reinterpret_cast<const char*>(&n), sizeof n);
    out.append(bytes);
}

// Checks that the length itself lies inside the bytes, not the field it announces; fromColumns
// covers that by where its walk ends. Fields start at unaligned offsets, hence memcpy.
quint32 readLength(const QByteArray& bytes, qsizetype at) {
    if (at < 0 || at + qsizetype(sizeof(quint32)) > bytes.size())
        throw Error{u"prepared search names are damaged"_s};
    quint32 n = 0;
    std::memcpy(&n, bytes.constData() + at, sizeof n);
    return n;
}

// Null and missing values fall through to the next field, so a null `stream_id` beside a
// `series_id` of 7 yields the text of 7. An empty text counts as present.
QString keyOf(const QJsonObject& stream) {
    for (const char* field : {"stream_id", "series_id", "name"}) {
        const QJsonValue v = stream.value(QLatin1String(field));
        if (!v.isUndefined() && !v.isNull())
            return textOf(v);
    }
    return {};
}

qint64 writeRow(Connection& c, const QString& playlistId, ContentType type, const SearchNames& names) {
    // The shift clears the top bit, so the stamp fits a qint64 without turning negative. Being
    // random, it needs no counter shared between connections.
    const qint64 stamp = qint64(QRandomGenerator::global()->generate64() >> 1);
    Statement s(c,
                "INSERT OR REPLACE INTO search_names(playlist_id, type, stamp, format, count, folded, fields)"
                " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    s.bind(1, playlistId)
        .bind(2, toText(type))
        .bind(3, stamp)
        .bind(4, packFormat)
        .bind(5, qint64(names.size()));
    // Both blobs are bound from buffers owned by `names`, which outlives the statement.
    s.bindBlob(6, names.names().packed(), Statement::Bytes::Kept);
    s.bindBlob(7, names.fieldsColumn(), Statement::Bytes::Kept);
    s.run();
    return stamp;
}

// Replaces the key's entry; a search still using the old names keeps them alive through its own
// shared pointer.
void remember(const QString& key, qint64 stamp, std::shared_ptr<const SearchNames> names) {
    QMutexLocker lock(&cacheMutex);
    cache.insert(key, {stamp, std::move(names)});
}

} // namespace

QString foldForSearch(QStringView text) {
    QString folded = text.toString().toLower();
    // The packed form ends each text with a 0 byte.
    folded.replace(QChar(0), QChar::ReplacementCharacter);
    return folded;
}

// Folding has replaced zero characters, so the needle holds no 0 byte, as find requires. Lead and
// continuation bytes differ in UTF-8, so a byte match covers whole characters.
QByteArray searchNeedle(QStringView query) {
    return foldForSearch(query).toUtf8();
}

void FoldedTexts::reserve(qsizetype count, qsizetype bytes) {
    m_ends.reserve(size_t(count));
    m_bytes.reserve(bytes);
}

// The end is noted before the 0 byte is added: "ab" then "c" fills five bytes and gives the ends 2
// and 4.
void FoldedTexts::append(QStringView text) {
    m_bytes.append(foldForSearch(text).toUtf8());
    m_ends.push_back(quint32(m_bytes.size()));
    m_bytes.append('\0');
}

// Scans the packed bytes once, moving `text` forward to the one a hit falls in. For "ab", "cab"
// and "d" the ends are 2, 6 and 8: the needle "ab" hits at 0, in text 0, then at 4, which is past
// end 2 and so in text 1. The result is 0, 1.
std::vector<quint32> FoldedTexts::find(QByteArrayView needle) const {
    std::vector<quint32> out;
    // An empty needle would match even at the end of the bytes, where the walk below has no entry
    // of m_ends left.
    if (needle.isEmpty())
        return out;
    const QByteArrayView all(m_bytes);
    size_t text = 0;
    qsizetype from = 0;
    // The needle holds no 0 byte, so a hit never spans two texts.
    for (qsizetype hit = all.indexOf(needle, from); hit >= 0; hit = all.indexOf(needle, from)) {
        // Stops within m_ends, because a hit lies before the last text's 0 byte.
        while (m_ends[text] < quint32(hit))
            ++text;
        out.push_back(quint32(text));
        // Goes on after this text's 0 byte, so a text with several hits is listed once.
        from = qsizetype(m_ends[text]) + 1;
    }
    return out;
}

// Recovers the ends by looking for the 0 bytes. A last text without one, or a number of texts
// other than `count`, is reported as damage.
FoldedTexts FoldedTexts::fromPacked(QByteArray packed, qsizetype count) {
    FoldedTexts out;
    out.m_ends.reserve(size_t(count));
    const char* data = packed.constData();
    for (qsizetype at = 0; at < packed.size();) {
        const void* zero = std::memchr(data + at, 0, size_t(packed.size() - at));
        if (!zero)
            throw Error{u"prepared search names are damaged"_s};
        const qsizetype end = static_cast<const char*>(zero) - data;
        out.m_ends.push_back(quint32(end));
        at = end + 1;
    }
    if (out.size() != count)
        throw Error{u"prepared search names are damaged"_s};
    // Moved after the scan, since `data` points into `packed`.
    out.m_bytes = std::move(packed);
    return out;
}

// An element that is no object is read as an empty one and still takes a place, so positions match
// the provider's list. The sizes reserved are estimates that save reallocations, not limits.
std::shared_ptr<const SearchNames> SearchNames::fromStreams(const QJsonArray& streams) {
    auto out = std::make_shared<SearchNames>();
    out->m_names.reserve(streams.size(), streams.size() * 24);
    out->m_start.reserve(size_t(streams.size()));
    out->m_fields.reserve(streams.size() * 48);
    std::string category;
    for (const QJsonValue& v : streams) {
        const QJsonObject stream = v.toObject();
        const QString name = textOf(stream.value(QLatin1String("name")));
        out->m_names.append(name);
        out->m_start.push_back(quint32(out->m_fields.size()));
        appendField(out->m_fields, name.toUtf8());
        appendField(out->m_fields, keyOf(stream).toUtf8());
        const QJsonValue id = stream.value(QLatin1String("category_id"));
        // A missing id becomes an empty field, which is not valid JSON, so categoryId can tell it
        // from a stored null.
        category = id.isUndefined() ? std::string() : store::compact(id);
        appendField(out->m_fields, store::view(category));
    }
    return out;
}

std::shared_ptr<const SearchNames> SearchNames::fromSection(const MappedSection& section) {
    auto out = std::make_shared<SearchNames>();
    const qsizetype n = section.size();
    out->m_names.reserve(n, n * 24);
    out->m_start.reserve(size_t(n));
    out->m_fields.reserve(n * 48);
    // WTF-8 writes a lone surrogate as three bytes starting with ED. Text without that byte is
    // already valid UTF-8 and is copied; the rest takes the slower conversion, including valid
    // characters from U+D000 to U+D7FF, which share the lead byte.
    const auto utf8 = [](std::string_view wtf8) {
        return wtf8.find('\xed') == std::string_view::npos ? QByteArray(wtf8.data(), qsizetype(wtf8.size()))
                                                           : jsontext::fromWtf8(wtf8).toUtf8();
    };
    for (qsizetype i = 0; i < n; ++i) {
        const std::string_view name = section.name(i);
        out->m_names.append(jsontext::fromWtf8(name));
        out->m_start.push_back(quint32(out->m_fields.size()));
        appendField(out->m_fields, utf8(name));
        appendField(out->m_fields, utf8(section.searchKey(i)));
        const std::string_view category = section.categoryJson(i);
        appendField(out->m_fields, QByteArrayView(category.data(), qsizetype(category.size())));
    }
    return out;
}

// Finds where the items start by stepping over three fields for each. Name "ab", key "7" and
// category 5 take 4+2, 4+1 and 4+1 bytes, so the next item starts at 16.
std::shared_ptr<const SearchNames> SearchNames::fromColumns(QByteArray folded, QByteArray fields,
                                                            qsizetype count) {
    auto out = std::make_shared<SearchNames>();
    out->m_names = FoldedTexts::fromPacked(std::move(folded), count);
    out->m_start.reserve(size_t(count));
    qsizetype at = 0;
    for (qsizetype i = 0; i < count; ++i) {
        out->m_start.push_back(quint32(at));
        for (int f = 0; f < 3; ++f)
            at += qsizetype(sizeof(quint32)) + readLength(fields, at);
    }
    // Ending exactly at the last byte shows that the lengths fit, which lets field() return views
    // without checking their ends.
    if (at != fields.size())
        throw Error{u"prepared search names are damaged"_s};
    out->m_fields = std::move(fields);
    return out;
}

// `which` is 0 for the name, 1 for the key and 2 for the category; the fields before it are
// skipped by their lengths. The view points into m_fields, so it must not outlive this object, and
// `i` must be below size().
QByteArrayView SearchNames::field(qsizetype i, int which) const {
    qsizetype at = m_start[size_t(i)];
    for (int f = 0; f < which; ++f)
        at += qsizetype(sizeof(quint32)) + readLength(m_fields, at);
    const quint32 n = readLength(m_fields, at);
    return QByteArrayView(m_fields.constData() + at + sizeof(quint32), n);
}

QString SearchNames::name(qsizetype i) const {
    return QString::fromUtf8(field(i, 0));
}

QString SearchNames::key(qsizetype i) const {
    return QString::fromUtf8(field(i, 1));
}

QJsonValue SearchNames::categoryId(qsizetype i) const {
    const QByteArrayView json = field(i, 2);
    if (json.isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    // Wrapped, so that a bare number or text parses as a document.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + json.toByteArray() + "]");
    // Text that does not parse leaves an empty array, whose at(0) is undefined, the same as a
    // missing id.
    return doc.array().at(0);
}

namespace store {

void writeSearchNames(Connection& c, const QString& playlistId, ContentType type, const QJsonArray& streams) {
    if (type == ContentType::Live)
        return; // live channels are searched in memory
    // Run directly, because ensureSchema would begin a transaction inside the caller's.
    c.exec(schemaSql);
    const auto names = SearchNames::fromStreams(streams);
    // The names are not put in the cache here: the caller's transaction may still be rolled back.
    // The next read finds the new stamp and unpacks the row.
    writeRow(c, playlistId, type, *names);
}

void writeSearchNames(Connection& c, const QString& playlistId, ContentType type,
                      const MappedSection& section) {
    if (type == ContentType::Live)
        return;
    c.exec(schemaSql);
    writeRow(c, playlistId, type, *SearchNames::fromSection(section));
}

std::shared_ptr<const SearchNames> readSearchNames(Connection& c, const QString& path,
                                                   const QString& playlistId, ContentType type) {
    // Comes before the read transaction, since it may need a write transaction of its own and the
    // join below needs the table.
    ensureSchema(c);
    const QString key = cacheKey(path, playlistId, type);
    {
        // One snapshot covers both statements, so the stamp and the columns come from the same
        // row.
        Transaction t(c, Transaction::Kind::Read);
        Statement s(c,
                    "SELECT n.stamp, n.format FROM files f LEFT JOIN search_names n"
                    " ON n.playlist_id=f.playlist_id AND n.type=f.type WHERE f.playlist_id=?1 AND f.type=?2");
        s.bind(1, playlistId).bind(2, toText(type));
        // The left join yields a row whenever the "files" record exists, so no row means there is
        // nothing to search. A null stamp means the record has no prepared names yet.
        if (!s.next())
            return std::make_shared<SearchNames>();
        if (!s.isNull(0) && s.integer(1) == packFormat) {
            const qint64 stamp = s.integer(0);
            {
                QMutexLocker lock(&cacheMutex);
                const auto found = cache.constFind(key);
                if (found != cache.constEnd() && found->stamp == stamp)
                    return found->names;
            }
            Statement row(c,
                          "SELECT count, folded, fields FROM search_names WHERE playlist_id=?1 AND type=?2");
            row.bind(1, playlistId).bind(2, toText(type));
            if (!row.next())
                throw Error{u"prepared search names vanished"_s};
            auto names = SearchNames::fromColumns(row.bytes(1).toByteArray(), row.bytes(2).toByteArray(),
                                                  row.integer(0));
            remember(key, stamp, names);
            return names;
        }
    }
    // Missing or of another format: rebuilt from the whole-catalogue record, under the write lock
    // so that no newer record can land in between.
    Transaction t(c, Transaction::Kind::Write);
    // The first transaction has ended, so the record may have changed or gone since; what is read
    // here is what gets stored.
    const std::optional<QJsonArray> streams = readArrayColumn(
        c, "SELECT streams FROM files WHERE playlist_id=?1 AND type=?2", playlistId, toText(type));
    if (!streams)
        return std::make_shared<SearchNames>();
    auto names = SearchNames::fromStreams(*streams);
    const qint64 stamp = writeRow(c, playlistId, type, *names);
    t.commit();
    // After the commit, so that the cache does not hold a stamp whose row was rolled back.
    remember(key, stamp, names);
    return names;
}

} // namespace store

// `needle` must come from searchNeedle, since it is compared with folded bytes as it is.
QCoro::Task<Result<NameMatches>> searchNames(QString playlistId, ContentType type, QByteArray needle) {
    const auto path = store::databasePath();
    auto r = co_await runOn(Pool::Database, [path, playlistId, type, needle] {
        // Even a search may write, when it rebuilds the row; attempt then also sees to the log's
        // checkpoint and turns a database error into a failed result.
        return store::attempt(path, [&](Connection& c) {
            // The result shares ownership of the names, so its positions stay right when the cache
            // entry is replaced.
            NameMatches out{store::readSearchNames(c, path, playlistId, type), {}};
            out.items = out.names->names().find(needle);
            return out;
        });
    });
    if (!r)
        diag::error(u"provider-data"_s,
                    u"Failed to get cached %1 for %2: "_s.arg(toText(type), playlistId) + r.error());
    co_return r;
}

} // namespace kelora::catalog
