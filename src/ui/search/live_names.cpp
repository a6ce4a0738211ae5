/*
 * Prepares a provider's channels and guide programmes for text search and keeps the latest
 * prepared form for each playlist id. channelNames() and guideNames() each ask a static cache of
 * their own, which returns the stored form while the caller passes the same shared list and
 * otherwise builds a new one in its place. Each prepared form keeps its source list, and the cache
 * check compares against that.
 */
#include "live_names.h"

#include "catalog/records.h"

#include <QMutex>
#include <cstring>

namespace kelora::search {

namespace {

// The identity of a list's shared data. A list held in a cache keeps its data alive and cannot be
// changed in place without detaching from it, so the same identity means the same content.
const void* identity(const QJsonArray& list) {
    static_assert(sizeof(QJsonArray) == sizeof(void*), "QJsonArray is one shared-data pointer");
    const void* d = nullptr;
    std::memcpy(&d, static_cast<const void*>(&list), sizeof d);
    return d;
}

template <typename T, QJsonArray T::*Source> class PreparedCache {
public:
    template <typename Make>
    std::shared_ptr<const T> get(const QString& playlistId, const QJsonArray& list, Make make) {
        {
            QMutexLocker lock(&m_mutex);
            const auto found = m_entries.constFind(playlistId);
            if (found != m_entries.constEnd() && identity((*found).get()->*Source) == identity(list))
                return *found;
        }
        // Built outside the lock, so a long build does not hold up other lookups. Two threads that
        // miss together both build, and the later insert stays in the cache.
        std::shared_ptr<const T> made = make(list);
        QMutexLocker lock(&m_mutex);
        m_entries.insert(playlistId, made);
        return made;
    }

private:
    QMutex m_mutex;
    QHash<QString, std::shared_ptr<const T>> m_entries;
};

QString text(const QJsonObject& o, const char* field) {
    return catalog::textOf(o.value(QLatin1String(field)));
}

} // namespace

std::vector<quint32> GuideNames::find(QByteArrayView needle) const {
    std::vector<quint32> out;
    // Every programme has two texts, so text n belongs to programme n / 2: hits 6 and 7 both give
    // 3. Only the last entry is compared, which relies on the hits of one programme being next to
    // each other.
    for (quint32 hit : texts.find(needle))
        if (out.empty() || out.back() != hit / 2)
            out.push_back(hit / 2);
    return out;
}

std::shared_ptr<const ChannelNames> channelNames(const QString& playlistId, const QJsonArray& streams) {
    static PreparedCache<ChannelNames, &ChannelNames::streams> cache;
    return cache.get(playlistId, streams, [](const QJsonArray& list) {
        auto out = std::make_shared<ChannelNames>();
        out->streams = list;
        out->names.reserve(list.size(), list.size() * 16);
        for (qsizetype i = 0; i < list.size(); ++i) {
            const QJsonObject stream = list.at(i).toObject();
            // Appended even when empty, so that text i stays the name of stream i.
            out->names.append(text(stream, "name"));
            const QString guideId = text(stream, "epg_channel_id");
            if (!guideId.isEmpty() && !out->byGuideId.contains(guideId))
                out->byGuideId.insert(guideId, quint32(i));
        }
        return std::shared_ptr<const ChannelNames>(std::move(out));
    });
}

std::shared_ptr<const GuideNames> guideNames(const QString& playlistId, const QJsonArray& programs) {
    static PreparedCache<GuideNames, &GuideNames::programs> cache;
    return cache.get(playlistId, programs, [](const QJsonArray& list) {
        auto out = std::make_shared<GuideNames>();
        out->programs = list;
        out->texts.reserve(2 * list.size(), list.size() * 64);
        for (const QJsonValue& v : list) {
            const QJsonObject programme = v.toObject();
            // Both texts go in even when empty, because find() halves text positions to get the
            // programme.
            out->texts.append(text(programme, "title"));
            out->texts.append(text(programme, "description"));
        }
        return std::shared_ptr<const GuideNames>(std::move(out));
    });
}

} // namespace kelora::search
