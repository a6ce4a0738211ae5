#include "recording_store.h"

#include "catalog/db.h"
#include "platform/app_paths.h"
#include "platform/async.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
using catalog::db::Connection;
using catalog::db::Statement;

std::unique_ptr<Connection> open(const QString& path) {
    auto c = std::make_unique<Connection>(path, Connection::Open::CreateIfMissing);
    if (c->userVersion() < RecordingStore::databaseVersion) {
        c->exec("BEGIN IMMEDIATE");
        c->exec("CREATE TABLE IF NOT EXISTS recordings (id TEXT PRIMARY KEY NOT NULL, record TEXT NOT NULL)");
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
        return Result<T>::fail(e.message.isEmpty() ? u"Recordings store request failed"_s : e.message);
    }
}
} // namespace

RecordingStore::RecordingStore(QString path)
    : m_path(path.isEmpty() ? AppPaths::databaseFile(QString::fromLatin1(databaseName)) : std::move(path)) {}

QCoro::Task<Status> RecordingStore::put(Recording recording) {
    const QString path = m_path;
    co_return co_await runOn(Pool::Database, [path, recording] {
        return transaction<Done>(path, [&](Connection& c) {
            Statement s(c, "INSERT OR REPLACE INTO recordings (id, record) VALUES (?1, ?2)");
            s.bind(1, recording.id)
                .bind(2, QString::fromUtf8(QJsonDocument(recording.toJson()).toJson(QJsonDocument::Compact)));
            s.run();
            return Done{};
        });
    });
}

QCoro::Task<Result<QList<Recording>>> RecordingStore::all() {
    const QString path = m_path;
    co_return co_await runOn(Pool::Database, [path] {
        return transaction<QList<Recording>>(path, [](Connection& c) {
            QList<Recording> out;
            Statement s(c, "SELECT record FROM recordings");
            while (s.next())
                if (auto r = Recording::fromJson(QJsonDocument::fromJson(s.text(0).toUtf8()).object()))
                    out << *r;
            return out;
        });
    });
}

QCoro::Task<Status> RecordingStore::remove(QString id) {
    const QString path = m_path;
    co_return co_await runOn(Pool::Database, [path, id] {
        return transaction<Done>(path, [&](Connection& c) {
            Statement s(c, "DELETE FROM recordings WHERE id = ?1");
            s.bind(1, id);
            s.run();
            return Done{};
        });
    });
}

} // namespace kelora
