/*
 * Keeps JSON objects by text id in one SQLite table. Each operation opens its own connection,
 * creates the table if the database's version is still 0, and runs its statements inside a single
 * transaction. Database errors come back as failed results instead of exceptions.
 */
#include "json_table.h"

#include "db.h"

#include <QJsonDocument>
#include <memory>

using namespace Qt::StringLiterals;

namespace kelora::catalog {

namespace {
// Opens the database, creating the table in the upgrade step when it is missing.
std::unique_ptr<db::Connection> open(const QString& path, const QString& table, const QString& openFailed) {
    std::unique_ptr<db::Connection> c;
    // Covers the opening alone: `openFailed` stands in when that error has no message, while later
    // failures fall back to `requestFailed` in transaction().
    try {
        c = std::make_unique<db::Connection>(path, db::Connection::Open::CreateIfMissing);
    } catch (const db::Error& e) {
        throw db::Error{e.message.isEmpty() ? openFailed : e.message};
    }
    if (c->userVersion() < 1) {
        // Two connections may both see version 0; the second waits for the lock, and IF NOT EXISTS
        // then makes its turn harmless.
        c->exec("BEGIN IMMEDIATE");
        c->exec(
            u"CREATE TABLE IF NOT EXISTS %1 (id TEXT PRIMARY KEY NOT NULL, record TEXT NOT NULL)"_s.arg(table)
                .toUtf8()
                .constData());
        c->exec("PRAGMA user_version = 1");
        c->exec("COMMIT");
    }
    return c;
}

template <typename T, typename F>
Result<T> transaction(const QString& path, const QString& table, const JsonTable::Texts& texts, F body) {
    try {
        const auto c = open(path, table, texts.openFailed);
        // Takes the write lock at once, for all() as well, so a body never has to upgrade from
        // reading to writing midway.
        c->exec("BEGIN IMMEDIATE");
        try {
            T value = body(*c);
            c->exec("COMMIT");
            return Result<T>::ok(std::move(value));
        } catch (...) {
            // A failing rollback is swallowed so that the rethrow below passes on the body's
            // original error.
            try {
                c->exec("ROLLBACK");
            } catch (...) {
            }
            throw;
        }
    } catch (const db::Error& e) {
        return Result<T>::fail(e.message.isEmpty() ? texts.requestFailed : e.message);
    }
}
} // namespace

JsonTable::JsonTable(QString path, QString table, Texts texts)
    : m_path(std::move(path)), m_table(std::move(table)), m_texts(std::move(texts)) {}

Status JsonTable::put(const QString& id, const QJsonObject& record) const {
    return transaction<Done>(m_path, m_table, m_texts, [&](db::Connection& c) {
        db::Statement s(
            c, u"INSERT OR REPLACE INTO %1 (id, record) VALUES (?1, ?2)"_s.arg(m_table).toUtf8().constData());
        s.bind(1, id).bind(2, QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
        s.run();
        return Done{};
    });
}

// Rows come in no fixed order and without their ids. A text that does not parse as an object
// yields an empty object, not a failure.
Result<QList<QJsonObject>> JsonTable::all() const {
    return transaction<QList<QJsonObject>>(m_path, m_table, m_texts, [&](db::Connection& c) {
        QList<QJsonObject> out;
        db::Statement s(c, u"SELECT record FROM %1"_s.arg(m_table).toUtf8().constData());
        while (s.next())
            out << QJsonDocument::fromJson(s.text(0).toUtf8()).object();
        return out;
    });
}

// Removing an id that is not stored succeeds too.
Status JsonTable::remove(const QString& id) const {
    return transaction<Done>(m_path, m_table, m_texts, [&](db::Connection& c) {
        db::Statement s(c, u"DELETE FROM %1 WHERE id = ?1"_s.arg(m_table).toUtf8().constData());
        s.bind(1, id);
        s.run();
        return Done{};
    });
}

} // namespace kelora::catalog
