/*
 * Holds JSON records as list rows and pairs each change with the notification views depend on: a
 * full reset when the list is replaced, a single row removal when one record goes.
 */
#include "record_rows_model.h"

namespace kelora {

void RecordRowsModel::setRecords(QList<QJsonObject> records) {
    const bool countChange = records.size() != m_records.size();
    beginResetModel();
    m_records = std::move(records);
    endResetModel();
    if (countChange)
        emit countChanged();
}

void RecordRowsModel::remove(const QString& id) {
    for (int i = 0; i < count(); ++i) {
        // Records are compared by id as text, and only the first match goes; an unknown id leaves
        // the model untouched and emits nothing.
        if (m_records.at(i).value(QLatin1String("id")).toString() != id)
            continue;
        beginRemoveRows({}, i, i);
        m_records.removeAt(i);
        endRemoveRows();
        emit countChanged();
        return;
    }
}

std::optional<QJsonObject> RecordRowsModel::find(const QString& id) const {
    for (const QJsonObject& r : m_records)
        if (r.value(QLatin1String("id")).toString() == id)
            return r;
    return std::nullopt;
}

int RecordRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

void RecordRowsModel::allChanged(const QList<int>& roles) {
    // An empty model has no first or last row to name in the signal.
    if (!m_records.isEmpty())
        emit dataChanged(index(0), index(count() - 1), roles);
}

} // namespace kelora
