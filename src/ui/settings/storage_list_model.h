#pragma once

#include "catalog/provider_data.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace kelora {

// The cached providers on the settings page: name and the space their catalogue and guide take.
class StorageListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings page's view model")
public:
    enum Role { PlaylistIdRole = Qt::UserRole + 1, NameRole, SizeRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRows(QList<catalog::ProviderUsage> rows);
    const QList<catalog::ProviderUsage>& rows() const { return m_rows; }

private:
    QList<catalog::ProviderUsage> m_rows;
};

} // namespace kelora
