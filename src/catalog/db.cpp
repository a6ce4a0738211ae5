/*
 * Wraps SQLite handles in objects that release them on destruction and turn failed calls into
 * thrown errors. A Connection opens and tunes the database; statements and transactions hold a
 * reference to it and must end before it does. Commits append to the write-ahead log, which is
 * copied back into the database by the explicit checkpoint calls, or on close once that has been
 * switched on.
 */
#include "db.h"

#include <QFileInfo>
#include <QStorageInfo>
#include <sqlite3.h>

namespace kelora::catalog::db {

namespace {
Error::Kind kindOf(int code) {
    // Extended codes keep the primary code in their low byte: 267 & 0xff is 11, SQLITE_CORRUPT.
    switch (code & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return Error::Kind::Damaged;
    case SQLITE_FULL:
        return Error::Kind::Full;
    default:
        return Error::Kind::Other;
    }
}
} // namespace

Connection::Connection(const QString& path, Open mode) {
    // Allocation statistics cost a global lock per allocation; nothing here reads them.
    static const int configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    // SQLite accepts this setting only before it initialises, hence the static ahead of the first
    // open.
    Q_UNUSED(configured);
    // NOMUTEX drops SQLite's own locking, so two threads must not use one connection at the same
    // time.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX |
                      (mode == Open::CreateIfMissing ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message =
            m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        // A failed open can still leave a handle, which needs closing, but only after its message
        // has been copied.
        sqlite3_close(m_db);
        m_db = nullptr;
        throw Error{message, kindOf(rc)};
    }
    sqlite3_extended_result_codes(m_db, 1);
    // A whole-catalogue write holds the write lock for a while; others wait for it.
    sqlite3_busy_timeout(m_db, 30000);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // Installing a hook replaces SQLite's automatic checkpoint. The hook keeps this pointer, so
    // the object must stay at its address.
    sqlite3_wal_hook(m_db, &Connection::walHook, this);
    try {
        // A negative cache_size counts KiB, so -65536 is 64 MiB; the mapping (256 MiB) and log
        // limit (64 MiB) are in bytes.
        exec("PRAGMA synchronous=NORMAL; PRAGMA mmap_size=268435456; PRAGMA cache_size=-65536;"
             " PRAGMA journal_size_limit=67108864");
    } catch (const Error&) {
        // The destructor does not run when the constructor throws, so the handle is closed here.
        sqlite3_close_v2(m_db);
        throw;
    }
}

Connection::~Connection() {
    sqlite3_close_v2(m_db);
}

int Connection::walHook(void* self, sqlite3*, const char*, int frames) {
    static_cast<Connection*>(self)->m_walFrames = frames;
    return SQLITE_OK;
}

void Connection::checkpoint() {
    userVersion(); // a fresh connection finds the log only once it has read the database
    // A passive checkpoint does not wait for readers or writers, so success can still leave frames
    // in the log.
    if (sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) != SQLITE_OK)
        fail();
}

void Connection::truncateLog() {
    // The result is ignored: if other connections keep the log busy past the timeout, it simply
    // stays.
    sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

void Connection::prepareLargeWrite(qint64 bytes) {
    truncateLog();
    const char* file = sqlite3_db_filename(m_db, "main");
    // In-memory and temporary databases have no file name, and so no disk to measure.
    if (!file || !*file)
        return;
    QStorageInfo disk(QFileInfo(QString::fromUtf8(file)).absolutePath());
    const qint64 needed = largeWriteNeeds(bytes), free = disk.bytesAvailable();
    // The need is rounded up and the free space down, so the two figures always differ: 10.5 MB
    // against 10.4 reads as 11 against 10.
    if (disk.isValid() && free >= 0 && free < needed)
        throw Error{QStringLiteral("Not enough free space for the catalogue: it needs %1 MB free, %2 MB are")
                        .arg((needed + (1 << 20) - 1) >> 20)
                        .arg(free >> 20),
                    Error::Kind::Full};
}

void Connection::checkpointOnClose() {
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
}

void Connection::fail() const {
    // Reads the connection's latest error, so it must be called before any other call on that
    // connection.
    throw Error{QString::fromUtf8(sqlite3_errmsg(m_db)), kindOf(sqlite3_extended_errcode(m_db))};
}

void Connection::exec(const char* sql) {
    char* message = nullptr;
    if (const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &message); rc != SQLITE_OK) {
        Error error{QString::fromUtf8(message ? message : sqlite3_errmsg(m_db)), kindOf(rc)};
        sqlite3_free(message);
        throw error;
    }
}

