/*
 * Stores programme guide rows in SQLite as numbered sets and reads time windows back from them. A
 * writer queues batches for its own thread, which inserts them under a set still marked
 * incomplete; commit() joins that thread, then marks the set complete and drops lower-numbered
 * ones in one transaction. Readers look up the highest complete set first and query only its rows,
 * so a set being filled stays invisible to them. A writer destroyed without a successful commit
 * deletes what it inserted.
 */
#include "guide_days.h"

#include "platform/diagnostics.h"
#include "schema.h"

#include <QDateTime>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <sqlite3.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace kelora::catalog {

using db::Connection;
using db::Statement;
using db::Transaction;

namespace {
// Programmes that begin more than this before a window are not looked for.
constexpr qint64 longestProgramme = 24 * 3600;

void logFailure(const QString& what, const QString& error) {
    diag::error(u"epg"_s, what + u": "_s + error);
}

// An aggregate without GROUP BY yields a row even when nothing matches, with NULL in it, so the
// null check is what detects a playlist without a complete set. That case returns -1.
qint64 currentSet(Connection& c, const QString& playlistId) {
    Statement s(c, "SELECT max(set_id) FROM guide_sets WHERE playlist_id=?1 AND complete=1");
    s.bind(1, playlistId);
    return s.next() && !s.isNull(0) ? s.integer(0) : -1;
}
} // namespace

namespace store {

// Safe to repeat on each connection because of IF NOT EXISTS. The primary key is also the storage
// order (WITHOUT ROWID), so one channel's programmes in a set lie together by start, which is the
// range readGuideDays scans.
void ensureGuideDays(Connection& c) {
    c.exec(R"sql(
CREATE TABLE IF NOT EXISTS guide_sets(
  set_id INTEGER PRIMARY KEY, playlist_id TEXT NOT NULL, complete INTEGER NOT NULL DEFAULT 0,
  fetched_at TEXT);
CREATE TABLE IF NOT EXISTS guide_programmes(
  set_id INTEGER NOT NULL, channel_id TEXT NOT NULL, start INTEGER NOT NULL, seq INTEGER NOT NULL,
  stop INTEGER NOT NULL, title TEXT NOT NULL, description TEXT, icon TEXT,
  PRIMARY KEY(set_id, channel_id, start, seq)) WITHOUT ROWID;
)sql");
}

namespace {
// `where` is spliced into the SQL and must mention ?2, since both statements bind it. Programmes
// go first: their subquery finds the sets through guide_sets, and would find none once those rows
// were deleted.
void dropSets(Connection& c, const char* where, const QString& playlistId, qint64 setId) {
    const QByteArray sets = QByteArray("SELECT set_id FROM guide_sets WHERE playlist_id=?1 ") + where;
    Statement rows(c, ("DELETE FROM guide_programmes WHERE set_id IN (" + sets + ")").constData());
    rows.bind(1, playlistId).bind(2, setId);
    rows.run();
    Statement own(c, ("DELETE FROM guide_sets WHERE set_id IN (" + sets + ")").constData());
    own.bind(1, playlistId).bind(2, setId);
    own.run();
}
} // namespace

void clearGuideDays(Connection& c, const QString& playlistId) {
    ensureGuideDays(c);
    // Matches every set of the playlist, complete or not; the condition is true for the bound 0
    // and exists to give ?2 a place in the statement.
    dropSets(c, "AND ?2 IS NOT NULL", playlistId, 0);
}

} // namespace store

// The mutex guards `queue` and `closed`. The connection, set id, sequence and failure flag belong
// to the writer thread while it runs; the caller touches them only after finish() has joined it.
struct GuideDaysWriter::State {
    QString playlistId;
    QString path;
    std::unique_ptr<Connection> c;
    qint64 setId = -1;
    // Runs on across batches, so programmes of one channel with equal start times keep separate
    // rows and their given order.
    qint64 seq = 0;
    bool failed = false;
    bool committed = false;

    // Batches go to a thread of their own, so the download's reading and the store's writing
    // overlap; a short queue bounds what waits in memory.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<QList<DayProgramme>> queue;
    bool closed = false;
    std::thread thread;

