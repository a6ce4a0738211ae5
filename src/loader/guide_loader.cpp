#include "guide_loader.h"

#include "catalog/guide_days.h"
#include "catalog/provider_data.h"
#include "platform/async.h"
#include "provider/catchup.h"
#include "provider/xmltv.h"

#include <QDateTime>
#include <QHash>

namespace kelora {

namespace {
// Seconds each guide channel is moved by: an M3U entry's tvg-shift (hours) applies to the programmes
// of its tvg-id. Entries sharing an id share its programmes, so the first shift given counts.
QHash<QString, qint64> guideShifts(const QJsonArray& streams) {
    QHash<QString, qint64> shifts;
    for (const QJsonValue& v : streams) {
        const QJsonObject s = v.toObject();
        const double hours = s.value(QLatin1String("tvg_shift")).toDouble();
        const QString id = s.value(QLatin1String("epg_channel_id")).toString();
        if (hours != 0 && !id.isEmpty() && !shifts.contains(id))
            shifts.insert(id, qRound64(hours * 3600));
    }
    return shifts;
}

void applyShifts(const QHash<QString, qint64>& shifts, QList<Programme>& programmes) {
    if (shifts.isEmpty())
        return;
    for (Programme& p : programmes)
        if (const auto it = shifts.constFind(p.channel_id); it != shifts.cend()) {
            p.start += *it;
            p.stop += *it;
        }
}

// The guide ids a provider's channels can be matched by: a multi-country guide lists many more.
// Null (keep all) without channels, so that a guide read before its catalogue still shows.
std::shared_ptr<const XmltvReader::Channels> guideChannels(const QJsonArray& streams) {
    if (streams.isEmpty())
        return nullptr;
    auto ids = std::make_shared<XmltvReader::Channels>();
    ids->reserve(streams.size());
    for (const QJsonValue& v : streams) {
        const QJsonObject s = v.toObject();
        const QJsonValue epg = s.value(QLatin1String("epg_channel_id"));
        if (!epg.isUndefined() && !epg.isNull())
            ids->insert(epg.toVariant().toString().toUtf8());
        // A channel without a guide id is looked up by its own.
        const QJsonValue id = s.value(QLatin1String("stream_id"));
        if (!id.isUndefined() && !id.isNull())
            ids->insert(id.toVariant().toString().toUtf8());
    }
    return ids;
}

// The days store's window for a provider: its catch-up depth back, a week ahead. The writer goes
// with the sink; it drops its rows unless the download succeeds.
std::pair<std::shared_ptr<GuideSink>, std::shared_ptr<catalog::GuideDaysWriter>>
daysSink(QString playlistId, const QJsonArray& streams, QHash<QString, qint64> shifts, qint64 now) {
    auto writer = std::make_shared<catalog::GuideDaysWriter>(playlistId);
    auto sink = std::make_shared<GuideSink>();
    sink->from = now - catchup::depthDays(streams) * 86400LL;
    sink->to = now + catchup::maxDays * 86400LL;
    sink->channels = guideChannels(streams);
    // The sink runs on the download's worker thread, as does the writer.
    sink->write = [w = writer.get(), shifts = std::move(shifts)](QList<Programme>&& batch) {
        applyShifts(shifts, batch);
        QList<catalog::DayProgramme> rows;
        rows.reserve(batch.size());
        for (Programme& p : batch)
            rows.append({std::move(p.channel_id), p.start, p.stop, std::move(p.title),
                         std::move(p.description), std::move(p.icon)});
        w->write(std::move(rows));
    };
    return std::make_pair(sink, writer);
}
} // namespace

QCoro::Task<ProviderRecord> withPlaylistGuide(ProviderRecord provider) {
    // Also read when the user's guide is set: the add form may have copied the playlist's into it.
    if (provider.isM3u() && provider.playlist_epg_url.isEmpty()) {
        const std::optional<ProviderMeta> meta = co_await catalog::getMeta(provider.id);
        if (meta && meta->playlist_epg_url)
            provider.playlist_epg_url = *meta->playlist_epg_url;
    }
    co_return provider;
}

QCoro::Task<Result<QJsonArray>> loadGuide(ProviderRecord provider, bool force) {
    using R = Result<QJsonArray>;
    provider = co_await withPlaylistGuide(std::move(provider));
    const std::optional<QString> url = guideUrlOf(provider);
    if (!url)
        co_return R::ok({});
    if (!force) {
        const std::optional<QJsonArray> cached = co_await catalog::getGuide(provider.id);
        if (cached && !cached->isEmpty()) {
            const std::optional<ProviderMeta> meta = co_await catalog::getMeta(provider.id);
            // A guide cached before the days store existed is fetched again to fill it.
            if (!isGuideTimeStale(meta ? meta->epg_last_fetched_at : std::nullopt) &&
                co_await catalog::hasGuideDays(provider.id))
                co_return R::ok(*cached);
        }
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QJsonArray streams = co_await catalog::getStreams(provider.id, ContentType::Live);
    const QHash<QString, qint64> shifts = guideShifts(streams);
    auto [sink, writer] = daysSink(provider.id, streams, shifts, now);
    auto fetched = co_await fetchGuide(*url, provider.id, now, sink, guideIsPlaylistsWord(provider));
    if (!fetched) {
        // Dropping the rows written so far is a store write: not on the caller's thread.
        co_await runOn(Pool::Database, [w = std::move(writer)]() mutable { w.reset(); });
        co_return R::fail(fetched.error());
    }
    // The writer and its connection go once the days are kept, before the next 24 hours are stored.
    co_await runOn(Pool::Database, [w = std::move(writer)]() mutable {
        w->commit();
        w.reset();
    });
    QJsonArray programmes;
    {
        // The records go as soon as their JSON exists: a week's guide makes tens of megabytes of each.
        QList<Programme> list = std::move(fetched).value();
        applyShifts(shifts, list);
        programmes = programmesToJson(list);
    }
    co_await catalog::putGuide(provider.id, programmes);
    std::optional<ProviderMeta> meta = co_await catalog::getMeta(provider.id);
    if (meta) {
        meta->epg_last_fetched_at = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        co_await catalog::putMeta(*meta);
    }
    co_return R::ok(programmes);
}

} // namespace kelora
