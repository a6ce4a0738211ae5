/*
 * Keeps each provider's live data and guide in memory, filled from the local cache and refreshed
 * from the network. A refresh writes the cache first and then reads the result back through the
 * same helper that the cached load uses, so both paths yield the same shape. Work for several
 * providers runs as parallel QCoro tasks that are awaited in list order. Results gather in locals
 * and reach the shared maps only if the model still exists, followed by a signal.
 */
#include "provider_data_model.h"

#include "catalog/guide_days.h"
#include "catalog/provider_data.h"
#include "guide_loader.h"
#include "load_and_cache.h"
#include "platform/async.h"
#include "platform/diagnostics.h"
#include "provider/provider_record.h"
#include "provider/xmltv.h"
#include "storage_report.h"

#include <QPointer>
#include <vector>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
void log(const QString& text) {
    diag::warn("provider-data", text);
}
constexpr ContentType live = ContentType::Live;

// The provider's live categories after the user's preferences, and its channels.
QCoro::Task<Result<ProviderLiveData>> readLive(SyncedRecords records, QString playlistId) {
    using R = Result<ProviderLiveData>;
    // The channels are read from the cache while the preferences come from the account server.
    QCoro::Task<QJsonArray> streams = catalog::getStreams(playlistId, live);
    const auto prefs = co_await records.loadCategoryPrefsChecked(playlistId, live);
    ProviderLiveData data;
    // Awaited before the preferences are checked, so the channel read has ended on the failure
    // path too.
    data.streams = co_await std::move(streams);
    if (!prefs)
        co_return R::fail(prefs.error());
    // Sorting a big list by name takes a while: done off the UI thread, once per read, while the
    // categories are read.
    QCoro::Task<std::shared_ptr<const LiveChannelOrder>> order =
        runOn(Pool::Compute, [streams = data.streams] { return LiveChannelOrder::build(streams); });
    data.categories = co_await catalog::getCategories(playlistId, live, prefs.value());
    data.order = co_await std::move(order);
    co_return R::ok(data);
}
} // namespace

std::shared_ptr<const LiveChannelOrder> orderOf(const ProviderLiveData& data) {
    // An order built here is not stored back into the data, so each call on data without one sorts
    // the channels again on the caller's thread. Entries made by readLive() bring their own.
    return data.order ? data.order : LiveChannelOrder::build(data.streams);
}

ProviderDataModel::ProviderDataModel(std::shared_ptr<AccountClient> client, QObject* parent)
    : QObject(parent), m_client(client), m_records(client) {}

QCoro::Task<Status> ProviderDataModel::loadCached(QList<ProviderMeta> playlists) {
    const QPointer<ProviderDataModel> self(this);
    // The coroutine works on its own copy, because the model may be gone before the reads finish.
    const SyncedRecords records = m_records;
    QStringList names;
    for (const ProviderMeta& p : playlists)
        names << p.name;
    log("loadCached: playlists=" + names.join(", "));
    // Every provider's channels and guide are read at once; the results are taken in order.
    std::vector<QCoro::Task<Result<ProviderLiveData>>> lives;
    std::vector<QCoro::Task<std::optional<QJsonArray>>> reads;
    for (const ProviderMeta& p : playlists) {
        lives.push_back(readLive(records, p.id));
        reads.push_back(catalog::getGuide(p.id));
    }
    QHash<QString, ProviderLiveData> data;
    for (qsizetype i = 0; i < playlists.size(); ++i) {
        const ProviderMeta& p = playlists.at(i);
        const auto entry = co_await std::move(lives[static_cast<size_t>(i)]);
        if (!entry) {
            log("loadCached failed: " + entry.error());
            // The first failure in list order decides the result, but every started task is still
            // awaited. With three providers and a failure at i = 0, that means lives 1 and 2 and
            // all three guide reads.
            for (size_t rest = static_cast<size_t>(i) + 1; rest < lives.size(); ++rest)
                co_await std::move(lives[rest]);
            for (auto& read : reads)
                co_await std::move(read);
            co_return Status::fail(entry.error());
        }
        log(u"Cached: %1 -> %2 cats, %3 streams"_s.arg(p.name)
                .arg(entry.value().categories.size())
                .arg(entry.value().streams.size()));
        data.insert(p.id, entry.value());
    }
    QHash<QString, QJsonArray> epg;
    for (qsizetype i = 0; i < playlists.size(); ++i) {
        const std::optional<QJsonArray> guide = co_await std::move(reads[static_cast<size_t>(i)]);
        // A provider without a cached guide gets no entry at all, rather than an empty one.
        if (guide)
            epg.insert(playlists.at(i).id, *guide);
    }
    if (self) {
        // Both maps are replaced before either signal, so a liveDataChanged handler already sees
        // the matching guides. Providers that are not in the given list drop out of both.
        m_data = data;
        m_epg = epg;
        emit liveDataChanged();
        emit epgChanged();
    }
    log(u"loadCached complete"_s);
    co_return okStatus();
}

