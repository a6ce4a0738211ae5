/*
 * Builds the category list from a provider's records, asking the channel order whether a favourite
 * exists before it puts the Favorites entry first. Provider order is kept, and a missing or null
 * id becomes empty text.
 */
#include "live_categories.h"

#include "provider_data_model.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace kelora {

QList<LiveCategory> liveCategories(const ProviderLiveData& data, const LiveChannelOrder& order,
                                   const QSet<QString>& favorites) {
    QList<LiveCategory> list;
    const bool hasFavorite = order.anyOf(favorites);
    if (hasFavorite)
        list.append({QString(favoritesCategoryId), u"Favorites"_s});
    for (const QJsonValue& v : data.categories) {
        const QJsonObject c = v.toObject();
        const QJsonValue idValue = c.value(QLatin1String("category_id"));
        const QString id =
            idValue.isUndefined() || idValue.isNull() ? QString() : idValue.toVariant().toString();
        // Without this, two entries would share the reserved id.
        if (hasFavorite && id == favoritesCategoryId)
            continue;
        list.append({id, c.value(QLatin1String("category_name")).toString()});
    }
    return list;
}

} // namespace kelora
