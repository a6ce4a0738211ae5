#pragma once

#include "vod_items.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace kelora {

// The poster tiles of the Movies or Series grid, in list order.
class VodTileModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the screens")
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
public:
    enum Roles {
        ItemIdRole = Qt::UserRole + 1,
        TitleRole,
        PosterRole,
        RatingRole,
        BadgeRole,
    };
    Q_ENUM(Roles)

    using QAbstractListModel::QAbstractListModel;

    // Rows that keep their ids keep their delegates; badges are keyed by item id.
    void setItems(const QList<vod::VodItem>& items, const QHash<QString, QString>& badges);
    const QList<vod::VodItem>& items() const { return m_items; }
    int count() const { return static_cast<int>(m_items.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QList<vod::VodItem> m_items;
    QHash<QString, QString> m_badges;
};

} // namespace kelora
