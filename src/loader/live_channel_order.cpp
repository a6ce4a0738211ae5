#include "live_channel_order.h"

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
} // namespace

QString LiveChannelOrder::channelKey(const QJsonObject& stream, qsizetype position) {
    for (const char* field : {"stream_id", "series_id"}) {
        const QJsonValue v = stream.value(QLatin1String(field));
        if (!v.isUndefined() && !v.isNull())
            return v.toVariant().toString();
    }
    return QString::number(position);
}

QString LiveChannelOrder::guideIdOf(const QJsonObject& stream, const QString& key) {
    const QJsonValue v = stream.value(QLatin1String("epg_channel_id"));
    return v.isUndefined() || v.isNull() ? u"stream_"_s + key : v.toVariant().toString();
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
        const QJsonValue stream = o.value(QLatin1String("stream_id"));
        e.hasId = !stream.isUndefined() && !stream.isNull();
        if (!e.hasId) {
            const QJsonValue series = o.value(QLatin1String("series_id"));
            e.hasId = !series.isUndefined() && !series.isNull();
        }
        e.key = channelKey(o, i);
        e.guideId = guideIdOf(o, e.key);
        e.categoryId = idText(o.value(QLatin1String("category_id")));
        order->m_placeKeys = order->m_placeKeys || !e.hasId;
        if (order->m_firstStream.contains(e.key))
            order->m_keysRepeat = true;
        else
            order->m_firstStream.insert(e.key, i);
        keys.emplace_back(collator.sortKey(o.value(QLatin1String("name")).toString()), i);
        entries.push_back(std::move(e));
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    order->m_entries.reserve(entries.size());
    order->m_rankOfStream.resize(entries.size());
    for (const auto& k : keys) {
        order->m_rankOfStream[static_cast<size_t>(k.second)] = static_cast<int>(order->m_entries.size());
        order->m_entries.push_back(std::move(entries[static_cast<size_t>(k.second)]));
    }
    return order;
}

int LiveChannelOrder::rankOfKey(const QString& key) const {
    const auto it = m_firstStream.constFind(key);
    return it == m_firstStream.constEnd() ? -1 : m_rankOfStream[static_cast<size_t>(*it)];
}

bool LiveChannelOrder::anyOf(const QSet<QString>& keys) const {
    if (keys.isEmpty())
        return false;
    if (m_placeKeys || m_keysRepeat) // a place may look like an id: check the channels themselves
        return std::any_of(m_entries.begin(), m_entries.end(),
                           [&](const Entry& e) { return e.hasId && keys.contains(e.key); });
    return std::any_of(keys.begin(), keys.end(), [&](const QString& k) { return m_firstStream.contains(k); });
}

} // namespace kelora
