/*
 * Offers the cached data of providers (catalogues, categories, account records, guides) as
 * coroutines that hand a store function to onDatabase and await its result. Errors are logged here
 * and not passed on: reads then give nullopt or an empty list, and writes just end. Passwords take
 * a separate path, since they are stripped from the record before it is stored, kept in the
 * credential store, and joined to the record again on reading. An owner file ties the cache to one
 * account, and a change of account drops the earlier one's providers.
 */
#include "provider_data.h"

#include "platform/app_paths.h"
#include "platform/async.h"
#include "platform/credential_store.h"
#include "platform/diagnostics.h"
#include "record_queries.h"
#include "records.h"
#include "schema.h"

#include <QCollator>
#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace kelora::catalog {

using store::onDatabase;

namespace {
const QString area = u"provider-data"_s;

void fail(const QString& what, const QString& error) {
    diag::error(area, what + u": "_s + error);
}

// UTC with milliseconds, so stored times do not depend on the machine's time zone.
QString nowIso() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Reads the categories from the catalogue file, as the fallback for getCategories. Parameters are
// taken by value, here and in the other coroutines, because the coroutine must own them while it
// is suspended.
QCoro::Task<std::optional<QJsonArray>> getFileCategories(QString playlistId, ContentType type) {
    const auto r = co_await onDatabase(&store::getFileCategories, playlistId, type);
    if (!r) {
        fail(u"Failed to get cached %1 for %2"_s.arg(toText(type), playlistId), r.error());
        co_return std::nullopt;
    }
    co_return r.value();
}

struct FilledMeta {
    ProviderMeta meta;
    QString error; // why the password could not be read
};

// Fills the password back from the credential store; without it the record stays usable.
QCoro::Task<FilledMeta> withPassword(QJsonObject stored) {
    FilledMeta out{ProviderMeta::fromJson(stored), {}};
    // Clears any password found in the stored record, so only the credential store can supply one.
    out.meta.password.reset();
    const auto secret = co_await CredentialStore::read(out.meta.id);
    if (secret)
        out.meta.password = secret.value();
    else
        out.error = secret.error();
    co_return out;
}
} // namespace

// Stores the catalogue file and then the separate category record that getCategories reads first.
// These are two calls with their own error lines, and the second runs even when the first has
// failed.
QCoro::Task<> putCatalogFile(QString playlistId, ContentType type, QString version, QString fetchedAt,
                             QJsonArray categories, QJsonArray streams) {
    const CatalogFile file{version, fetchedAt, categories, streams};
    // store::putCatalogFile is overloaded, so the cast is needed to pick the version that takes a
    // CatalogFile.
    const auto put = static_cast<void (*)(db::Connection&, const QString&, ContentType, const CatalogFile&)>(
        &store::putCatalogFile);
    const Status s = co_await onDatabase(put, playlistId, type, file);
    if (!s)
        fail(u"Failed to cache %1 for %2"_s.arg(toText(type), playlistId), s.error());
    co_await putCategories(playlistId, type, categories);
}

QCoro::Task<std::optional<CatalogFile>> getCatalogFile(QString playlistId, ContentType type) {
    auto r = co_await onDatabase(&store::getCatalogFile, playlistId, type);
    if (!r) {
        fail(u"Failed to get cached %1 for %2"_s.arg(toText(type), playlistId), r.error());
        co_return std::nullopt;
    }
    // Moves the lists out of the result instead of copying them, which is why r is not const here.
    co_return std::move(r).value();
}

QCoro::Task<std::optional<QString>> getCatalogVersion(QString playlistId, ContentType type) {
    const auto r = co_await onDatabase(&store::getCatalogVersion, playlistId, type);
    if (!r) {
        fail(u"Failed to get cached %1 for %2"_s.arg(toText(type), playlistId), r.error());
        co_return std::nullopt;
    }
    co_return r.value();
}

QCoro::Task<> putCategories(QString playlistId, ContentType type, QJsonArray categories) {
    const Status s = co_await onDatabase(&store::putCategories, playlistId, type, categories);
    if (!s)
        fail(u"Failed to cache %1 categories for %2"_s.arg(toText(type), playlistId), s.error());
}

QCoro::Task<std::optional<QJsonArray>> getCachedCategories(QString playlistId, ContentType type) {
    const auto r = co_await onDatabase(&store::getCategories, playlistId, type);
    if (!r) {
        fail(u"Failed to get cached %1 categories for %2"_s.arg(toText(type), playlistId), r.error());
        co_return std::nullopt;
    }
    co_return r.value();
}

