#pragma once

#include "page.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kelora {

using Qt::Literals::StringLiterals::operator""_s;

// One entry of the navigation sidebar: the page it shows (About shows none) and the sidebar
// state it leaves (-1: as it is).
struct NavItem {
    QString id;
    QString label;
    QString icon;
    std::optional<Page> page;
    int sidebar = -1;
};

// The navigation entries in display order, each marked active while its page shows.
class NavItemsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the main shell's")
public:
    enum Roles { IdRole = Qt::UserRole + 1, LabelRole, IconRole, ActiveRole };

    using QAbstractListModel::QAbstractListModel;

    static const QList<NavItem>& items();
    static const NavItem* find(const QString& id);

    // The entry of `page` is drawn active.
    void setCurrentPage(Page page);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    Page m_page = Page::Guide;
};

} // namespace kelora
