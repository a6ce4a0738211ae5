/*
 * Groups a provider's programmes by channel and caches the result per provider. `GuideCache::get`
 * starts `build` on a worker and returns null until `built` is emitted, after which the caller
 * asks again. A generation number, raised by `invalidate`, tells current results from those of
 * older data.
 */
#include "guide_index.h"

#include "platform/async.h"

#include <QJsonObject>
#include <QPointer>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
QString channelIdOf(const QJsonValue& v) {
    // Guides carry text ids; numbers are rare enough to take the slow road.
    return v.isString() ? v.toString() : v.toVariant().toString();
}
} // namespace

std::shared_ptr<const GuideIndex> GuideIndex::build(const QJsonArray& programmes) {
    auto index = std::make_shared<GuideIndex>();
    index->m_programmes = programmes;
    // Guides usually list a channel's programmes one after another: a run of the same channel
    // needs no hash look-up.
    QString runId;
    // Points into the hash, where an insertion may move values, so it is taken anew at each change
    // of channel. For the ids a, a, b, a the places become a: 0, 1, 3 and b: 2.
    QList<qsizetype>* run = nullptr;
    const qsizetype n = programmes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QString id = channelIdOf(programmes.at(i).toObject().value(QLatin1String("channel_id")));
        if (!run || id != runId) {
            run = &index->m_positions[id];
            runId = id;
        }
        run->append(i);
    }
    return index;
}

// Leaves `m_positions` empty, so `find` answers from the finished groups alone.
std::shared_ptr<const GuideIndex> GuideIndex::fromGroups(QHash<QString, QList<GuideProgramme>> groups) {
    auto index = std::make_shared<GuideIndex>();
    for (auto it = groups.begin(); it != groups.end(); ++it)
        index->m_groups.insert(it.key(),
                               std::make_shared<const QList<GuideProgramme>>(std::move(it.value())));
    return index;
}

const QList<GuideProgramme>* GuideIndex::find(const QString& channelId) const {
    if (const auto done = m_groups.constFind(channelId); done != m_groups.constEnd())
        return done->get();
    const auto places = m_positions.constFind(channelId);
    if (places == m_positions.constEnd())
        return nullptr;
    auto group = std::make_shared<QList<GuideProgramme>>();
    group->reserve(places->size());
    for (const qsizetype i : *places) {
        const QJsonObject o = m_programmes.at(i).toObject();
        group->append({o.value(QLatin1String("start")).toInteger(),
                       o.value(QLatin1String("stop")).toInteger(), o.value(QLatin1String("title")).toString(),
                       o.value(QLatin1String("description")).toString()});
    }
    // Stable, so programmes with the same start keep the provider's order.
    std::stable_sort(group->begin(), group->end(),
                     [](const GuideProgramme& a, const GuideProgramme& b) { return a.start < b.start; });
    // The list sits behind a shared pointer, so the address returned stays valid while the index
    // lives, even when the hash grows.
    return m_groups.insert(channelId, std::move(group))->get();
}

const GuideProgramme* GuideIndex::current(const QList<GuideProgramme>* group, qint64 now) {
    if (!group)
        return nullptr;
    for (const GuideProgramme& p : *group) {
        // Start is inclusive and stop exclusive: with 100–200 and 200–300, the time 200 gives the
        // second. A gap between programmes gives null.
        if (p.start > now)
            break;
        if (now < p.stop)
            return &p;
    }
    return nullptr;
}

std::shared_ptr<const GuideIndex> GuideCache::get(const QString& playlistId, const QJsonArray& programmes) {
    const auto it = m_entries.constFind(playlistId);
    if (it != m_entries.constEnd() && it->generation == m_generation)
        return it->index;
    // A provider not being grouped reads as 0, which never matches because generations start at 1.
    if (m_building.value(playlistId) == m_generation)
        return nullptr;
    m_building.insert(playlistId, m_generation);
    const quint64 generation = m_generation;
    // A big guide takes a while to group: the grid draws its rows meanwhile.
    QCoro::connect(runOn(Pool::Compute, [programmes] { return GuideIndex::build(programmes); }), this,
                   [this, playlistId, generation](std::shared_ptr<const GuideIndex> index) {
                       // If the data changed and a newer grouping is under way, the mark carries
                       // the newer generation and must stay, or the next `get` would start that
                       // work twice.
                       if (m_building.value(playlistId) == generation)
                           m_building.remove(playlistId);
                       if (generation != m_generation)
                           return; // the data changed meanwhile; the next get() groups again
                       m_entries.insert(playlistId, {std::move(index), generation});
                       emit built(playlistId);
                   });
    return nullptr;
}

void GuideCache::invalidate() {
    // Running builds are not stopped; their older number makes the callback discard them.
    ++m_generation;
    m_entries.clear();
}

} // namespace kelora
