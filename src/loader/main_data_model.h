#pragma once

#include "account/synced_records.h"
#include "live_categories.h"
#include "playlists.h"
#include "provider_data_model.h"
#include "vod_catalog.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <memory>

namespace kelora {

// What the signed-in shell holds: the provider list, the provider data model, the live favourites
// and a minute clock. Each time the number of providers changes to more than zero it runs the
// start-up sequence: fetch the list again, show the cache, refresh every provider, reload the
// favourites.
class MainDataModel : public QObject {
    Q_OBJECT
    // The providers as a list model.
    Q_PROPERTY(kelora::PlaylistsModel* playlistsModel READ playlistsModelPointer CONSTANT FINAL)
    Q_PROPERTY(bool playlistsLoading READ playlistsLoading NOTIFY playlistsLoadingChanged FINAL)
    Q_PROPERTY(QDateTime currentTime READ currentTime NOTIFY currentTimeChanged FINAL)
    // Set once when the local catalogue was found damaged and set aside; empty otherwise.
    Q_PROPERTY(QString cacheNotice READ cacheNotice NOTIFY cacheNoticeChanged FINAL)
    // The providers whose last refresh failed ({provider id: reason}) and those being tried again.
    Q_PROPERTY(QVariantMap unreachable READ unreachable NOTIFY unreachableChanged FINAL)
    Q_PROPERTY(QVariantMap retrying READ retrying NOTIFY unreachableChanged FINAL)
public:
    static inline const QString damagedCacheText =
        QStringLiteral("The catalogue saved on this computer was damaged and has been set aside. It is "
                       "filled again from your providers as they load.");

    static constexpr int clockIntervalMs = 60000;

    explicit MainDataModel(std::shared_ptr<AccountClient> client, QObject* parent = nullptr);

    PlaylistsModel& playlistsModel() { return m_playlists; }
    PlaylistsModel* playlistsModelPointer() { return &m_playlists; }
    ProviderDataModel& providerData() { return m_providerData; }
    const ProviderDataModel& providerData() const { return m_providerData; }
    const QList<ProviderMeta>& playlists() const { return m_playlists.playlists(); }
    bool playlistsLoading() const { return m_playlists.loading(); }
    QDateTime currentTime() const { return m_currentTime; }
    const QHash<QString, QSet<QString>>& favoritesByPlaylist() const { return m_favorites; }
    // A provider's live categories with its favourites (see liveCategories()).
    QList<LiveCategory> liveCategories(const QString& playlistId) const;
    // What the Movies and Series screens read and keep.
    VodCatalog& vodCatalog() { return m_vod; }
    QString cacheNotice() const { return m_cacheNotice; }
    Q_INVOKABLE void dismissCacheNotice();
    QVariantMap unreachable() const;
    // {provider id: true} while it is tried again.
    QVariantMap retrying() const;
    // Refreshes one provider again (the unreachable banner's Retry).
    Q_INVOKABLE void retry(const QString& playlistId);

    QCoro::Task<void> sync() { return m_playlists.sync(); }
    QCoro::Task<void> refreshFavorites();
    // The channel's key is its stream_id, else series_id, else id, without a leading "stream_".
    QCoro::Task<void> toggleChannelFavorite(QString playlistId, QJsonObject channel);
    // The start-up sequence; also what a change of the provider count triggers.
    QCoro::Task<void> startUp();

signals:
    void playlistsLoadingChanged();
    void currentTimeChanged();
    void favoritesChanged();
    void startUpFinished();
    void cacheNoticeChanged();
    void unreachableChanged();

private:
    void onPlaylistsChanged();

    std::shared_ptr<AccountClient> m_client;
    SyncedRecords m_records;
    PlaylistsModel m_playlists;
    ProviderDataModel m_providerData;
    VodCatalog m_vod;
    QHash<QString, QSet<QString>> m_favorites;
    QDateTime m_currentTime = QDateTime::currentDateTimeUtc();
    QTimer m_clock;
    int m_lastCount = 0;
    QSet<QString> m_retrying;
    QString m_cacheNotice;
};

} // namespace kelora
