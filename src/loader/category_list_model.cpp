/*
 * Turns the live data held by a MainDataModel into a flat list of one playlist's categories. A new
 * source, a new playlist id or a change followed through followLiveData leads to rebuild, which
 * replaces the whole list inside a model reset. The selection itself sits in the static
 * categoriesOf, which ChannelListModel also calls, so both models agree on which categories exist.
 */
#include "category_list_model.h"

#include "main_data_model.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace kelora {

CategoryListModel::CategoryListModel(QObject* parent) : QAbstractListModel(parent) {}

void CategoryListModel::setSource(MainDataModel* source) {
    if (source == m_source)
        return;
    // Takes the old source as well as the new one, so it has to run before m_source is
    // overwritten.
    followLiveData(this, m_source.data(), source, &CategoryListModel::rebuild);
    m_source = source;
    emit sourceChanged();
    rebuild();
}

void CategoryListModel::setPlaylistId(const QString& id) {
    if (id == m_playlistId)
        return;
    m_playlistId = id;
    emit playlistIdChanged();
    rebuild();
}

QString CategoryListModel::idOf(const QJsonValue& category) {
    // Goes through a variant so that a numeric 12 and the text "12" give the same id; a missing id
    // gives an empty string.
    return category.toObject().value(QLatin1String("category_id")).toVariant().toString();
}

QJsonArray CategoryListModel::categoriesOf(const MainDataModel& source, const QString& playlistId) {
    const ProviderLiveData live = source.providerData().dataByPlaylist().value(playlistId);
    const QSet<QString> favorites = source.favoritesByPlaylist().value(playlistId);
    bool anyFavorite = false;
    for (const QJsonValue& stream : live.streams) {
        const QJsonObject o = stream.toObject();
        QJsonValue id = o.value(QLatin1String("stream_id"));
        // A channel with neither id cannot count as a favourite here.
        if (id.isUndefined() || id.isNull())
            id = o.value(QLatin1String("series_id"));
        if (!id.isUndefined() && !id.isNull() && favorites.contains(id.toVariant().toString())) {
            anyFavorite = true;
            break;
        }
    }
    if (!anyFavorite)
        return live.categories;
    QJsonArray out{QJsonObject{{u"category_id"_s, QString::fromLatin1(favoritesId)},
                               {u"category_name"_s, u"Favorites"_s}}};
    // A provider category that already uses the reserved id is left out, so that id stays unique
    // in the list.
    for (const QJsonValue& c : live.categories)
        if (idOf(c) != QLatin1String(favoritesId))
            out.append(c);
    return out;
}

void CategoryListModel::rebuild() {
    const int before = count();
    beginResetModel();
    m_categories = m_source ? categoriesOf(*m_source, m_playlistId) : QJsonArray();
    endResetModel();
    // Comes after the reset so that a listener reads the new count.
    if (count() != before)
        emit countChanged();
}

int CategoryListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant CategoryListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QJsonValue category = m_categories.at(index.row());
    switch (role) {
    case CategoryIdRole:
        return idOf(category);
    case Qt::DisplayRole:
    case NameRole:
        return category.toObject().value(QLatin1String("category_name")).toString();
    default:
        return {};
    }
}

QHash<int, QByteArray> CategoryListModel::roleNames() const {
    return {{CategoryIdRole, "categoryId"}, {NameRole, "name"}};
}

} // namespace kelora
