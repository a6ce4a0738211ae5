/*
 * Holds rows as maps and exposes each configured key as a model role, numbered by its place in the
 * role list. The screens replace all rows at once through setRows, which picks the mildest change
 * signal that fits.
 */
#include "row_list_model.h"

namespace kelora {

RowListModel::RowListModel(QStringList roles, QObject* parent)
    : QAbstractListModel(parent), m_roles(std::move(roles)) {}

void RowListModel::setRows(const QList<QVariantMap>& rows) {
    // An equal row count keeps the delegates and their scroll position: identical rows emit
    // nothing, and changed ones emit dataChanged for the full range. A different count needs a
    // model reset.
    if (rows.size() == m_rows.size()) {
        if (rows == m_rows)
            return;
        m_rows = rows;
        if (!m_rows.isEmpty())
            emit dataChanged(index(0), index(count() - 1));
        return;
    }
    beginResetModel();
    m_rows = rows;
    endResetModel();
    emit countChanged();
}

int RowListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant RowListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count())
        return {};
    // Undoes the numbering of roleNames: Qt::UserRole + 3 gives index 2, the third key.
    const int r = role - Qt::UserRole - 1;
    if (r < 0 || r >= m_roles.size())
        return {};
    return m_rows.at(index.row()).value(m_roles.at(r));
}

QHash<int, QByteArray> RowListModel::roleNames() const {
    QHash<int, QByteArray> names;
    for (int i = 0; i < m_roles.size(); ++i)
        names.insert(Qt::UserRole + 1 + i, m_roles.at(i).toUtf8());
    return names;
}

} // namespace kelora