int Connection::userVersion() {
    Statement s(*this, "PRAGMA user_version");
    return s.next() ? int(s.integer(0)) : 0;
}

Statement::Statement(Connection& connection, const char* sql) : m_connection(connection) {
    // A failed prepare leaves m_stmt null, so throwing from the constructor leaks nothing.
    if (sqlite3_prepare_v2(connection.handle(), sql, -1, &m_stmt, nullptr) != SQLITE_OK)
        connection.fail();
}

Statement::~Statement() {
    sqlite3_finalize(m_stmt);
}

Statement& Statement::bind(int index, const QString& text) {
    return bindText(index, text.toUtf8());
}

namespace {
// An empty view still binds an empty value, never NULL.
const char* dataOf(QByteArrayView bytes) {
    static const char empty = 0;
    return bytes.isEmpty() ? &empty : bytes.data();
}
// With Kept, SQLite reads the caller's bytes in place, so they must outlive their binding;
// otherwise it makes its own copy.
auto destructor(Statement::Bytes kept) {
    return kept == Statement::Bytes::Kept ? SQLITE_STATIC : SQLITE_TRANSIENT;
}
} // namespace

Statement& Statement::bindBlob(int index, QByteArrayView bytes, Bytes kept) {
    if (sqlite3_bind_blob(m_stmt, index, dataOf(bytes), int(bytes.size()), destructor(kept)) != SQLITE_OK)
        m_connection.fail();
    return *this;
}

Statement& Statement::bindText(int index, QByteArrayView utf8, Bytes kept) {
    if (sqlite3_bind_text(m_stmt, index, dataOf(utf8), int(utf8.size()), destructor(kept)) != SQLITE_OK)
        m_connection.fail();
    return *this;
}

Statement& Statement::bind(int index, qint64 value) {
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
        m_connection.fail();
    return *this;
}

Statement& Statement::bindNull(int index) {
    if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK)
        m_connection.fail();
    return *this;
}

bool Statement::next() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Needs no return after it, since fail() always throws.
    m_connection.fail();
}

void Statement::run() {
    while (next()) {
    }
}

void Statement::reset() {
    // Bound values survive a reset. The returned code only repeats an error that next() has
    // already thrown.
    sqlite3_reset(m_stmt);
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

qint64 Statement::integer(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}

QString Statement::text(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    // The length is asked for after the text, because fetching the text may convert the value and
    // change its size. NULL gives an empty string.
    return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
}

QByteArrayView Statement::bytes(int column) const {
    const void* data = sqlite3_column_blob(m_stmt, column);
    // The view points into SQLite's memory and ends with the next step, reset or finalize.
    return QByteArrayView(static_cast<const char*>(data), sqlite3_column_bytes(m_stmt, column));
}

Transaction::Transaction(Connection& connection, Kind kind) : m_connection(connection) {
    // A writer takes the lock up front so that it never fails half-way on a busy database.
    connection.exec(kind == Kind::Write ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction() {
    // Calls SQLite directly, as exec() could throw out of a destructor.
    if (m_open)
        sqlite3_exec(m_connection.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
    m_connection.exec("COMMIT");
    // Cleared only after COMMIT succeeds; if that throws, the destructor still rolls back.
    m_open = false;
}

} // namespace kelora::catalog::db
