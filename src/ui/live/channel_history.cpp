/*
 * Keeps each provider's recent channels as a JSON array inside one settings object. Every change
 * reads that whole object, replaces or removes one provider's array and writes it all back, so the
 * other providers' lists are carried along. Nothing is cached between calls.
 */
#include "channel_history.h"

#include "platform/settings.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace kelora {

QJsonObject ChannelHistory::load() const {
    return m_settings ? m_settings->channelHistory() : QJsonObject();
}

void ChannelHistory::save(const QJsonObject& all) {
    if (m_settings)
        m_settings->setChannelHistory(all);
}

QVariantList ChannelHistory::read(const QString& playlistId) const {
    QVariantList entries;
    for (const QJsonValue& v : load().value(playlistId).toArray()) {
        // Entries without a channel id are skipped and do not count towards the limit; they vanish
        // from the settings at the next `record`.
        if (!v.isObject() || v.toObject().value("channelId").toString().isEmpty())
            continue;
        entries.append(v.toObject().toVariantMap());
        if (entries.size() == limit)
            break;
    }
    return entries;
}

QVariantList ChannelHistory::record(const QString& playlistId, const QVariantMap& channel,
                                    const QDateTime& now) {
    const QString channelId = channel.value(u"id"_s).toString();
    QVariantList entries = read(playlistId);
    // A channel without an id leaves the stored list untouched, with no write.
    if (channelId.isEmpty())
        return entries;
    QVariantMap entry{{u"playlistId"_s, playlistId},
                      {u"channelId"_s, channelId},
                      {u"name"_s, channel.value(u"name"_s).toString()},
                      {u"lastPlayedAt"_s, now.toUTC().toString(Qt::ISODateWithMs)}};
    for (const char* field : {"number", "streamIcon"}) {
        const QString value = channel.value(QLatin1String(field)).toString();
        // An absent or empty number or icon leaves its field out of the entry.
        if (!value.isEmpty())
            entry.insert(QLatin1String(field), value);
    }
    // Removing the channel's older entry before prepending makes a replay move it to the front
    // with its new name and time.
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const QVariant& e) {
                                     return e.toMap().value(u"channelId"_s).toString() == channelId;
                                 }),
                  entries.end());
    entries.prepend(entry);
    // Ten entries plus a new channel make eleven, and the oldest is dropped.
    while (entries.size() > limit)
        entries.removeLast();
    QJsonObject all = load();
    all.insert(playlistId, QJsonArray::fromVariantList(entries));
    save(all);
    return entries;
}

void ChannelHistory::clear(const QString& playlistId) {
    QJsonObject all = load();
    if (!all.contains(playlistId))
        return;
    all.remove(playlistId);
    save(all);
}

} // namespace kelora
