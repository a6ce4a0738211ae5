/*
 * Presents the live channels of one category as list rows, each with its guide blocks for the
 * visible time window. `setChannels` picks the rows and resets the model; the other setters change
 * one input and announce just the roles that depend on it. Blocks are worked out when a view asks
 * for them, from the guide, the window's origin, its width and the current time. Playing is
 * tracked by channel key and focus by row number, and neither is touched by a reset.
 */
#include "guide_rows_model.h"

#include "guide_window.h"
#include "provider/catchup.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
QString text(const QJsonObject& o, const char* field) {
    return o.value(QLatin1String(field)).toString();
}
} // namespace

void GuideRowsModel::setChannels(const QJsonArray& streams, const QSet<QString>& favorites,
                                 const QString& categoryId) {
    // Without a category there will be no rows, so the sorting is spared.
    setChannels(streams, categoryId.isEmpty() ? nullptr : LiveChannelOrder::build(streams), favorites,
                categoryId);
}

// `order` must have been built from these same `streams`: its entries refer to channels by their
// place in that array. An empty category or a null order gives an empty list.
void GuideRowsModel::setChannels(const QJsonArray& streams, std::shared_ptr<const LiveChannelOrder> order,
                                 const QSet<QString>& favorites, const QString& categoryId) {
    // Filtering the sorted list keeps its order: the same as sorting the category itself.
    QList<int> rows;
    if (!categoryId.isEmpty() && order) {
        const std::vector<Row>& entries = order->entries();
        for (size_t i = 0; i < entries.size(); ++i)
            if (inLiveCategory(entries[i], categoryId, favorites))
                rows.append(static_cast<int>(i));
    }
    beginResetModel();
    m_streams = streams;
    m_order = std::move(order);
    m_favorites = favorites;
    m_rows = std::move(rows);
    endResetModel();
}

void GuideRowsModel::setFavorites(const QSet<QString>& favorites) {
    if (favorites == m_favorites)
        return;
    // Which channels are listed is settled in `setChannels`; here the favourite mark alone is
    // refreshed.
    m_favorites = favorites;
    allChanged({FavoriteRole});
}

void GuideRowsModel::setGuide(std::shared_ptr<const GuideIndex> guide) {
    // Compares the pointers, not the contents: a newly built guide always refreshes the rows.
    if (guide == m_guide)
        return;
    m_guide = std::move(guide);
    allChanged({BlocksRole, NoGuideRole});
}

void GuideRowsModel::setWindow(qint64 origin, qint64 now) {
    if (origin == m_origin && now == m_now)
        return;
    m_origin = origin;
    m_now = now;
    allChanged({BlocksRole});
}

void GuideRowsModel::setWindowWidth(int width) {
    if (width == m_width)
        return;
    m_width = width;
    allChanged({BlocksRole});
}

// One id per row in row order, so channels sharing a guide id repeat it.
QStringList GuideRowsModel::guideIds() const {
    QStringList ids;
    ids.reserve(m_rows.size());
    for (int row = 0; row < count(); ++row)
        ids << rowAt(row).guideId;
    return ids;
}

void GuideRowsModel::setPlayingKey(const QString& key) {
    if (key == m_playingKey)
        return;
    // The old row must be looked up before the key is replaced. Either look-up may give -1, which
    // `rowChanged` ignores.
    const int before = rowOfKey(m_playingKey);
    m_playingKey = key;
    rowChanged(before, {PlayingRole});
    rowChanged(rowOfKey(key), {PlayingRole});
}

void GuideRowsModel::setFocusedRow(int row) {
    if (row == m_focused)
        return;
    const int before = m_focused;
    m_focused = row;
    rowChanged(before, {FocusedRole});
    rowChanged(row, {FocusedRole});
}

QJsonObject GuideRowsModel::channel(int row) const {
    // A row outside the list gives an empty object, and so an empty name in `nameAt`.
    return row >= 0 && row < count() ? m_streams.at(rowAt(row).stream).toObject() : QJsonObject();
}

QString GuideRowsModel::keyAt(int row) const {
    return row >= 0 && row < count() ? rowAt(row).key : QString();
}

QString GuideRowsModel::nameAt(int row) const {
    return text(channel(row), "name");
}

int GuideRowsModel::rowOfKey(const QString& key) const {
    if (key.isEmpty() || !m_order)
        return -1;
    // One rank per key cannot tell repeated keys apart, so the rows themselves are searched.
    if (m_order->keysRepeat()) { // the last listed row with the key, as a map by key would give
        for (int row = count() - 1; row >= 0; --row)
            if (rowAt(row).key == key)
                return row;
        return -1;
    }
    const int rank = m_order->rankOfKey(key);
    // With `m_rows` 2, 5, 9 a rank of 5 gives row 1. A rank of 6 lands on 9, which differs, so the
    // channel is not in this category and the result is -1.
    const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), rank);
    return rank >= 0 && it != m_rows.end() && *it == rank ? static_cast<int>(it - m_rows.begin()) : -1;
}

