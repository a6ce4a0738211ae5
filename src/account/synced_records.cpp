/*
 * Keeps a user's favourites and category preferences as records on the account server. An
 * operation takes the user from the session, lists the records for that user, playlist and type,
 * and looks for the wanted item among them here; it then updates or removes by record id, or
 * creates a record. Without a user, loads come back empty and writes fail before any request. The
 * shared client is the only state, so nothing is cached between calls.
 */
#include "synced_records.h"

#include "platform/diagnostics.h"

#include <vector>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
const QString favorites = u"favorites"_s;
const QString categoryPrefs = u"category_prefs"_s;
constexpr int writeGroup = 5;

// Waits for every task; all of them were started before (tasks run eagerly), so they overlap.
QCoro::Task<Status> awaitAll(std::vector<QCoro::Task<Status>> tasks) {
    // Keeps the first failure in list order, not in time, and still awaits the rest, so no write
    // is running when the caller gets the result. Success, failure A, failure B gives A; an empty
    // list gives success.
    std::optional<QString> failure;
    for (auto& task : tasks) {
        const Status s = co_await std::move(task);
        if (!s && !failure)
            failure = s.error();
    }
    if (failure)
        co_return Status::fail(*failure);
    co_return okStatus();
}

// Drops the record a write returns, so that creates and updates fit in one list for awaitAll. The
// task is taken by value: the coroutine's frame then owns it after the caller's statement has
// ended.
QCoro::Task<Status> asStatus(QCoro::Task<Result<QJsonObject>> write) {
    const auto r = co_await std::move(write);
    if (!r)
        co_return Status::fail(r.error());
    co_return okStatus();
}
} // namespace

CategoryPrefRecord CategoryPrefRecord::fromJson(const QJsonObject& o) {
    CategoryPrefRecord r;
    r.id = o.value("id").toString();
    r.user = o.value("user").toString();
    r.playlist = o.value("playlist").toString();
    r.type = o.value("type").toString();
    // The id may come as text or as a number. Going through QVariant makes "42" of both, while
    // toString() on a JSON number would give an empty string.
    r.category_id = o.value("category_id").toVariant().toString();
    r.hidden = o.value("hidden").toBool();
    // A missing, null or text value leaves the order unset, which saveCategoryOrder tells apart
    // from a stored 0.
    if (o.value("sort_order").isDouble())
        r.sort_order = o.value("sort_order").toInteger();
    return r;
}

QString SyncedRecords::userId() const {
    SessionStore* s = m_client->session();
    return s->isValid() ? s->userId() : QString();
}

QCoro::Task<QSet<QString>> SyncedRecords::loadFavorites(QString playlistId, ContentType type) {
    const QString user = userId();
    if (user.isEmpty())
        co_return {};
    const QString filter =
        AccountClient::filter({{"user", user}, {"playlist", playlistId}, {"type", toText(type)}});
    const auto found = co_await m_client->listAll(favorites, filter);
    if (!found) {
        diag::warn("favorites", "favorites load failed: " + found.error());
        co_return {};
    }
    // Ids are kept as text, the form toggleFavorite compares, and duplicate records fall together
    // in the set.
    QSet<QString> ids;
    for (const QJsonValue& v : found.value())
        ids.insert(v.toObject().value("stream_id").toVariant().toString());
    co_return ids;
}

