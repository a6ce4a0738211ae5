#pragma once

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>
#include <optional>

namespace kelora {

// Account records (providers, devices) as list rows, found by their "id"; the roles are the
// subclass's.
class RecordRowsModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
public:
    using QAbstractListModel::QAbstractListModel;

    const QList<QJsonObject>& records() const { return m_records; }
    int count() const { return static_cast<int>(m_records.size()); }
    void setRecords(QList<QJsonObject> records);
    // Drops one row without resetting the others.
    void remove(const QString& id);
    std::optional<QJsonObject> find(const QString& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;

signals:
    void countChanged();

protected:
    // Every row's `roles` changed.
    void allChanged(const QList<int>& roles);

private:
    QList<QJsonObject> m_records;
};

} // namespace kelora