// Takes the category record, or else the categories in the catalogue file, drops the hidden ones
// and sorts the rest by the user's order and then by name. When neither source can be read the
// answer is an empty list.
QCoro::Task<QJsonArray> getCategories(QString playlistId, ContentType type,
                                      std::optional<CategoryPrefs> prefs) {
    std::optional<QJsonArray> stored = co_await getCachedCategories(playlistId, type);
    if (!stored) {
        stored = co_await getFileCategories(playlistId, type);
        if (!stored)
            co_return QJsonArray();
        // Recreate the missing record in the background; this read does not wait for it.
        (void)startOn(Pool::Database, [path = store::databasePath(), playlistId, type, categories = *stored] {
            // The outer lambda owns copies of all it uses, since this coroutine may have finished
            // by the time it runs. The inner one may capture by reference because attempt returns
            // its status after the work is done.
            const Status s = store::attempt(
                path, [&](db::Connection& c) { store::putCategories(c, playlistId, type, categories); });
            if (!s)
                fail(u"Failed to cache %1 categories for %2"_s.arg(toText(type), playlistId), s.error());
        });
    }

    // Name and rank are worked out once per category, so the comparisons need not look into the
    // JSON again.
    struct Entry {
        QJsonObject category;
        QString name;
        qint64 rank;
    };
    // The empty test also protects max_element below, whose result could not be dereferenced for
    // an empty list.
    const bool ranked = prefs && !prefs->sortOrder.isEmpty();
    qint64 fallback = 0;
    if (ranked) {
        const auto ranks = prefs->sortOrder.values();
        // One past the largest rank: with ranks 0, 1 and 5, a category missing from the order gets
        // 6 and comes after all the listed ones.
        fallback = *std::max_element(ranks.begin(), ranks.end()) + 1;
    }
    std::vector<Entry> entries;
    for (const QJsonValue& v : std::as_const(*stored)) {
        const QJsonObject category = v.toObject();
        const QJsonValue id = category.value(QLatin1String("category_id"));
        if (prefs && prefs->hiddenCategoryIds.contains(id))
            continue;
        // Without a user order every rank is 0, which leaves the name to decide.
        entries.push_back({category, textOf(category.value(QLatin1String("category_name"))),
                           ranked ? prefs->sortOrder.value(id, fallback) : 0});
    }
    QCollator collator;
    // A stable sort keeps the stored order for categories with the same rank and names the
    // collator treats as equal.
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        return collator.compare(a.name, b.name) < 0;
    });
    QJsonArray out;
    for (const Entry& e : entries)
        out.append(e.category);
    co_return out;
}

QCoro::Task<QJsonArray> getStreams(QString playlistId, ContentType type, QJsonValue categoryId) {
    const auto r = co_await onDatabase(&store::getFileStreams, playlistId, type, categoryId);
    if (!r) {
        fail(u"Failed to get cached %1 for %2"_s.arg(toText(type), playlistId), r.error());
        co_return QJsonArray();
    }
    // No stored answer and a failed read both reach the caller as an empty array; only the failure
    // leaves a log line.
    co_return r.value().value_or(QJsonArray());
}

QCoro::Task<> putMeta(ProviderMeta meta) {
    QJsonObject record = meta.toJson();
    // Must happen before the record goes to the database, which would otherwise hold the password
    // in its JSON.
    record.remove(QLatin1String("password"));
    QStringList errors;
    const Status stored = co_await onDatabase(&store::putMeta, record);
    if (!stored)
        errors.append(stored.error());
    // A meta without a password removes the saved one, so a caller that changes other fields must
    // pass the password along. This step runs even if the record could not be stored.
    const Status secret = meta.password ? co_await CredentialStore::write(meta.id, *meta.password)
                                        : co_await CredentialStore::remove(meta.id);
    if (!secret)
        errors.append(secret.error());
    // Both errors, if there are two, share one log line, separated by a semicolon.
    if (!errors.isEmpty())
        fail(u"Failed to cache meta for %1"_s.arg(meta.id), errors.join(u"; "_s));
}

