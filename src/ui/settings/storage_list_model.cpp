/*
 * Serves a list of provider usage records to QML as a flat, read-only list model. setRows() swaps
 * the whole list inside a model reset, and data() turns one record into the value for a role.
 */
#include "storage_list_model.h"

#include "loader/storage_report.h"

using namespace Qt::StringLiterals;

namespace kelora {

int StorageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant StorageListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const catalog::ProviderUsage& row = m_rows.at(index.row());
    switch (role) {
    case PlaylistIdRole:
        return row.playlistId;
    case NameRole:
        return row.name.isEmpty() ? row.playlistId : row.name;
    case SizeRole:
        // Clamped before the cast, because -1 as an unsigned 64-bit number would show as about 18
        // exabytes.
        return formatStorageSize(static_cast<quint64>(std::max<qint64>(0, row.bytes)));
    default:
        return {};
    }
}

QHash<int, QByteArray> StorageListModel::roleNames() const {
    return {{PlaylistIdRole, "playlistId"}, {NameRole, "name"}, {SizeRole, "sizeText"}};
}

void StorageListModel::setRows(QList<catalog::ProviderUsage> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

} // namespace kelora
