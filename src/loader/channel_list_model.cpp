/*
 * Lists the channels of one category as sorted rows that refer by index to the provider's stream
 * array. Source, playlist id and category id are the inputs; a change to one of them, or to the
 * followed data, runs rebuild, which filters, sorts and then swaps streams, favourites and rows
 * together in one model reset. The accessors read that snapshot, so a row index holds only until
 * the next reset.
 */
#include "channel_list_model.h"

#include "category_list_model.h"
#include "main_data_model.h"

#include <QCollator>
#include <QJsonObject>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
QString text(const QJsonObject& o, const char* field) {
    return o.value(QLatin1String(field)).toString();
}

// The stream id, else the series id, else the channel's place in the provider's list.
QString keyOf(const QJsonObject& o, qsizetype position) {
    // Null counts as absent, but 0 is a real id and gives "0". A channel at position 4 with
    // neither field gets the key "4".
    for (const char* field : {"stream_id", "series_id"}) {
        const QJsonValue v = o.value(QLatin1String(field));
        if (!v.isUndefined() && !v.isNull())
            return v.toVariant().toString();
    }
    return QString::number(position);
}
} // namespace

ChannelListModel::ChannelListModel(QObject* parent) : QAbstractListModel(parent) {}

void ChannelListModel::setSource(MainDataModel* source) {
    if (source == m_source)
        return;
    followLiveData(this, m_source.data(), source, &ChannelListModel::rebuild);
    m_source = source;
    emit sourceChanged();
    rebuild();
}

void ChannelListModel::setPlaylistId(const QString& id) {
    if (id == m_playlistId)
        return;
    m_playlistId = id;
    // Announced before the rebuild, so a directly connected slot that reads rows here still sees
    // the previous selection's.
    emit selectionChanged();
    rebuild();
}

void ChannelListModel::setCategoryId(const QString& id) {
    if (id == m_categoryId)
        return;
    m_categoryId = id;
    emit selectionChanged();
    rebuild();
}

void ChannelListModel::rebuild() {
    const int before = count();
    QJsonArray streams;
    QSet<QString> favorites;
    QList<Row> rows;
    bool listed = false;
    // An empty playlist or category id leaves listed false and so clears the model, even if a
    // category record without an id would compare equal to the empty text.
    if (m_source && !m_playlistId.isEmpty() && !m_categoryId.isEmpty()) {
        for (const QJsonValue& c : CategoryListModel::categoriesOf(*m_source, m_playlistId))
            listed = listed || CategoryListModel::idOf(c) == m_categoryId;
    }
    if (listed) {
        streams = m_source->providerData().dataByPlaylist().value(m_playlistId).streams;
        favorites = m_source->favoritesByPlaylist().value(m_playlistId);
        const bool favoritesOnly = m_categoryId == QLatin1String(CategoryListModel::favoritesId);
        for (qsizetype i = 0; i < streams.size(); ++i) {
            const QJsonObject o = streams.at(i).toObject();
            const QString key = keyOf(o, i);
            // For category "5", streams B (5), C (7) and A (5) at places 0, 1 and 2 give rows for
            // 0 and 2; sorting by name then puts place 2 first.
            const bool member =
                favoritesOnly ? favorites.contains(key)
                              : o.value(QLatin1String("category_id")).toVariant().toString() == m_categoryId;
            if (member)
                rows.append({i, key});
        }
        QCollator collator;
        // Stable, so channels whose names compare equal stay in provider order and do not swap
        // between rebuilds.
        std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
            return collator.compare(text(streams.at(a.stream).toObject(), "name"),
                                    text(streams.at(b.stream).toObject(), "name")) < 0;
        });
    }
    // The new lists are complete before the reset starts, and all three members change within it:
    // m_rows holds indexes into m_streams, so neither may be replaced alone.
    beginResetModel();
    m_streams = streams;
    m_favorites = favorites;
    m_rows = rows;
    endResetModel();
    if (count() != before)
        emit countChanged();
}

QJsonObject ChannelListModel::channel(int row) const {
    // A row outside the list, such as the -1 from rowOfKey, gives an empty object.
    return row >= 0 && row < count() ? m_streams.at(m_rows.at(row).stream).toObject() : QJsonObject();
}

int ChannelListModel::rowOfKey(const QString& channelKey) const {
    // A linear search in sorted order; if a key repeats, the topmost row wins.
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).key == channelKey)
            return static_cast<int>(i);
    return -1;
}

int ChannelListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant ChannelListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows.at(index.row());
    // The model row is the sorted place, while row.stream is the place in the provider's array.
    const QJsonObject o = m_streams.at(row.stream).toObject();
    const QString icon = text(o, "stream_icon");
    switch (role) {
    case IdRole:
        return QString(u"stream_"_s + row.key);
    case ChannelKeyRole:
        return row.key;
    case NumberRole:
        return QString::number(index.row() + 1);
    case Qt::DisplayRole:
    case NameRole:
        return text(o, "name");
    case LogoRole:
        return icon.isEmpty() ? u"TV"_s : QString();
    case StreamIconRole:
        return icon;
    case UrlRole:
        return text(o, "url");
    case EpgChannelIdRole:
        // Passed on with its JSON type instead of being turned into text like the key.
        return o.value(QLatin1String("epg_channel_id")).toVariant();
    case FavoriteRole:
        return m_favorites.contains(row.key);
    default:
        return {};
    }
}

QHash<int, QByteArray> ChannelListModel::roleNames() const {
    // Qt::DisplayRole gets no name here although data answers it with the same text as NameRole.
    return {{IdRole, "id"},
            {ChannelKeyRole, "channelKey"},
            {NumberRole, "number"},
            {NameRole, "name"},
            {LogoRole, "logo"},
            {StreamIconRole, "streamIcon"},
            {UrlRole, "url"},
            {EpgChannelIdRole, "epgChannelId"},
            {FavoriteRole, "favorite"}};
}

} // namespace kelora
