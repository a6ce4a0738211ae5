#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kelora {

using Qt::Literals::StringLiterals::operator""_s;

// One entry of the navigation sidebar.
struct NavItem {
    QString id;
    QString label;
    QString icon;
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
    // The entry drawn active on `page`: "tv" for "epg", "shows" for "series", else the page's own.
    static QString activeId(const QString& page);

    void setCurrentPage(const QString& page);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QString m_activeId = u"tv"_s;
};

} // namespace kelora