QCoro::Task<Status> SyncedRecords::toggleFavorite(QString playlistId, QString streamId, ContentType type,
                                                  QString name, QString thumbnail) {
    const QString user = userId();
    if (user.isEmpty())
        co_return notAuthenticated();
    // This copy keeps the client alive while the coroutine is suspended. Nothing after the first
    // await touches the object itself, only the client, the parameters and other locals.
    const std::shared_ptr<AccountClient> client = m_client;
    // The item id is a provider's text, which a filter string cannot always quote (a trailing
    // backslash): records are found by the server's ids and compared here.
    const QString filter =
        AccountClient::filter({{"user", user}, {"playlist", playlistId}, {"type", toText(type)}});
    const auto found = co_await client->listAll(favorites, filter);
    if (!found)
        co_return Status::fail(found.error());
    // Decides between the two halves of the toggle: the item is created only if the loop found no
    // record to remove. The loop does not stop at the first match, or a duplicate would leave the
    // item marked.
    bool removed = false;
    for (const QJsonValue& v : found.value()) {
        if (v.toObject().value("stream_id").toVariant().toString() != streamId)
            continue;
        // Another device may have removed it meanwhile.
        const Status s = co_await client->removeIfExists(favorites, v.toObject().value("id").toString());
        if (!s)
            co_return s;
        removed = true;
    }
    if (removed)
        co_return okStatus();
    const QJsonObject fields{{"user", user},         {"playlist", playlistId}, {"stream_id", streamId},
                             {"type", toText(type)}, {"name", name},           {"thumbnail", thumbnail}};
    // Another device may have marked it meanwhile; the server keeps one per item.
    co_return co_await client->createUnlessExists(favorites, fields);
}

QCoro::Task<Result<QList<CategoryPrefRecord>>> SyncedRecords::loadCategoryPrefRecords(QString playlistId,
                                                                                      ContentType type) {
    using R = Result<QList<CategoryPrefRecord>>;
    const QString user = userId();
    // No user counts as no records rather than as an error, so loadCategoryPrefsChecked succeeds
    // with empty preferences.
    if (user.isEmpty())
        co_return R::ok({});
    const QString filter =
        AccountClient::filter({{"user", user}, {"playlist", playlistId}, {"type", toText(type)}});
    const auto found = co_await m_client->listAll(categoryPrefs, filter);
    if (!found)
        co_return R::fail(found.error());
    QList<CategoryPrefRecord> records;
    for (const QJsonValue& v : found.value())
        records.append(CategoryPrefRecord::fromJson(v.toObject()));
    co_return R::ok(records);
}

QCoro::Task<Result<catalog::CategoryPrefs>> SyncedRecords::loadCategoryPrefsChecked(QString playlistId,
                                                                                    ContentType type) {
    const auto records = co_await loadCategoryPrefRecords(playlistId, type);
    if (!records)
        co_return Result<catalog::CategoryPrefs>::fail(records.error());
    catalog::CategoryPrefs prefs;
    for (const CategoryPrefRecord& r : records.value()) {
        // The server keeps ids as text; a provider may send the same id as a number, so the
        // preference applies to both forms of a whole-number id.
        QList<QJsonValue> forms{QJsonValue(r.category_id)};
        bool numeric = false;
        const qlonglong n = r.category_id.toLongLong(&numeric);
        // Only text that survives the round trip gets a number form: "12" is entered as "12" and
        // 12, but "007" parses to 7, which prints as "7", so it stays text only.
        if (numeric && QString::number(n) == r.category_id)
            forms.append(QJsonValue(n));
        for (const QJsonValue& id : forms) {
            if (r.hidden)
                prefs.hiddenCategoryIds.insert(id);
            // A record without an order is still entered, with 0.
            prefs.sortOrder.insert(id, r.sort_order.value_or(0));
        }
    }
    co_return Result<catalog::CategoryPrefs>::ok(prefs);
}

QCoro::Task<catalog::CategoryPrefs> SyncedRecords::loadCategoryPrefs(QString playlistId, ContentType type) {
    const auto prefs = co_await loadCategoryPrefsChecked(playlistId, type);
    if (!prefs) {
        diag::warn("category-prefs", "category preferences load failed: " + prefs.error());
        co_return catalog::CategoryPrefs();
    }
    co_return prefs.value();
}

