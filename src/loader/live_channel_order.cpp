/*
 * Sorts a provider's channels once and keeps what is needed to find them again. build makes an
 * entry and a collation key per stream, sorts the keys, then moves the entries into sorted order
 * while recording each stream's rank. Look-ups by key go from the key to its first stream and from
 * there to the rank. The result is handed out as const, so it does not change after build.
 */
#include "live_channel_order.h"

#include "catalog/records.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
QString idText(const QJsonValue& v) {
    if (v.isString())
        return v.toString();
    return v.isUndefined() || v.isNull() ? QString() : v.toVariant().toString();
}

// An id as text without going through a variant in the common case of text.
QString valueText(const QJsonValue& v) {
    return v.isString() ? v.toString() : v.toVariant().toString();
}

QString guideIdFrom(const QJsonValue& epg, const QString& key) {
    return epg.isUndefined() || epg.isNull() ? u"stream_"_s + key : valueText(epg);
}
} // namespace

QString LiveChannelOrder::guideIdOf(const QJsonObject& stream, const QString& key) {
    return guideIdFrom(stream.value(QLatin1String("epg_channel_id")), key);
}

std::shared_ptr<const LiveChannelOrder> LiveChannelOrder::build(const QJsonArray& streams) {
    auto order = std::make_shared<LiveChannelOrder>();
    const qsizetype n = streams.size();
    std::vector<std::pair<QCollatorSortKey, qsizetype>> keys;
    keys.reserve(static_cast<size_t>(n));
    std::vector<Entry> entries;
    entries.reserve(static_cast<size_t>(n));
    order->m_firstStream.reserve(n);
    // One sort key per name: comparing names pairwise is far slower on big lists.
    QCollator collator{QLocale()};
    for (qsizetype i = 0; i < n; ++i) {
        const QJsonObject o = streams.at(i).toObject();
        Entry e;
        e.stream = i;
        e.key = catalog::itemKey(o);
        // Set before the place fills an empty key, since afterwards the two kinds of key look
        // alike.
        e.stableKey = !e.key.isEmpty();
        if (!e.stableKey)
            e.key = QString::number(i);
        e.guideId = guideIdFrom(o.value(QLatin1String("epg_channel_id")), e.key);
        e.categoryId = idText(o.value(QLatin1String("category_id")));
        order->m_placeKeys = order->m_placeKeys || !e.stableKey;
        // Places are stored plus 1 so that 0 can mean new. Keys "7", "9", "7" store 1 and 2, and
        // the third finds 1 and sets m_keysRepeat. The reference is used up before the next
        // insertion, which could move it.
        qsizetype& first = order->m_firstStream[e.key]; // one look-up; 0 while new
        if (first)
            order->m_keysRepeat = true;
        else
            first = i + 1;
        keys.emplace_back(collator.sortKey(o.value(QLatin1String("name")).toString()), i);
        entries.push_back(std::move(e));
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    order->m_entries.reserve(entries.size());
    order->m_rankOfStream.resize(entries.size());
    // Names C, A, B sort to streams 1, 2, 0, so the ranks by stream become 2, 0, 1. Each stream
    // occurs once in keys, so no entry is moved from twice.
    for (const auto& k : keys) {
        order->m_rankOfStream[static_cast<size_t>(k.second)] = static_cast<int>(order->m_entries.size());
        order->m_entries.push_back(std::move(entries[static_cast<size_t>(k.second)]));
    }
    return order;
}

int LiveChannelOrder::rankOfKey(const QString& key) const {
    const auto it = m_firstStream.constFind(key);
    // Undoes the plus 1 of build before indexing the ranks.
    return it == m_firstStream.constEnd() ? -1 : m_rankOfStream[static_cast<size_t>(*it - 1)];
}

bool LiveChannelOrder::anyOf(const QSet<QString>& keys) const {
    if (keys.isEmpty())
        return false;
    if (m_placeKeys || m_keysRepeat) // a place may look like an id: check the channels themselves
        return std::any_of(m_entries.begin(), m_entries.end(),
                           [&](const Entry& e) { return isFavorite(e, keys); });
    // Here every key is a record's own and unique, so finding it in the hash is enough, and the
    // cost follows the size of the set instead of the channel list.
    return std::any_of(keys.begin(), keys.end(), [&](const QString& k) { return m_firstStream.contains(k); });
}

} // namespace kelora
