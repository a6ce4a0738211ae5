#pragma once

#include "catalog/provider_meta.h"
#include "platform/kinds.h"
#include "platform/result.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <memory>
#include <optional>

namespace kelora {

class AccountClient;

// What the Movies and Series screens read of a provider, and what they keep between visits: the
// categories, the first page of "all" with the favourites, and each series' episodes. The only
// place those screens fetch from; what it keeps of a provider is dropped when that provider's
// catalogue changes (forget()), so a refresh reaches the screens without a restart.
class VodCatalog : public QObject {
    Q_OBJECT
public:
    struct FirstPage {
        QJsonArray streams;
        bool hasMore = false;
        QSet<QString> favorites;
    };

    using QObject::QObject;

    // Categories with a whole-word year first (newest first), the rest by name in the user's locale:
    // the order the screens list them in.
    static QJsonArray yearOrdered(QJsonArray categories);

    // The categories after the account's preferences, in that order; kept once read.
    std::optional<QJsonArray> cachedCategories(const QString& playlistId, ContentType type) const;
    QCoro::Task<QJsonArray> categories(QString playlistId, ContentType type,
                                       std::shared_ptr<AccountClient> account);

    // The first `limit` items of the whole type in title order and the favourites; kept once read.
    std::optional<FirstPage> cachedFirstPage(const QString& playlistId, ContentType type) const;
    QCoro::Task<Result<FirstPage>> firstPage(QString playlistId, ContentType type,
                                             std::shared_ptr<AccountClient> account, int limit);
    // The favourites changed on the screen: the kept first page follows.
    void setFavorites(const QString& playlistId, ContentType type, const QSet<QString>& favorites);

    // One category's items fetched from an Xtream panel, as catalogue records; not kept.
    static QCoro::Task<Result<QJsonArray>> categoryItems(ProviderMeta provider, ContentType type,
                                                         QString categoryId);

    // A series' episodes (the panel's "episodes" value); kept once read.
    std::optional<QJsonValue> cachedEpisodes(const QString& playlistId, const QString& seriesId) const;
    QCoro::Task<Result<QJsonValue>> episodes(ProviderMeta provider, QString seriesId);
    // The whole series info ("info", "seasons", "episodes"), read and kept with the episodes.
    std::optional<QJsonObject> cachedSeriesInfo(const QString& playlistId, const QString& seriesId) const;
    QCoro::Task<Result<QJsonObject>> seriesInfo(ProviderMeta provider, QString seriesId);
    // A movie's info from the panel (`get_vod_info`); kept once read.
    std::optional<QJsonObject> cachedMovieInfo(const QString& playlistId, const QString& movieId) const;
    QCoro::Task<Result<QJsonObject>> movieInfo(ProviderMeta provider, QString movieId);

    // Drops everything kept of a provider and tells the screens.
    void forget(const QString& playlistId);

signals:
    void changed(const QString& playlistId);

private:
    static QString key(const QString& playlistId, ContentType type);

    QHash<QString, QJsonArray> m_categories;  // by key()
    QHash<QString, FirstPage> m_firstPages;   // by key()
    QHash<QString, QJsonObject> m_seriesInfo; // by "{playlistId}:{seriesId}"
    QHash<QString, QJsonObject> m_movieInfo;  // by "{playlistId}:{movieId}"
    quint64 m_generation = 0;                 // counts forget(): a read begun before it is not kept
};

} // namespace kelora
