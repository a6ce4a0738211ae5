#include "guide_index.h"

#include "platform/async.h"

#include <QJsonObject>
#include <QPointer>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace kelora {

std::shared_ptr<const GuideIndex> GuideIndex::build(const QJsonArray& programmes) {
    auto index = std::make_shared<GuideIndex>();
    for (const QJsonValue& v : programmes) {
        const QJsonObject o = v.toObject();
        GuideProgramme p;
        p.start = o.value(QLatin1String("start")).toInteger();
        p.stop = o.value(QLatin1String("stop")).toInteger();
        p.title = o.value(QLatin1String("title")).toString();
        p.description = o.value(QLatin1String("description")).toString();
        index->m_groups[o.value(QLatin1String("channel_id")).toVariant().toString()].append(std::move(p));
    }
    for (QList<GuideProgramme>& group : index->m_groups)
        std::stable_sort(group.begin(), group.end(),
                         [](const GuideProgramme& a, const GuideProgramme& b) { return a.start < b.start; });
    return index;
}

std::shared_ptr<const GuideIndex> GuideIndex::fromGroups(QHash<QString, QList<GuideProgramme>> groups) {
    auto index = std::make_shared<GuideIndex>();
    index->m_groups = std::move(groups);
    return index;
}

const QList<GuideProgramme>* GuideIndex::find(const QString& channelId) const {
    const auto it = m_groups.constFind(channelId);
    return it == m_groups.constEnd() ? nullptr : &*it;
}

const GuideProgramme* GuideIndex::current(const QList<GuideProgramme>* group, qint64 now) {
    if (!group)
        return nullptr;
    for (const GuideProgramme& p : *group) {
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
    if (m_building.value(playlistId) == m_generation)
        return nullptr;
    m_building.insert(playlistId, m_generation);
    const quint64 generation = m_generation;
    // A big guide takes a while to group: the grid draws its rows meanwhile.
    QCoro::connect(runOn(Pool::Compute, [programmes] { return GuideIndex::build(programmes); }), this,
                   [this, playlistId, generation](std::shared_ptr<const GuideIndex> index) {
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
    ++m_generation;
    m_entries.clear();
}

} // namespace kelora
