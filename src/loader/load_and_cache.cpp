#include "load_and_cache.h"

#include "playlists.h"

#include "catalog/provider_data.h"
#include "catalog/records.h"
#include "catalog/stream_index.h"
#include "platform/async.h"
#include "platform/diagnostics.h"
#include "provider/m3u.h"
#include "provider/xtream_client.h"

#include <QDateTime>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {

struct MappedSection {
    QString version;
    QJsonArray categories;
    QJsonArray streams;
};

// Version and mapping of one type; runs on a worker thread (big catalogues take a while).
MappedSection mapSection(const CatalogSection& raw, ContentType type) {
    MappedSection out;
    out.version = catalog::catalogVersion(raw.categories, raw.streams);
    for (const QJsonValue& c : raw.categories)
        out.categories.append(catalog::toCategory(c.toObject()));
    for (const QJsonValue& item : raw.streams) {
        const QJsonObject o = item.toObject();
        switch (type) {
        case ContentType::Live:
            out.streams.append(catalog::toLiveStream(o));
            break;
        case ContentType::Vod:
            out.streams.append(catalog::toVodStream(o));
            break;
        case ContentType::Series:
            out.streams.append(catalog::toSeries(o));
            break;
        }
    }
    return out;
}

QString nowIso() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

} // namespace

QCoro::Task<Result<LoadResult>> loadAndCacheData(std::shared_ptr<AccountClient> client, QString playlistId,
                                                 ProgressFn progress) {
    using R = Result<LoadResult>;
    const auto log = [playlistId](const QString& text) {
        diag::warn("provider-data", playlistId + ": " + text);
    };

    log(u"Fetching playlist credentials..."_s);
    const QString playlists = u"playlists"_s;
    const auto record = co_await client->get(playlists, playlistId);
    if (!record)
        co_return R::fail(record.error());
    // The record becomes the new meta record once the catalogue is written.
    ProviderMeta meta = providerMetaFromRecord(record.value());
    log(u"Fetching from provider..."_s);

    const QString url = meta.url;
    const auto username = meta.username;
    const auto password = meta.password;
    const bool xtream = meta.type == ProviderType::Xtream;
    if (xtream && (!username || !password)) {
        log(u"Skipping — no username/password stored"_s);
        co_return R::ok({});
    }
    const QList<ContentType> types =
        xtream ? QList<ContentType>{ContentType::Live, ContentType::Vod, ContentType::Series}
               : QList<ContentType>{ContentType::Live};
    Result<ProviderCatalog> fetched =
        xtream ? co_await xtreamFetchCatalog(url, *username, *password, 3, progress)
               : co_await m3uFetchCatalog(url, progress);
    if (!fetched)
        co_return R::fail(fetched.error());
    // Moved out, so that the raw catalogue is held once.
    ProviderCatalog catalogue = std::move(fetched).value();

    const std::optional<ProviderMeta> old = co_await catalog::getMeta(playlistId);
    std::optional<qint64> counts[3] = {old ? old->live_count : std::nullopt,
                                       old ? old->vod_count : std::nullopt,
                                       old ? old->series_count : std::nullopt};
    CatalogSection* sections[3] = {&catalogue.live, &catalogue.vod, &catalogue.series};
    QString joinedVersion;
    LoadResult result;
    // Every type is mapped on the workers at once, so that mapping the next type overlaps the
    // database writes of the one before. Each raw section moves to its worker and is freed there:
    // freeing 100k items takes tens of milliseconds that the UI thread cannot spare.
    std::vector<QCoro::Task<MappedSection>> mapping;
    for (qsizetype index = 0; index < types.size(); ++index) {
        auto job = [raw = std::exchange(*sections[index], CatalogSection()), t = types.at(index)]() mutable {
            MappedSection mapped = mapSection(raw, t);
            raw = CatalogSection();
            return mapped;
        };
        mapping.push_back(offThread(std::move(job)));
    }
    for (qsizetype index = 0; index < types.size(); ++index) {
        const ContentType t = types.at(index);
        MappedSection mapped = co_await std::move(mapping[static_cast<size_t>(index)]);
        joinedVersion += mapped.version;
        counts[index] = mapped.streams.size();

        const std::optional<QString> stored = co_await catalog::getCatalogVersion(playlistId, t);
        const bool unchanged = stored && *stored == mapped.version;
        std::optional<catalog::CatalogFile> file;
        if (!unchanged)
            file = catalog::CatalogFile{mapped.version, nowIso(), mapped.categories, mapped.streams};
        // One transaction per type; a write that fails (a full disk) ends the load before the meta
        // record claims a catalogue that is not there.
        const Status written =
            co_await catalog::putCatalog(playlistId, t, std::move(file), mapped.categories, mapped.streams);
        if (!written)
            co_return R::fail(written.error());
        if (unchanged) {
            log(toText(t) + u": version unchanged, using cache"_s);
        } else {
            result.types.append(t);
            log(u"%1: cached %2 streams, %3 categories"_s.arg(toText(t))
                    .arg(mapped.streams.size())
                    .arg(mapped.categories.size()));
        }
        auto release = [gone = std::move(mapped)]() mutable { gone = MappedSection(); };
        co_await offThread(std::move(release));
    }

    if (!meta.epg_url && old)
        meta.epg_url = old->epg_url;
    meta.last_fetched_at = nowIso();
    meta.local_version = joinedVersion.isEmpty() ? std::nullopt : std::optional<QString>(joinedVersion);
    meta.epg_last_fetched_at = old ? old->epg_last_fetched_at : std::nullopt;
    meta.live_count = counts[0];
    meta.vod_count = counts[1];
    meta.series_count = counts[2];
    co_await catalog::putMeta(meta);

    result.changed = !result.types.isEmpty();
    co_return R::ok(result);
}

} // namespace kelora
