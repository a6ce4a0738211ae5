#include "download_store.h"

#include "catalog/db.h"
#include "platform/app_paths.h"
#include "platform/async.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
using catalog::db::Connection;
using catalog::db::Statement;

// Opens the database, creating the table in the upgrade step when it is missing.
std::unique_ptr<Connection> open(const QString& path) {
    std::unique_ptr<Connection> c;
    try {
        c = std::make_unique<Connection>(path, Connection::Open::CreateIfMissing);
    } catch (const catalog::db::Error& e) {
        throw catalog::db::Error{e.message.isEmpty() ? u"Failed to open downloads catalog"_s : e.message};
    }
    if (c->userVersion() < DownloadStore::databaseVersion) {
        c->exec("BEGIN IMMEDIATE");
        c->exec("CREATE TABLE IF NOT EXISTS downloads (id TEXT PRIMARY KEY NOT NULL, record TEXT NOT NULL)");
        c->exec("PRAGMA user_version = 1");
        c->exec("COMMIT");
    }
    return c;
}

template <typename T, typename F> Result<T> transaction(const QString& path, F body) {
    try {
        const auto c = open(path);
        c->exec("BEGIN IMMEDIATE");
        try {
            T value = body(*c);
            c->exec("COMMIT");
            return Result<T>::ok(std::move(value));
        } catch (...) {
            try {
                c->exec("ROLLBACK");
            } catch (...) {
            }
            throw;
        }
    } catch (const catalog::db::Error& e) {
        return Result<T>::fail(e.message.isEmpty() ? u"Downloads catalog transaction failed"_s : e.message);
    }
}
} // namespace

DownloadStore::DownloadStore(QString path)
    : m_path(path.isEmpty() ? AppPaths::databaseFile(QString::fromLatin1(databaseName)) : std::move(path)) {}

QCoro::Task<Status> DownloadStore::put(DownloadRecord record) {
    const QString path = m_path;
    co_return co_await runOn(Pool::Database, [path, record] {
        return transaction<Done>(path, [&](Connection& c) {
            Statement s(c, "INSERT OR REPLACE INTO downloads (id, record) VALUES (?1, ?2)");
            s.bind(1, record.id)
                .bind(2, QString::fromUtf8(QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact)));
            s.run();
            return Done{};
        });
    });
}

QCoro::Task<Result<QList<DownloadRecord>>> DownloadStore::all() {
    const QString path = m_path;
    co_return co_await runOn(Pool::Database, [path] {
        return transaction<QList<DownloadRecord>>(path, [](Connection& c) {
            QList<DownloadRecord> out;
            Statement s(c, "SELECT record FROM downloads");
            while (s.next())
                out << DownloadRecord::fromJson(QJsonDocument::fromJson(s.text(0).toUtf8()).object());
            return out;
        });
    });
}

QCoro::Task<Status> DownloadStore::remove(QString id) {
    const QString path = m_path;
    co_return co_await runOn(Pool::Database, [path, id] {
        return transaction<Done>(path, [&](Connection& c) {
            Statement s(c, "DELETE FROM downloads WHERE id = ?1");
            s.bind(1, id);
            s.run();
            return Done{};
        });
    });
}

} // namespace kelora
