#pragma once

#include "account/synced_records.h"
#include "catalog/provider_meta.h"
#include "live_channel_order.h"
#include "provider/catalog_types.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QObject>
#include <memory>

namespace kelora {

// What the live TV screen shows of one provider.
struct ProviderLiveData {
    QJsonArray categories; // live categories after the user's preferences
    QJsonArray streams;    // every live channel, in provider order
    // `streams` sorted by name; null when nobody has made it yet (see orderOf()).
    std::shared_ptr<const LiveChannelOrder> order;
};

// The data's channel order, made here when the data came without one.
std::shared_ptr<const LiveChannelOrder> orderOf(const ProviderLiveData& data);

struct FetchOutcome {
    QString playlistId, name;
    bool ok = false;
    QString error;
    bool changed = false;
    QList<ContentType> types;
};

// Per provider, the live categories and channels and the programme guide, loaded from the cache
// and refreshed from the providers. One provider's refresh replaces only its own entry, so
// parallel refreshes of different providers never lose each other's results.
class ProviderDataModel : public QObject {
    Q_OBJECT
public:
    explicit ProviderDataModel(std::shared_ptr<AccountClient> client, QObject* parent = nullptr);

    const QHash<QString, ProviderLiveData>& dataByPlaylist() const { return m_data; }
    const QHash<QString, QJsonArray>& epgByPlaylist() const { return m_epg; }
    // The providers whose last refresh failed, with the reason; the screens keep showing their
    // cached catalogue.
    const QHash<QString, QString>& unreachable() const { return m_unreachable; }

    // Replaces both maps from the cache; on any failure nothing changes.
    QCoro::Task<Status> loadCached(QList<ProviderMeta> playlists);
    // Never fails: a failure is logged and the provider keeps its previous entry.
    QCoro::Task<FetchOutcome> fetchOne(QString playlistId, QString name = {});
    // Every provider in parallel, then the stale guides in parallel, then the storage report.
    QCoro::Task<QList<FetchOutcome>> fetchAll(QList<ProviderMeta> playlists);

signals:
    // The live categories or channels of a provider changed (`dataByPlaylist`).
    void liveDataChanged();
    void epgChanged();
    // A refresh brought a new catalogue of a provider (any type).
    void catalogueChanged(const QString& playlistId);
    void unreachableChanged();
    // Catalogue load progress of one provider during a refresh.
    void progress(const QString& playlistId, const QString& step, int value);

private:
    QCoro::Task<void> refreshGuide(ProviderMeta provider);

    std::shared_ptr<AccountClient> m_client;
    SyncedRecords m_records;
    QHash<QString, ProviderLiveData> m_data;
    QHash<QString, QJsonArray> m_epg;
    QHash<QString, QString> m_unreachable;
    void setUnreachable(const QString& playlistId, const QString& reason);
};

} // namespace kelora
