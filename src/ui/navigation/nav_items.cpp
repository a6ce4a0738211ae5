/*
 * Serves the fixed list of sidebar entries to QML as a flat model and looks entries up by id for
 * the shell. The list is static and shared, so the one thing an instance holds is the current
 * page, from which the active flag is computed on each read.
 */
#include "nav_items.h"

using namespace Qt::StringLiterals;

namespace kelora {

const QList<NavItem>& NavItemsModel::items() {
    static const QList<NavItem> list{
        {"search", "Search", "search", Page::Search, 2},
        {"tv", "TV", "tv", Page::Guide, -1},
        {"movies", "Movies", "film", Page::Movies, 2},
        {"shows", "Shows", "tv", Page::Series, 2},
        {"downloads", "Downloads", "download", Page::Downloads, 2},
        {"playlists", "Playlists", "list", Page::Playlists, 0},
        {"devices", "Devices", "monitor", Page::Devices, 0},
        {"settings", "Settings", "settings", Page::Settings, 2},
        {"about", "About", "info", std::nullopt, -1},
    };
    return list;
}

// The pointer refers to the static list, so it stays valid and must not be deleted; an unknown id
// gives null.
const NavItem* NavItemsModel::find(const QString& id) {
    for (const NavItem& item : items())
        if (item.id == id)
            return &item;
    return nullptr;
}

void NavItemsModel::setCurrentPage(Page page) {
    if (page == m_page)
        return;
    m_page = page;
    // Both the entry left and the one entered change, so the whole range is announced, limited to
    // ActiveRole.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {ActiveRole});
}

int NavItemsModel::rowCount(const QModelIndex& parent) const {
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
        // An entry without a page compares unequal to any page, so About is never active.
        return item.page == m_page;
    default:
        return {};
    }
}

QHash<int, QByteArray> NavItemsModel::roleNames() const {
    return {{IdRole, "itemId"}, {LabelRole, "label"}, {IconRole, "iconName"}, {ActiveRole, "active"}};
}

} // namespace kelora
