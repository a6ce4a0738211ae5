#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <memory>
#include <vector>

namespace kelora {

// One provider's live channels sorted by name in the user's locale (ties in provider order),
// with what the screens filter and look up by. Made once per channel list, off the UI thread
// when the loader reads the list, so that choosing a category filters instead of sorting and no
// screen compares names again.
class LiveChannelOrder {
public:
    struct Entry {
        qsizetype stream = 0;   // place in the provider's list
        QString key;            // catalog::channelKey()
        QString guideId;        // guideIdOf()
        QString categoryId;     // as text; empty when absent or null
        bool stableKey = false; // the key is the record's own (catalog::itemKey), not a place
    };

    static std::shared_ptr<const LiveChannelOrder> build(const QJsonArray& streams);

    // The guide channel id of a stream: its epg_channel_id, else "stream_{key}" when that is
    // absent or null.
    static QString guideIdOf(const QJsonObject& stream, const QString& key);

    // Every channel, sorted.
    const std::vector<Entry>& entries() const { return m_entries; }
    // The sorted place of the first channel (in provider order) with this key; -1 without one.
    int rankOfKey(const QString& key) const;
    // Whether some channel has this key twice.
    bool keysRepeat() const { return m_keysRepeat; }
    // Whether some channel is a favourite by isFavorite().
    bool anyOf(const QSet<QString>& keys) const;
    // The one rule for a favourite: a key of the record's own in the set. A place in the list is
    // never one, since it can look like another channel's numeric id.
    static bool isFavorite(const Entry& e, const QSet<QString>& favorites) {
        return e.stableKey && favorites.contains(e.key);
    }

private:
    std::vector<Entry> m_entries;
    std::vector<int> m_rankOfStream;
    QHash<QString, qsizetype> m_firstStream; // key -> first place in the provider's list, plus 1
    bool m_keysRepeat = false;
    bool m_placeKeys = false; // some channel has no id
};

} // namespace kelora
