/*
 * Compares each incoming list with the held one by item id, then announces changed badges,
 * appended rows or a full reset. Views read rows from the stored items and look badges up by id at
 * that moment.
 */
#include "vod_tile_model.h"

namespace kelora {

void VodTileModel::setItems(const QList<vod::VodItem>& items, const QHash<QString, QString>& badges) {
    // Differing sizes skip the loop, so both indexes stay in range; two empty lists count as
    // equal.
    bool sameIds = items.size() == m_items.size();
    for (qsizetype i = 0; sameIds && i < items.size(); ++i)
        sameIds = items[i].id == m_items[i].id;
    if (sameIds) {
        m_items = items;
        if (badges != m_badges) {
            m_badges = badges;
            if (!m_items.isEmpty())
                emit dataChanged(index(0), index(count() - 1), {BadgeRole});
        }
        return;
    }
    const qsizetype old = m_items.size();
    // Appending a page keeps the rows already shown.
    bool prefix = items.size() > old && old > 0;
    for (qsizetype i = 0; prefix && i < old; ++i)
        prefix = items[i].id == m_items[i].id;
    if (prefix) {
        // Both bounds are inclusive: growing from 24 to 264 items inserts rows 24 to 263.
        beginInsertRows({}, static_cast<int>(old), static_cast<int>(items.size() - 1));
        m_items = items;
        m_badges = badges;
        endInsertRows();
    } else {
        // Reached on the first fill, and when the list shrinks or an already held row changes id.
        beginResetModel();
        m_items = items;
        m_badges = badges;
        endResetModel();
    }
    emit countChanged();
}

int VodTileModel::rowCount(const QModelIndex& parent) const {
    // A flat list: rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant VodTileModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count())
        return {};
    const vod::VodItem& item = m_items.at(index.row());
    switch (role) {
    case ItemIdRole:
        return item.id;
    case TitleRole:
        return item.title;
    case PosterRole:
        return item.poster;
    case RatingRole:
        return item.rating;
    case BadgeRole:
        // An item without a badge gives an empty string.
        return m_badges.value(item.id);
    default:
        return {};
    }
}

QHash<int, QByteArray> VodTileModel::roleNames() const {
    return {{ItemIdRole, "itemId"},
            {TitleRole, "title"},
            {PosterRole, "poster"},
            {RatingRole, "rating"},
            {BadgeRole, "badge"}};
}

} // namespace kelora