QCoro::Task<std::optional<ProviderMeta>> getMeta(QString playlistId) {
    const QString line = u"Failed to get cached meta for %1"_s.arg(playlistId);
    const auto r = co_await onDatabase(&store::getMeta, playlistId);
    if (!r) {
        fail(line, r.error());
        co_return std::nullopt;
    }
    // No record under this id is a normal answer and is not logged.
    if (!r.value())
        co_return std::nullopt;
    const FilledMeta filled = co_await withPassword(*r.value());
    // A password that cannot be read is logged, but the record is still returned without it.
    if (!filled.error.isEmpty())
        fail(line, filled.error);
    co_return filled.meta;
}

QCoro::Task<QList<ProviderMeta>> getAllMetas() {
    const QString line = u"Failed to get all cached metas"_s;
    const auto r = co_await onDatabase(&store::getAllMetas);
    if (!r) {
        fail(line, r.error());
        co_return QList<ProviderMeta>();
    }
    QList<ProviderMeta> out;
    QString firstError;
    for (const QJsonObject& stored : r.value()) {
        // The credential store is asked for one provider at a time, and the result keeps the order
        // of the stored records.
        const FilledMeta filled = co_await withPassword(stored);
        out.append(filled.meta);
        // Only the first error is kept, so a credential store that fails for each of ten providers
        // gives one log line, not ten.
        if (firstError.isEmpty())
            firstError = filled.error;
    }
    if (!firstError.isEmpty())
        fail(line, firstError);
    co_return out;
}

QCoro::Task<QList<ProviderUsage>> getProviderUsage() {
    const auto r = co_await onDatabase(&store::providerUsage);
    if (!r) {
        fail(u"Failed to measure the cache"_s, r.error());
        co_return QList<ProviderUsage>();
    }
    co_return r.value();
}

// Leaves the saved password alone; only claimForAccount and putMeta remove one.
QCoro::Task<> clearProviderCache(QString playlistId) {
    const Status s = co_await onDatabase(&store::clearProvider, playlistId);
    if (!s)
        fail(u"Failed to clear the cache of %1"_s.arg(playlistId), s.error());
}

// Makes userId the owner of the cache. Nothing happens without a user id or when the noted owner
// is the same.
QCoro::Task<> claimForAccount(QString userId) {
    if (userId.isEmpty())
        co_return;
    const QString ownerFile = AppPaths::dataDir() + u"/cache-owner"_s;
    // File access runs on the I/O pool to keep it off the calling thread. A file that is missing
    // or cannot be opened reads as no owner.
    const QString owner = co_await runOn(Pool::Io, [ownerFile] {
        QFile f(ownerFile);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    });
    if (owner == userId)
        co_return;
    // With no owner noted, the existing data is kept and simply passes to this account.
    if (!owner.isEmpty()) {
        for (const ProviderMeta& meta : co_await getAllMetas()) {
            const Status s = co_await onDatabase(&store::forgetProvider, meta.id);
            // Runs whatever the database call returned, so a failure there does not leave the
            // password behind. If both fail, the log line names the database error.
            const Status secret = co_await CredentialStore::remove(meta.id);
            if (!s || !secret)
                fail(u"Failed to drop another account's provider %1"_s.arg(meta.id),
                     s ? secret.error() : s.error());
        }
    }
    // The new owner is written after the removal, so a run cut short still finds the old owner
    // next time and repeats it. QSaveFile replaces the file only on commit, and a failed write
    // leaves the old one in place.
    const bool written = co_await runOn(Pool::Io, [ownerFile, userId] {
        QSaveFile f(ownerFile);
        return f.open(QIODevice::WriteOnly) && f.write(userId.toUtf8()) == userId.toUtf8().size() &&
               f.commit();
    });
    if (!written)
        fail(u"Failed to note the cache's account"_s, ownerFile);
}

QCoro::Task<> putGuide(QString playlistId, QJsonArray programs) {
    // Taken before the wait for the database, so it marks when the guide was handed over, not when
    // it was stored.
    const QString fetchedAt = nowIso();
    const Status s = co_await onDatabase(&store::putGuide, playlistId, fetchedAt, programs);
    if (!s)
        fail(u"Failed to cache EPG for %1"_s.arg(playlistId), s.error());
}

// A failed read is logged and comes back as nullopt, without the reason.
QCoro::Task<std::optional<QJsonArray>> getGuide(QString playlistId) {
    const auto r = co_await onDatabase(&store::getGuide, playlistId);
    if (!r) {
        fail(u"Failed to get cached EPG for %1"_s.arg(playlistId), r.error());
        co_return std::nullopt;
    }
    co_return r.value();
}

} // namespace kelora::catalog
