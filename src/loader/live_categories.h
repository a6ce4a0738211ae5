#pragma once

#include "live_channel_order.h"

#include <QList>
#include <QSet>
#include <QString>

namespace kelora {

struct ProviderLiveData;

// The pseudo-category that lists a provider's favourite channels.
inline constexpr QLatin1StringView favoritesCategoryId{"__favorites__"};

struct LiveCategory {
    QString id;
    QString name;
    bool operator==(const LiveCategory&) const = default;
};

// A provider's live categories as every screen lists them: "Favorites" first while one of its
// channels is a favourite (LiveChannelOrder::isFavorite), then the provider's own categories.
QList<LiveCategory> liveCategories(const ProviderLiveData& data, const LiveChannelOrder& order,
                                   const QSet<QString>& favorites);

// Whether a channel of the sorted list belongs to a category (the Favorites one included).
inline bool inLiveCategory(const LiveChannelOrder::Entry& e, const QString& categoryId,
                           const QSet<QString>& favorites) {
    return categoryId == favoritesCategoryId ? LiveChannelOrder::isFavorite(e, favorites)
                                             : e.categoryId == categoryId;
}

} // namespace kelora
