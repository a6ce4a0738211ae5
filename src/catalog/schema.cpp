#include "schema.h"

#include "platform/app_paths.h"
#include "platform/diagnostics.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <atomic>

using namespace Qt::StringLiterals;

namespace kelora::catalog::store {

namespace {

using db::Connection;
using db::Error;
using db::Transaction;

// Each table is one record set of the catalogue. Key columns are stored so that SQLite's byte order
// is the order the catalogue promises: texts that sort (`item_key`, `title_sort`) as blobs whose
// byte order is their UTF-16 code-unit order (see jsontext::appendSortKey); `category_id` with its
// JSON type tagged in front (see categoryKey). Records are compact JSON text.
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

// One idle connection per database file stays open for the life of the program. Without it each
// operation's connection would often be the only one, and SQLite rebuilds the index of the
// write-ahead log, reading all of it, whenever a first connection opens. At exit it folds the log
// back into the database.
QMutex keepersMutex;
QHash<QString, std::shared_ptr<Connection>> keepers;

void keepOpen(const QString& path) {
    QMutexLocker lock(&keepersMutex);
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

// Settings aside so far per database (under keepersMutex), those not yet told, and who tells them.
QHash<QString, int> setAsides;
std::atomic<int> untold{0};
QMutex watchersMutex;
QList<QPair<QPointer<QObject>, std::function<void()>>> watchers;

void tellWatchers() {
    QMutexLocker lock(&watchersMutex);
    for (const auto& [context, handler] : std::as_const(watchers))
        if (context)
            QMetaObject::invokeMethod(
                context.data(),
                [handler] {
                    if (untold.exchange(0) > 0)
                        handler();
                },
                Qt::QueuedConnection);
}

} // namespace

int setAsideCount(const QString& path) {
    QMutexLocker lock(&keepersMutex);
    return setAsides.value(path);
}

void setAside(const QString& path, const QString& why, int openedAt) {
    const QString aside = path + u".damaged"_s;
    {
        QMutexLocker lock(&keepersMutex);
        // Operations that opened the damaged file before it went fail one after another: the file
        // in its place by then is a new one. The count moves only once the file is gone.
        if (setAsides.value(path) != openedAt)
            return;
        keepers.remove(path);
        for (const QString& suffix : {u""_s, u"-wal"_s, u"-shm"_s}) {
            QFile::remove(aside + suffix);
            if (QFile::exists(path + suffix) && !QFile::rename(path + suffix, aside + suffix))
                QFile::remove(path + suffix);
        }
        ++setAsides[path];
    }
    // Said once per damage: the next operation finds a new, empty file.
    diag::warn(u"provider-data"_s,
               u"The local catalogue was damaged (%1) and is set aside as %2; the next load of each "
               "provider fetches it again."_s.arg(why, QFileInfo(aside).fileName()));
    ++untold;
    tellWatchers();
}

void giveBackLog(const QString& path) {
    try {
        Connection(path, Connection::Open::ExistingOnly).truncateLog();
    } catch (const Error&) {
        // Nothing more can be done now; the next successful write checkpoints.
    }
}

QString databasePath(const QString& name) {
    return AppPaths::databaseFile(name);
}

std::unique_ptr<Connection> open(const QString& path) {
    auto c = std::make_unique<Connection>(path, Connection::Open::CreateIfMissing);
    const int version = c->userVersion();
    if (version > databaseVersion)
        throw Error{u"database version %1 is newer than %2"_s.arg(version).arg(databaseVersion)};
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
        throw Error{u"database is at version %1, not %2"_s.arg(found).arg(version)};
    keepOpen(path);
    return c;
}

void checkpointWhenDue(const QString& path, const Connection& c) {
    if (c.walFrames() < 1000)
        return;
    (void)startOn(Pool::Database, [path] {
        try {
            Connection(path, Connection::Open::ExistingOnly).checkpoint();
        } catch (const Error&) {
            // The next write schedules another.
        }
    });
}

} // namespace kelora::catalog::store

namespace kelora::catalog {

void watchSetAside(QObject* context, std::function<void()> handler) {
    {
        QMutexLocker lock(&store::watchersMutex);
        store::watchers.removeIf([](const auto& w) { return w.first.isNull(); });
        store::watchers.append({QPointer<QObject>(context), std::move(handler)});
    }
    if (store::untold.load() > 0)
        store::tellWatchers();
}

} // namespace kelora::catalog