    // Runs a step; the first failure is logged and ends the writer's work.
    template <typename F> void attempt(const char* what, F&& step) {
        // After a failure the thread still takes batches off the queue and discards them here, so
        // write() does not wait forever on a full queue.
        if (failed)
            return;
        try {
            step();
        } catch (const db::Error& e) {
            failed = true;
            logFailure(u"Failed to %1 the guide days of %2"_s.arg(QLatin1String(what), playlistId),
                       e.message);
        }
    }

    // Called from the writer thread for the first batch, or from commit() when there was none. The
    // set row is inserted before the batch's transaction begins, so it stays even if that batch
    // rolls back.
    void openSet() {
        if (c)
            return;
        c = store::open(path);
        // Rows arrive in runs per channel: a small cache does. Without the file mapped, replacing
        // an old week (read whole to delete it) does not fill memory with its pages.
        c->exec("PRAGMA cache_size=-8192; PRAGMA mmap_size=0");
        store::ensureGuideDays(*c);
        Statement set(*c, "INSERT INTO guide_sets(playlist_id, complete) VALUES(?1, 0)");
        set.bind(1, playlistId).run();
        // Must be read before another insert into a rowid table on this connection changes it.
        setId = sqlite3_last_insert_rowid(c->handle());
    }

    void insert(const QList<DayProgramme>& batch) {
        attempt("write", [&] {
            openSet();
            Transaction t(*c, Transaction::Kind::Write);
            Statement insert(*c,
                             "INSERT OR REPLACE INTO guide_programmes(set_id, channel_id, start, seq, stop, "
                             "title, description, icon) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
            // The texts stay alive until the row is written: SQLite need not copy them.
            const auto text = [&insert](int column, const QString& value, QByteArray& utf8,
                                        bool nullable = true) {
                // Empty descriptions and icons become NULL; channel and title are NOT NULL columns
                // and are bound as text even when empty.
                if (value.isEmpty() && nullable) {
                    insert.bindNull(column);
                    return;
                }
                utf8 = value.toUtf8();
                insert.bindText(column, utf8, Statement::Bytes::Kept);
            };
            // One buffer per column, declared outside the lambda, because all four must stay alive
            // together until insert.run() steps the statement.
            QByteArray channel, title, description, icon;
            for (const DayProgramme& p : batch) {
                insert.bind(1, setId).bind(3, p.start).bind(4, seq++).bind(5, p.stop);
                text(2, p.channelId, channel, false);
                text(6, p.title, title, false);
                text(7, p.description, description);
                text(8, p.icon, icon);
                insert.run();
                insert.reset();
            }
            t.commit();
        });
    }

    void run() {
        for (;;) {
            QList<DayProgramme> batch;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [this] { return !queue.empty() || closed; });
                // Waking with an empty queue means `closed` is set. Batches still queued at
                // closing are therefore written before the thread ends.
                if (queue.empty())
                    return;
                batch = std::move(queue.front());
                queue.pop_front();
            }
            // Wakes a write() waiting for room. The insert follows outside the lock, so new
            // batches can be queued while SQLite works.
            changed.notify_all();
            insert(batch);
        }
    }

    // Waits until every queued batch is written.
    void finish() {
        {
            // Set under the lock so the thread cannot miss it between testing its condition and
            // going to sleep.
            std::lock_guard lock(mutex);
            closed = true;
        }
        changed.notify_all();
        // Not joinable when nothing was written or an earlier call already joined, so commit()
        // followed by the destructor is fine.
        if (thread.joinable())
            thread.join();
    }
};

GuideDaysWriter::GuideDaysWriter(QString playlistId) : d(std::make_unique<State>()) {
    d->playlistId = std::move(playlistId);
    d->path = store::databasePath();
}

GuideDaysWriter::~GuideDaysWriter() {
    d->finish();
    if (d->committed || !d->c || d->setId < 0)
        return;
    // Cleared so that attempt() runs the cleanup even when a failed write or commit is the reason
    // for it.
    d->failed = false;
    d->attempt("drop", [&] {
        Transaction t(*d->c, Transaction::Kind::Write);
        Statement rows(*d->c, "DELETE FROM guide_programmes WHERE set_id=?1");
        rows.bind(1, d->setId).run();
        Statement set(*d->c, "DELETE FROM guide_sets WHERE set_id=?1");
        set.bind(1, d->setId).run();
        t.commit();
    });
}

