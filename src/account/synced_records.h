#pragma once

#include "account_client.h"
#include "catalog/provider_data.h"
#include "platform/result.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

namespace kelora {

using Qt::Literals::StringLiterals::operator""_s;

struct CategoryPrefRecord {
    QString id, user, playlist, type, category_id;
    bool hidden = false;
    std::optional<qint64> sort_order;

    static CategoryPrefRecord fromJson(const QJsonObject& o);
};

// A category as the category manager writes it.
struct CategoryRow {
    QString id;
    bool hidden = false;
    qint64 sortOrder = 0;
};

// Favourites and category preferences kept on the account server, per user, provider and type.
// Writes without a signed-in user fail with "Not authenticated".
class SyncedRecords {
public:
    explicit SyncedRecords(std::shared_ptr<AccountClient> client) : m_client(std::move(client)) {}

    // The marked items' `stream_id`s; empty without a user or on failure (logged).
    QCoro::Task<QSet<QString>> loadFavorites(QString playlistId, ContentType type);
    // Unmarks every matching record (duplicates included), or marks the item when none matches. The
    // same change made meanwhile by another device counts as done.
    QCoro::Task<Status> toggleFavorite(QString playlistId, QString streamId, ContentType type, QString name,
                                       QString thumbnail);

    QCoro::Task<Result<QList<CategoryPrefRecord>>> loadCategoryPrefRecords(QString playlistId,
                                                                           ContentType type);
    // Empty preferences on failure (logged).
    QCoro::Task<catalog::CategoryPrefs> loadCategoryPrefs(QString playlistId, ContentType type);
    // The same, passing a failure on to callers that must not go on without the preferences.
    QCoro::Task<Result<catalog::CategoryPrefs>> loadCategoryPrefsChecked(QString playlistId,
                                                                         ContentType type);
    QCoro::Task<Status> saveCategoryPref(QString playlistId, ContentType type, QString categoryId,
                                         bool hidden, qint64 sortOrder);
    // One upsert per row, all at once.
    QCoro::Task<Status> saveCategoryVisibility(QString playlistId, ContentType type, QList<CategoryRow> rows,
                                               bool hidden);
    // Creates or updates only what differs, at most 5 writes at a time in list order.
    QCoro::Task<Status> saveCategoryOrder(QString playlistId, ContentType type, QList<CategoryRow> rows);

    static Status notAuthenticated() { return Status::fail(u"Not authenticated"_s); }

private:
    QString userId() const;
    std::shared_ptr<AccountClient> m_client;
};

} // namespace kelora
