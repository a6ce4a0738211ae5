/*
 * Keeps one series' seasons, the chosen season and episode, and the playback record, and derives
 * two row models from them. A load ends in show, directly from the cache or after an asynchronous
 * read; show picks the starting episode and updateRows rebuilds both models. Selection changes and
 * watched marks go through updateRows as well, so the rows, the indexes and the changed signal
 * stay in step.
 */
#include "series_episodes.h"

#include "loader/vod_catalog.h"
#include "vod_details.h"

using namespace Qt::StringLiterals;

namespace kelora {

// Null when either index is out of range, as with an empty list. The pointer leads into m_seasons,
// so it must not be kept across a load.
const vod::Episode* SeriesEpisodes::selected() const {
    if (m_seasonIndex < 0 || m_seasonIndex >= m_seasons.size())
        return nullptr;
    const auto& episodes = m_seasons[m_seasonIndex].episodes;
    if (m_episodeIndex < 0 || m_episodeIndex >= episodes.size())
        return nullptr;
    return &episodes[m_episodeIndex];
}

QString SeriesEpisodes::selectedEpisodeId() const {
    const vod::Episode* e = selected();
    return e ? e->id : QString();
}

void SeriesEpisodes::load(VodCatalog& catalog, std::optional<ProviderMeta> provider, QString seriesId,
                          LastWatched lastWatched) {
    // The number goes up even when the cache answers at once, so a read still pending for the
    // previous series finds itself outdated.
    const quint64 generation = ++m_generation;
    m_lastWatched = std::move(lastWatched);
    m_loading = false;
    // The cache comes before the credential check: with a provider given, cached episodes are
    // shown without a loading phase and whatever its type.
    if (const auto cached = provider ? catalog.cachedSeriesInfo(provider->id, seriesId) : std::nullopt) {
        show(vod::buildSeasons(cached->value("episodes"_L1)), {}, vod::seasonPosters(*cached));
        return;
    }
    const bool xtream = provider && provider->type == ProviderType::Xtream && provider->username &&
                        !provider->username->isEmpty() && provider->password &&
                        !provider->password->isEmpty();
    if (!xtream) {
        show({}, u"Episodes are only available for Xtream series playlists."_s);
        return;
    }
    // Set before show, which emits changed, so that views see the cleared list and the loading
    // state together. The empty list also keeps show from asking for the playback record yet.
    m_loading = true;
    show({}, {});
    QCoro::connect(loadTask(this, &catalog, *provider, seriesId, generation), this, [] {});
}

QCoro::Task<void> SeriesEpisodes::loadTask(QPointer<SeriesEpisodes> self, QPointer<VodCatalog> catalog,
                                           ProviderMeta provider, QString seriesId, quint64 generation) {
    if (!catalog)
        co_return;
    const auto info = co_await catalog->seriesInfo(provider, seriesId);
    // Stops when the object is gone or a newer load has begun. The loading flag is left alone
    // then, because it belongs to the newer load.
    if (!self || self->m_generation != generation)
        co_return;
    self->m_loading = false;
    if (!info) {
        self->show({}, info.error().isEmpty() ? u"Failed to load episodes."_s : info.error());
        co_return;
    }
    QList<vod::Season> seasons = vod::buildSeasons(info.value().value("episodes"_L1));
    // An answer without episodes gets its own message, so an empty list is not mistaken for a
    // failed read.
    const QString message = seasons.isEmpty() ? u"No episodes found for this series."_s : QString();
    self->show(std::move(seasons), message, vod::seasonPosters(info.value()));
}

// A new list opens at the episode last watched, else at the first.
void SeriesEpisodes::show(QList<vod::Season> seasons, QString message, QHash<int, QString> posters) {
    m_seasons = std::move(seasons);
    m_message = std::move(message);
    m_posters = std::move(posters);
    m_seasonIndex = 0;
    m_episodeIndex = 0;
    // The record is asked for only when there are episodes to match it with. An episode id missing
    // from the list leaves the selection at the first season and episode.
    m_record = m_seasons.isEmpty() || !m_lastWatched ? std::nullopt : m_lastWatched();
    const std::optional<QString> last = m_record ? m_record->childId : std::nullopt;
    if (last)
        for (int s = 0; s < m_seasons.size(); ++s)
            for (int e = 0; e < m_seasons[s].episodes.size(); ++e)
                if (m_seasons[s].episodes[e].id == *last) {
                    m_seasonIndex = s;
                    m_episodeIndex = e;
                }
    // The rows and indexes are up to date before selectionChanged goes out, so its listeners can
    // read the new selection.
    updateRows();
    emit selectionChanged();
}

void SeriesEpisodes::updateRows() {
    QList<QVariantMap> seasons;
    for (int i = 0; i < m_seasons.size(); ++i)
        seasons << QVariantMap{{u"label"_s, m_seasons[i].label},
                               {u"selected"_s, i == m_seasonIndex},
                               {u"poster"_s, m_posters.value(m_seasons[i].season)}};
    m_seasonRows.setRows(seasons);
    QList<QVariantMap> episodes;
    if (m_seasonIndex >= 0 && m_seasonIndex < m_seasons.size()) {
        const auto& list = m_seasons[m_seasonIndex].episodes;
        for (int i = 0; i < list.size(); ++i) {
            const vod::Episode& e = list[i];
            double progress = -1;
            // Only the episode named by the record can have a share: position 45 of 60 gives 0.75.
            // The others keep -1, as does one without a usable duration.
            if (m_record && m_record->childId == e.id && m_record->positionSeconds &&
                m_record->durationSeconds && *m_record->durationSeconds > 0)
                progress = std::clamp(double(*m_record->positionSeconds) / double(*m_record->durationSeconds),
                                      0.0, 1.0);
            // An episode finished once but now stopped part-way again is not marked as watched, so
            // its progress shows instead.
            const bool watched = m_record && m_record->watchedIds.contains(e.id) &&
                                 !(m_record->childId == e.id && m_record->positionSeconds);
            // The helper reads a JSON object, so the text is wrapped in one; if it yields nothing,
            // the provider's own text is shown.
            const QString duration = vod::durationFromInfo(QJsonObject{{u"duration"_s, e.duration}});
            episodes << QVariantMap{
                {u"number"_s, u"E%1"_s.arg(e.episodeNum)},
                {u"title"_s, vod::providerText(e.title)},
                {u"duration"_s, duration.isEmpty() ? vod::providerText(e.duration, 20) : duration},
                {u"plot"_s, vod::providerText(e.plot, vod::maxLongText)},
                {u"image"_s, vod::providerAddress(e.image)},
                {u"watched"_s, watched},
                {u"progress"_s, progress},
                {u"label"_s, u"E%1 %2"_s.arg(e.episodeNum).arg(e.title)},
                {u"selected"_s, i == m_episodeIndex}};
        }
    }
    // The selected flag is part of the rows, so moving within a season changes values but not the
    // count, and the delegates stay.
    m_episodeRows.setRows(episodes);
    emit changed();
}

void SeriesEpisodes::selectSeason(int index) {
    if (index < 0 || index >= m_seasons.size())
        return;
    m_seasonIndex = index;
    // An episode index from the old season has no meaning in the new one, so selection restarts at
    // the first. If the season is empty, selected gives null.
    m_episodeIndex = 0;
    updateRows();
    emit selectionChanged();
}

void SeriesEpisodes::selectEpisode(int index) {
    if (m_seasonIndex < 0 || m_seasonIndex >= m_seasons.size() || index < 0 ||
        index >= m_seasons[m_seasonIndex].episodes.size())
        return;
    m_episodeIndex = index;
    updateRows();
    emit selectionChanged();
}

bool SeriesEpisodes::selectEpisodeId(const QString& id) {
    // Searches all seasons, not just the chosen one, and takes the first match. Without a match
    // the selection and rows stay as they were, and no signal goes out.
    for (int si = 0; si < m_seasons.size(); ++si)
        for (int ei = 0; ei < m_seasons[si].episodes.size(); ++ei)
            if (m_seasons[si].episodes[ei].id == id) {
                m_seasonIndex = si;
                m_episodeIndex = ei;
                updateRows();
                emit selectionChanged();
                return true;
            }
    return false;
}

void SeriesEpisodes::refreshWatched() {
    if (m_seasons.isEmpty() || !m_lastWatched)
        return;
    // Only the marks and shares are recomputed. The selection stays where it is, even if the
    // record now names another episode, so selectionChanged is not emitted.
    m_record = m_lastWatched();
    updateRows();
}

} // namespace kelora
