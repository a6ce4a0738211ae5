/*
 * Serves the fixed navigation entries to the sidebar as a flat list model. Only the active id
 * varies: setCurrentPage derives it from the page, and the active role compares each row with it.
 */
#include "nav_items.h"

using namespace Qt::StringLiterals;

namespace kelora {

const QList<NavItem>& NavItemsModel::items() {
    static const QList<NavItem> list{
        {"search", "Search", "search"},       {"tv", "TV", "tv"},
        {"movies", "Movies", "film"},         {"shows", "Shows", "tv"},
        {"playlists", "Playlists", "list"},   {"devices", "Devices", "monitor"},
        {"settings", "Settings", "settings"}, {"about", "About", "info"},
    };
    return list;
}

// Page names and entry ids differ for two pages; a page without an entry leaves no row active.
QString NavItemsModel::activeId(const QString& page) {
    if (page == QLatin1String("epg"))
        return u"tv"_s;
    if (page == QLatin1String("series"))
        return u"shows"_s;
    return page;
}

void NavItemsModel::setCurrentPage(const QString& page) {
    const QString id = activeId(page);
    if (id == m_activeId)
        return;
    m_activeId = id;
    // Two rows can change, the one losing the mark and the one gaining it, so the whole range is
    // announced, limited to that role.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {ActiveRole});
}

int NavItemsModel::rowCount(const QModelIndex& parent) const {
    // Rows have no children, so a valid parent has none.
    return parent.isValid() ? 0 : static_cast<int>(items().size());
}

QVariant NavItemsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const NavItem& item = items().at(index.row());
    switch (role) {
    case IdRole:
        return item.id;
    case LabelRole:
        return item.label;
    case IconRole:
        return item.icon;
    case ActiveRole:
        return item.id == m_activeId;
    default:
        return {};
    }
}

QHash<int, QByteArray> NavItemsModel::roleNames() const {
    return {{IdRole, "itemId"}, {LabelRole, "label"}, {IconRole, "iconName"}, {ActiveRole, "active"}};
}

} // namespace kelora