QCoro::Task<FetchOutcome> ProviderDataModel::fetchOne(QString playlistId, QString name) {
    FetchOutcome outcome;
    outcome.playlistId = playlistId;
    outcome.name = name;
    log("Starting fetch for playlist " + playlistId);
    log("Calling loadAndCacheData for " + playlistId);
    const QPointer<ProviderDataModel> self(this);
    const SyncedRecords records = m_records;
    // The callback holds the guarded pointer rather than this, so a step reported after the model
    // is destroyed is dropped.
    const ProgressFn progress = [self, playlistId](const QString& step, int value) {
        if (self)
            emit self->progress(playlistId, step, value);
    };
    const auto loaded = co_await loadAndCacheData(m_client, playlistId, progress);
    if (!loaded) {
        outcome.error = loaded.error().isEmpty() ? u"Failed to fetch provider data"_s : loaded.error();
        log(u"Fetch failed for %1: %2"_s.arg(playlistId, outcome.error));
        // Only the reason is recorded; the provider's entry in m_data stays, so its earlier
        // channels remain on screen.
        if (self)
            self->setUnreachable(playlistId, outcome.error);
        co_return outcome;
    }
    // Cleared as soon as the provider has delivered. A later failure to read the preferences goes
    // into the outcome but does not mark the provider unreachable.
    if (self)
        self->setUnreachable(playlistId, {});
    log("loadAndCacheData complete for " + playlistId);
    const auto entry = co_await readLive(records, playlistId);
    if (!self)
        co_return outcome;
    if (!entry) {
        outcome.error = entry.error();
        log(u"Fetch failed for %1: %2"_s.arg(playlistId, outcome.error));
        co_return outcome;
    }
    log(u"Loaded from cache: %1 cats, %2 streams"_s.arg(entry.value().categories.size())
            .arg(entry.value().streams.size()));
    m_data.insert(playlistId, entry.value()); // only this provider's entry
    emit liveDataChanged();
    // liveDataChanged goes out after each successful read, while this signal needs a new catalogue
    // version. MainDataModel uses it to make the film and series catalogue forget what it holds
    // for the provider.
    if (loaded.value().changed)
        emit catalogueChanged(playlistId);
    outcome.ok = true;
    outcome.changed = loaded.value().changed;
    outcome.types = loaded.value().types;
    co_return outcome;
}

void ProviderDataModel::setUnreachable(const QString& playlistId, const QString& reason) {
    // The test also does the removal: with an empty reason, remove() erases the entry and tells
    // whether there was one. Reporting "timeout" twice emits once, clearing it emits again, and
    // clearing it a second time returns here.
    if (reason.isEmpty() ? !m_unreachable.remove(playlistId) : m_unreachable.value(playlistId) == reason)
        return;
    if (!reason.isEmpty())
        m_unreachable.insert(playlistId, reason);
    emit unreachableChanged();
}

QCoro::Task<void> ProviderDataModel::refreshGuide(ProviderMeta provider) {
    const QPointer<ProviderDataModel> self(this);
    const ProviderRecord record = co_await withPlaylistGuide(ProviderRecord::fromJson(provider.toJson()));
    if (!guideUrlOf(record))
        co_return;
    // Entries listed by the account server leave the local fields unset, so the last guide fetch
    // time has to come from the stored meta record. Without one, the staleness check gets nullopt.
    const std::optional<ProviderMeta> meta = co_await catalog::getMeta(provider.id);
    std::optional<QJsonArray> guide;
    // The guide is downloaded when its time is stale or when no guide days are stored; the second
    // check runs only if the time is still fresh. Otherwise the cached guide is used.
    if (isGuideTimeStale(meta ? meta->epg_last_fetched_at : std::nullopt) ||
        !co_await catalog::hasGuideDays(provider.id)) {
        const auto loaded = co_await loadGuide(record, false);
        if (!loaded) {
            const QString text = loaded.error().isEmpty() ? u"Failed to fetch EPG"_s : loaded.error();
            log(u"EPG fetch failed for %1: %2"_s.arg(provider.id, text));
            // A failed download leaves the guide already in m_epg untouched.
            co_return;
        }
        guide = loaded.value();
    } else {
        guide = co_await catalog::getGuide(provider.id);
    }
    if (self && guide) {
        m_epg.insert(provider.id, *guide);
        emit epgChanged();
    }
}

QCoro::Task<QList<FetchOutcome>> ProviderDataModel::fetchAll(QList<ProviderMeta> playlists) {
    const QPointer<ProviderDataModel> self(this);
    QStringList described;
    for (const ProviderMeta& p : playlists)
        described << u"%1 (%2, %3)"_s.arg(p.id, p.name, p.type ? toText(*p.type) : QString());
    log(u"fetchAll: %1 playlists %2"_s.arg(playlists.size()).arg(described.join(", ")));
    // An empty list ends here, which also skips the storage report.
    if (playlists.isEmpty()) {
        log(u"No playlists to fetch"_s);
        co_return {};
    }
    std::vector<QCoro::Task<FetchOutcome>> fetches;
    for (const ProviderMeta& p : playlists)
        fetches.push_back(fetchOne(p.id, p.name));
    QList<FetchOutcome> outcomes;
    QStringList summary;
    // Awaiting in list order keeps the outcomes in the order of the playlists, whichever fetch
    // finishes first. A failed provider does not stop the others.
    for (auto& f : fetches) {
        FetchOutcome o = co_await std::move(f);
        if (!o.ok)
            log(u"Playlist %1 (%2) failed: %3"_s.arg(o.playlistId, o.name, o.error));
        summary << u"%1: %2"_s.arg(o.name, o.ok ? u"ok"_s : o.error);
        outcomes.append(o);
    }
    log("All fetches complete: " + summary.join("; "));
    if (!self)
        co_return outcomes;

    // Guides start only after all catalogue fetches have ended, when loadAndCacheData() is done
    // rewriting the meta records that refreshGuide() reads. Providers whose catalogue fetch failed
    // are included.
    std::vector<QCoro::Task<void>> guides;
    for (const ProviderMeta& p : playlists)
        guides.push_back(refreshGuide(p));
    for (auto& g : guides)
        co_await std::move(g);

    // Runs last, after the catalogue and guide work, and captures nothing, so it needs no check
    // that the model still exists.
    auto report = [] { return reportStorage(u"provider-data"_s); };
    co_await offThread(std::move(report));
    co_return outcomes;
}

} // namespace kelora