// The list belongs to the guide index, so the pointer is good only while that index is kept.
const QList<GuideProgramme>* GuideRowsModel::programmes(int row) const {
    return m_guide && row >= 0 && row < count() ? m_guide->find(rowAt(row).guideId) : nullptr;
}

QVariantList GuideRowsModel::blocks(const Row& row) const {
    QVariantList out;
    const QList<GuideProgramme>* group = m_guide ? m_guide->find(row.guideId) : nullptr;
    if (!group)
        return out;
    // Catch-up marks only where the channel keeps an archive.
    const QJsonObject stream = m_streams.at(row.stream).toObject();
    const bool archive = catchup::archiveDays(stream) > 0;
    // Until a view has set its width, the default timeline width is used.
    const int width = m_width > 0 ? m_width : guide::timelineWidth;
    for (const GuideProgramme& p : *group) {
        const std::optional<guide::Block> b = guide::place(p.start, p.stop, m_origin, width);
        if (!b) {
            // A programme that began before the origin and has no block is merely over already;
            // later ones may still fall inside the window.
            if (p.start > m_origin)
                break; // sorted by start: the rest begin after the window too
            continue;
        }
        GuideBlock block;
        block.x = b->x;
        block.width = b->width;
        block.title = p.title;
        // At 200, a programme of 100–200 is Past, 200–300 is Current and 300–400 is Future.
        block.state = m_now >= p.stop    ? GuideBlockStates::Past
                      : p.start <= m_now ? GuideBlockStates::Current
                                         : GuideBlockStates::Future;
        block.start = p.start;
        block.stop = p.stop;
        block.catchup = archive && catchup::available(stream, p.start, p.stop, m_now);
        out.append(QVariant::fromValue(block));
    }
    return out;
}

void GuideRowsModel::rowChanged(int row, const QList<int>& roles) {
    if (row >= 0 && row < count())
        emit dataChanged(index(row), index(row), roles);
}

void GuideRowsModel::allChanged(const QList<int>& roles) {
    // An empty model has no first or last index to report.
    if (count() > 0)
        emit dataChanged(index(0), index(count() - 1), roles);
}

int GuideRowsModel::rowCount(const QModelIndex& parent) const {
    // A flat list: rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant GuideRowsModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = rowAt(index.row());
    switch (role) {
    case RowIdRole:
        return QString(u"stream_"_s + row.key);
    case ChannelKeyRole:
        return row.key;
    case NumberRole:
        // The number shown is the position in this category, from 1, not one taken from the
        // stream.
        return QString::number(index.row() + 1);
    case Qt::DisplayRole:
    case NameRole:
        return text(m_streams.at(row.stream).toObject(), "name");
    case LogoRole:
        return text(m_streams.at(row.stream).toObject(), "stream_icon").isEmpty() ? u"TV"_s : QString();
    case StreamIconRole:
        return text(m_streams.at(row.stream).toObject(), "stream_icon");
    case UrlRole:
        return text(m_streams.at(row.stream).toObject(), "url");
    case EpgChannelIdRole:
        return row.guideId;
    case FavoriteRole:
        return LiveChannelOrder::isFavorite(row, m_favorites);
    case PlayingRole:
        // The first test keeps a row with an empty key from counting as playing when nothing is.
        return !m_playingKey.isEmpty() && row.key == m_playingKey;
    case FocusedRole:
        return index.row() == m_focused;
    case BlocksRole:
        return blocks(row);
    case NoGuideRole:
        // False while no guide is set, so a guide still being grouped does not show as a missing
        // one.
        return m_guide && !m_guide->find(row.guideId);
    default:
        return {};
    }
}

QHash<int, QByteArray> GuideRowsModel::roleNames() const {
    // Delegates reach the roles by these names; a role added to `data` needs its entry here too.
    return {{RowIdRole, "rowId"},       {ChannelKeyRole, "channelKey"},
            {NumberRole, "number"},     {NameRole, "name"},
            {LogoRole, "logo"},         {StreamIconRole, "streamIcon"},
            {UrlRole, "url"},           {EpgChannelIdRole, "epgChannelId"},
            {FavoriteRole, "favorite"}, {PlayingRole, "playing"},
            {FocusedRole, "focused"},   {BlocksRole, "blocks"},
            {NoGuideRole, "noGuide"}};
}

} // namespace kelora