void GuideDaysWriter::write(QList<DayProgramme> batch) {
    {
        std::unique_lock lock(d->mutex);
        // Waits while three batches are queued; with the one being inserted, up to four are held
        // at once.
        d->changed.wait(lock, [this] { return d->queue.size() < 3; });
        d->queue.push_back(std::move(batch));
        if (!d->thread.joinable())
            d->thread = std::thread([state = d.get()] { state->run(); });
    }
    d->changed.notify_all();
}

void GuideDaysWriter::commit() {
    d->finish();
    // Skipped if a write failed, which leaves the set incomplete for the destructor to remove.
    // Completing the set and dropping old ones share a transaction, so readers see either the old
    // days or the new. Committing set 7 deletes set 5 but leaves a set 8 still being filled.
    d->attempt("keep", [&] {
        d->openSet(); // nothing was written: an empty set still replaces the old days
        Transaction t(*d->c, Transaction::Kind::Write);
        Statement set(*d->c, "UPDATE guide_sets SET complete=1, fetched_at=?2 WHERE set_id=?1");
        set.bind(1, d->setId).bind(2, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)).run();
        // Sets begun earlier (older downloads, or one that never finished) go; a later one wins.
        store::dropSets(*d->c, "AND set_id < ?2", d->playlistId, d->setId);
        t.commit();
        d->committed = true;
    });
    if (d->c)
        store::checkpointWhenDue(d->path, *d->c);
}

QCoro::Task<DayGroups> readGuideDays(QString playlistId, QStringList channelIds, qint64 from, qint64 to) {
    auto read = [](Connection& c, const QString& playlistId, const QStringList& channelIds, qint64 from,
                   qint64 to) {
        DayGroups groups;
        // A day of every channel is a wide read: through the page cache rather than a mapping of the
        // file, whose touched pages would stay counted against the program.
        c.exec("PRAGMA mmap_size=0");
        store::ensureGuideDays(c);
        // Holds one snapshot for the set lookup and all channel queries; otherwise a commit in
        // between could delete the chosen set halfway through.
        Transaction t(c, Transaction::Kind::Read);
        const qint64 set = currentSet(c, playlistId);
        if (set < 0)
            return groups;
        Statement s(c, "SELECT start, stop, title FROM guide_programmes "
                       "WHERE set_id=?1 AND channel_id=?2 AND start>=?3 AND start<?4 ORDER BY start, seq");
        for (const QString& id : channelIds) {
            if (groups.contains(id))
                continue;
            // The lower bound reaches back a day to catch programmes already running at `from`.
            // With from=100000 and to=186400, starts from 13600 to 186399 are scanned; one that
            // stops at 100000 is skipped below, one that stops at 100001 is kept.
            s.bind(1, set).bind(2, id).bind(3, from - longestProgramme).bind(4, to);
            QList<DayProgramme> group;
            while (s.next()) {
                if (s.integer(1) <= from)
                    continue;
                group.append({id, s.integer(0), s.integer(1), s.text(2), {}, {}});
            }
            // A statement must be reset before the next channel's values can be bound.
            s.reset();
            if (!group.isEmpty())
                groups.insert(id, std::move(group));
        }
        return groups;
    };
    const auto r = co_await store::onDatabase(read, playlistId, channelIds, from, to);
    // Callers get an empty result on failure, the same as for a playlist without days; only the
    // log tells them apart.
    if (!r) {
        logFailure(u"Failed to read the guide days of %1"_s.arg(playlistId), r.error());
        co_return {};
    }
    co_return r.value();
}

QCoro::Task<bool> hasGuideDays(QString playlistId) {
    auto has = [](Connection& c, const QString& playlistId) {
        store::ensureGuideDays(c);
        return currentSet(c, playlistId) >= 0;
    };
    // A database failure also counts as having no days, and is not logged here.
    const auto r = co_await store::onDatabase(has, playlistId);
    co_return r&& r.value();
}

} // namespace kelora::catalog