QCoro::Task<Status> SyncedRecords::saveCategoryPref(QString playlistId, ContentType type, QString categoryId,
                                                    bool hidden, qint64 sortOrder) {
    const QString user = userId();
    if (user.isEmpty())
        co_return notAuthenticated();
    const std::shared_ptr<AccountClient> client = m_client;
    // Like favourites: the category id is compared here, not quoted into a filter.
    const QString filter =
        AccountClient::filter({{"user", user}, {"playlist", playlistId}, {"type", toText(type)}});
    const auto found = co_await client->listAll(categoryPrefs, filter);
    if (!found)
        co_return Status::fail(found.error());
    // Holds the complete record, so the same fields serve an update and a create.
    const QJsonObject fields{{"user", user},         {"playlist", playlistId},
                             {"type", toText(type)}, {"category_id", categoryId},
                             {"hidden", hidden},     {"sort_order", sortOrder}};
    // The first match is updated and ends the search; a new record is made only when the whole
    // list has none.
    for (const QJsonValue& v : found.value())
        if (v.toObject().value("category_id").toString() == categoryId)
            co_return co_await asStatus(
                client->update(categoryPrefs, v.toObject().value("id").toString(), fields));
    co_return co_await asStatus(client->create(categoryPrefs, fields));
}

QCoro::Task<Status> SyncedRecords::saveCategoryVisibility(QString playlistId, ContentType type,
                                                          QList<CategoryRow> rows, bool hidden) {
    // A std::vector, because tasks can be moved but not copied. Each call lists the records for
    // itself and applies the one `hidden` argument, not the row's own flag; the row's order goes
    // along because the write carries all fields. No rows means no writes and success.
    std::vector<QCoro::Task<Status>> writes;
    for (const CategoryRow& row : rows)
        writes.push_back(saveCategoryPref(playlistId, type, row.id, hidden, row.sortOrder));
    co_return co_await awaitAll(std::move(writes));
}

QCoro::Task<Status> SyncedRecords::saveCategoryOrder(QString playlistId, ContentType type,
                                                     QList<CategoryRow> rows) {
    const QString user = userId();
    if (user.isEmpty())
        co_return notAuthenticated();
    const std::shared_ptr<AccountClient> client = m_client;
    const auto records = co_await loadCategoryPrefRecords(playlistId, type);
    if (!records)
        co_return Status::fail(records.error());
    // Saves a search through all records for each row. Where two records share a category, the
    // later one in the list replaces the earlier.
    QHash<QString, CategoryPrefRecord> byCategory;
    for (const CategoryPrefRecord& r : records.value())
        byCategory.insert(r.category_id, r);

    struct Write {
        std::optional<QString> recordId; // update when set, else create
        QJsonObject fields;
    };
    // The whole plan is made before the first write, so unchanged rows take no place in a group.
    QList<Write> plan;
    for (const CategoryRow& row : rows) {
        const QJsonObject fields{{"user", user},         {"playlist", playlistId},
                                 {"type", toText(type)}, {"category_id", row.id},
                                 {"hidden", row.hidden}, {"sort_order", row.sortOrder}};
        // A row without a record is created, and one whose flag or order differs is updated. A
        // record with no order differs even from a row with order 0, since an empty optional is
        // unequal to one holding 0.
        const auto it = byCategory.constFind(row.id);
        if (it == byCategory.constEnd())
            plan.append({std::nullopt, fields});
        else if (it->hidden != row.hidden || it->sort_order != std::optional<qint64>(row.sortOrder))
            plan.append({it->id, fields});
    }
    // Each group is awaited in full before the next starts. With 12 planned writes the groups are
    // 0 to 4, 5 to 9, and 10 and 11. A failure stops later groups, but writes already made stay.
    for (qsizetype start = 0; start < plan.size(); start += writeGroup) {
        std::vector<QCoro::Task<Status>> group;
        for (qsizetype i = start; i < std::min(start + writeGroup, plan.size()); ++i) {
            const Write& w = plan.at(i);
            group.push_back(asStatus(w.recordId ? client->update(categoryPrefs, *w.recordId, w.fields)
                                                : client->create(categoryPrefs, w.fields)));
        }
        const Status s = co_await awaitAll(std::move(group));
        if (!s)
            co_return s;
    }
    co_return okStatus();
}

} // namespace kelora
