#include "load_and_cache.h"

#include "playlists.h"

#include "catalog/mapped_section.h"
#include "catalog/provider_data.h"
#include "catalog/reply_reader.h"
#include "catalog/section_cache.h"
#include "platform/async.h"
#include "platform/diagnostics.h"
#include "provider/m3u.h"
#include "provider/xtream_client.h"

#include <QDateTime>
#include <memory>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {

using Mapped = std::shared_ptr<const catalog::MappedSection>;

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
    // Each type is mapped on a worker as soon as its list has arrived, in one pass over the reply's
    // bytes, while the next list is fetched; only the mapped form is kept.
    std::vector<QCoro::Task<Mapped>> mapping;
    Status fetched = okStatus();
    if (xtream) {
        const ItemsReplyFn onItems = [&mapping](ContentType type, const QJsonArray& categories,
                                                QByteArray reply) {
            auto job = [type, categories, reply = std::move(reply)]() mutable {
                return Mapped(std::make_shared<catalog::MappedSection>(
                    catalog::readCatalogReply(type, categories, std::move(reply))));
            };
            mapping.push_back(offThread(std::move(job)));
        };
        const auto replies =
            co_await xtreamFetchCatalogReplies(url, *username, *password, 3, progress, onItems);
        if (!replies)
            fetched = Status::fail(replies.error());
    } else {
        auto playlist = co_await m3uFetchCatalog(url, progress);
        if (playlist) {
            auto job = [raw = std::move(playlist).value().live]() mutable {
                auto mapped = std::make_shared<catalog::MappedSection>(
                    catalog::mapSection(ContentType::Live, raw.categories, raw.streams));
                raw = CatalogSection(); // freed here, not on the caller's thread
                return Mapped(std::move(mapped));
            };
            mapping.push_back(offThread(std::move(job)));
        } else {
            fetched = Status::fail(playlist.error());
        }
    }
    if (!fetched) {
        // Lists already being mapped finish first; nothing is written.
        for (QCoro::Task<Mapped>& m : mapping)
            (void)co_await std::move(m);
        co_return R::fail(fetched.error());
    }

    const std::optional<ProviderMeta> old = co_await catalog::getMeta(playlistId);
    std::optional<qint64> counts[3] = {old ? old->live_count : std::nullopt,
                                       old ? old->vod_count : std::nullopt,
                                       old ? old->series_count : std::nullopt};
    std::vector<Mapped> sections;
    for (QCoro::Task<Mapped>& m : mapping)
        sections.push_back(co_await std::move(m));
    // A list that was cut off or has another shape would replace the cached catalogue with an empty
    // one: the load fails before anything is written.
    static const char* const itemActions[] = {"get_live_streams", "get_vod_streams", "get_series"};
    for (qsizetype index = 0; xtream && index < types.size(); ++index)
        if (sections[static_cast<size_t>(index)]->unreadable)
            co_return R::fail(xtream_text::listUnreadable.arg(QLatin1String(itemActions[index])));

    QString joinedVersion;
    LoadResult result;
    for (qsizetype index = 0; index < types.size(); ++index) {
        const ContentType t = types.at(index);
        Mapped mapped = std::move(sections[static_cast<size_t>(index)]);
        joinedVersion += mapped->version;
        const qsizetype items = mapped->size();
        const qsizetype categories = mapped->categories.size();
        counts[index] = items;
        // The version is known before anything is written: an unchanged catalogue keeps its
        // whole-catalogue record and only gets its categories and index refreshed.
        // One transaction per type; a write that fails (a full disk) ends the load before the meta
        // record claims a catalogue that is not there.
        const Result<bool> written = co_await catalog::cacheSection(playlistId, t, std::move(mapped),
                                                                    nowIso(), index == types.size() - 1);
        if (!written)
            co_return R::fail(written.error());
        const bool unchanged = written.value();
        if (unchanged) {
            log(toText(t) + u": version unchanged, using cache"_s);
        } else {
            result.types.append(t);
            log(u"%1: cached %2 streams, %3 categories"_s.arg(toText(t)).arg(items).arg(categories));
        }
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
