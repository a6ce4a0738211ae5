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
#include <QFuture>
#include <QMutex>
#include <QPromise>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {

using Mapped = std::shared_ptr<const catalog::MappedSection>;

QString itemsAction(ContentType type) {
    switch (type) {
    case ContentType::Live:
        return u"get_live_streams"_s;
    case ContentType::Vod:
        return u"get_vod_streams"_s;
    case ContentType::Series:
        break;
    }
    return u"get_series"_s;
}

// Reads the lists of one load on the io pool one after another, each as soon as it has arrived and
// the one before it is done: a list being read needs about twice its size again, and two read at
// once would add up.
class ListReader : public std::enable_shared_from_this<ListReader> {
public:
    QFuture<Mapped> add(std::function<Mapped()> read) {
        auto promise = std::make_shared<QPromise<Mapped>>();
        promise->start();
        QFuture<Mapped> future = promise->future();
        QMutexLocker lock(&m_mutex);
        m_queue.push_back([promise, read = std::move(read)] {
            promise->addResult(read());
            promise->finish();
        });
        if (!m_running) {
            m_running = true;
            (void)startOn(Pool::Io, [self = shared_from_this()] { self->drain(); });
        }
        return future;
    }

private:
    void drain() {
        for (;;) {
            std::function<void()> job;
            {
                QMutexLocker lock(&m_mutex);
                if (m_queue.empty()) {
                    m_running = false;
                    return;
                }
                job = std::move(m_queue.front());
                m_queue.pop_front();
            }
            job();
        }
    }

    QMutex m_mutex;
    std::deque<std::function<void()>> m_queue;
    bool m_running = false;
};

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
    // bytes, while the next list is fetched; only the mapped form is kept. One list is read at a
    // time: a reply being read needs about twice its size again, and two at once would add up.
    std::vector<QFuture<Mapped>> mapping;
    Status fetched = okStatus();
    if (xtream) {
        auto reader = std::make_shared<ListReader>();
        const ItemsReplyFn onItems = [&mapping, reader](ContentType type, const QJsonArray& categories,
                                                        QByteArray reply) {
            mapping.push_back(reader->add([type, categories, reply = std::move(reply)]() mutable {
                return Mapped(std::make_shared<catalog::MappedSection>(
                    catalog::readCatalogReply(type, categories, std::move(reply))));
            }));
        };
        const auto replies =
            co_await xtreamFetchCatalogReplies(url, *username, *password, 3, progress, onItems);
        if (!replies)
            fetched = Status::fail(replies.error());
    } else {
        auto playlist = co_await m3uFetchCatalog(url, progress);
        if (playlist) {
            if (!playlist.value().guideUrl.isEmpty())
                meta.playlist_epg_url = playlist.value().guideUrl;
            auto job = [raw = std::move(playlist).value().live]() mutable {
                auto mapped = std::make_shared<catalog::MappedSection>(
                    catalog::mapSection(ContentType::Live, raw.categories, raw.streams));
                raw = CatalogSection(); // freed here, not on the caller's thread
                return Mapped(std::move(mapped));
            };
            mapping.push_back(startOn(Pool::Io, std::move(job)));
        } else {
            fetched = Status::fail(playlist.error());
        }
    }
    if (!fetched) {
        // Lists already being mapped finish first; nothing is written.
        for (QFuture<Mapped>& m : mapping)
            (void)co_await resultOf(m);
        co_return R::fail(fetched.error());
    }

    const std::optional<ProviderMeta> old = co_await catalog::getMeta(playlistId);
    std::optional<qint64> counts[3] = {old ? old->live_count : std::nullopt,
                                       old ? old->vod_count : std::nullopt,
                                       old ? old->series_count : std::nullopt};
    QString joinedVersion;
    LoadResult result;
    for (qsizetype index = 0; index < types.size(); ++index) {
        const ContentType t = types.at(index);
        Mapped mapped = co_await resultOf(mapping[static_cast<size_t>(index)]);
        // A list that was no JSON list (cut off, or another shape) keeps its type's cached catalogue
        // and fails the load; each type is written whole as soon as it is mapped, so types before it
        // are already the new ones.
        if (!mapped->readable)
            co_return R::fail(xtream_text::listUnreadable.arg(itemsAction(t)));
        joinedVersion += mapped->version;
        const qsizetype items = mapped->size();
        const qsizetype categories = mapped->categories.size();
        counts[index] = items;
        // The version is known before anything is written: an unchanged catalogue keeps its
        // whole-catalogue record and only gets its categories and index refreshed. Each type is one
        // transaction; a write that fails (a full disk) ends the load before the meta record claims
        // a catalogue that is not there.
        const Result<bool> cached = co_await catalog::cacheSection(playlistId, t, std::move(mapped), nowIso(),
                                                                   index == types.size() - 1);
        if (!cached)
            co_return R::fail(cached.error());
        const bool unchanged = cached.value();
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
