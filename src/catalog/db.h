#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

// A thin layer over the SQLite C API for the catalogue's blocking code. Failures throw db::Error,
// which the operation that opened the connection catches and turns into a value; it never leaves
// the catalogue module.
namespace kelora::catalog::db {

struct Error {
    enum class Kind {
        Other,
        Damaged, // the file or a stored text is not what was written: SQLite says so, or a parse fails
        Full,    // the disk (or the file system's quota) is full
    };
    QString message;
    Kind kind = Kind::Other;
};

class Connection {
public:
    enum class Open { CreateIfMissing, ExistingOnly };

    // WAL-capable connection with a busy timeout, so writers queue instead of failing at once.
    Connection(const QString& path, Open mode);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return m_db; }
    void exec(const char* sql);
    int userVersion();
    [[noreturn]] void fail() const;

    // Frames in the write-ahead log after this connection's last commit. Connections never
    // checkpoint on their own (not at commit, not at close): the owner decides when the log is
    // copied back, so that a big write does not pay for it before returning.
    int walFrames() const { return m_walFrames; }
    // Copies as much of the log back into the database as readers allow, without waiting.
    void checkpoint();
    // Folds the log back into the database when this connection closes as the last one.
    void checkpointOnClose();
    // Copies what the log holds back and cuts the log file to nothing, giving its space back.
    void truncateLog();
    // Before a write of about `bytes` of records: starts it with an empty log (so that a failure
    // leaves nothing in the log that needs room to be checked back in) and refuses it, as Full,
    // when the disk has less free than largeWriteNeeds(bytes).
    void prepareLargeWrite(qint64 bytes);
    static qint64 largeWriteNeeds(qint64 bytes) { return 3 * bytes + (qint64(8) << 20); }

private:
    static int walHook(void* self, sqlite3*, const char*, int frames);
    sqlite3* m_db = nullptr;
    int m_walFrames = 0;
};

class Statement {
public:
    Statement(Connection& connection, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const QString& text);
    // The bytes are copied unless `kept` promises they stay valid until the statement is stepped.
    enum class Bytes { Copied, Kept };
    Statement& bindBlob(int index, QByteArrayView bytes, Bytes kept = Bytes::Copied);
    // UTF-8 text.
    Statement& bindText(int index, QByteArrayView utf8, Bytes kept = Bytes::Copied);
    Statement& bind(int index, qint64 value);
    Statement& bindNull(int index);

    // Steps once: true while a row is available.
    bool next();
    // Steps to the end, for statements without rows.
    void run();
    // Back to the start; bindings stay.
    void reset();

    bool isNull(int column) const;
    qint64 integer(int column) const;
    QString text(int column) const;
    // Valid until the next step or reset.
    QByteArrayView bytes(int column) const;

private:
    Connection& m_connection;
    sqlite3_stmt* m_stmt = nullptr;
};

// Rolls back unless committed.
class Transaction {
public:
    enum class Kind { Read, Write };
    Transaction(Connection& connection, Kind kind);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Connection& m_connection;
    bool m_open = true;
};

} // namespace kelora::catalog::db
