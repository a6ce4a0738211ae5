#pragma once

#include <QAbstractListModel>
#include <QJsonArray>
#include <QPointer>
#include <QString>

namespace kelora {

class MainDataModel;

// The live categories of one provider as the live screen and its accordion list them: the
// loader's categories (already filtered and ordered by the user's preferences) with a "Favorites"
// entry first while any of the provider's channels is a favourite. Follows the loader's data and
// the favourite sets.
class CategoryListModel : public QAbstractListModel {
    Q_OBJECT
    Q_MOC_INCLUDE("loader/main_data_model.h")
    Q_PROPERTY(kelora::MainDataModel* source READ source WRITE setSource NOTIFY sourceChanged FINAL)
    Q_PROPERTY(QString playlistId READ playlistId WRITE setPlaylistId NOTIFY playlistIdChanged FINAL)
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
public:
    static constexpr const char* favoritesId = "__favorites__";

    enum Roles {
        CategoryIdRole = Qt::UserRole + 1,
        NameRole,
    };
    Q_ENUM(Roles)

    explicit CategoryListModel(QObject* parent = nullptr);

    MainDataModel* source() const { return m_source; }
    void setSource(MainDataModel* source);
    QString playlistId() const { return m_playlistId; }
    void setPlaylistId(const QString& id);
    int count() const { return static_cast<int>(m_categories.size()); }

    // The category records ({category_id, category_name, ...}) of a provider as listed here.
    static QJsonArray categoriesOf(const MainDataModel& source, const QString& playlistId);
    // A category record's id as text.
    static QString idOf(const QJsonValue& category);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void sourceChanged();
    void playlistIdChanged();
    void countChanged();

private:
    void rebuild();

    QPointer<MainDataModel> m_source;
    QString m_playlistId;
    QJsonArray m_categories;
};

} // namespace kelora
