#pragma once

#include "account/account_client.h"
#include "catalog/provider_meta.h"
#include "platform/result.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QList>
#include <memory>

namespace kelora {

// A playlist record of the account server as a ProviderMeta (local catalogue fields unset). The
// server keeps absent text as "": it reads as null.
ProviderMeta providerMetaFromRecord(const QJsonObject& record);

// The user's providers from the account server, sorted by name, shaped as ProviderMeta (the local
// catalogue fields unset).
QCoro::Task<Result<QList<ProviderMeta>>> listProviderMetas(std::shared_ptr<AccountClient> client);

// The client's provider list (`usePlaylists`): from the account server, or from the local
// catalogue's cached providers when the server cannot be reached. One row per provider, in the
// server's name order; the counts are the local catalogue's (null where it has none).
class PlaylistsModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged FINAL)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged FINAL)
    Q_PROPERTY(int count READ count NOTIFY playlistsChanged FINAL)
public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        NameRole,
        TypeRole,
        EnabledRole,
        ExpiresRole,
        LiveCountRole,
        VodCountRole,
        SeriesCountRole,
    };
    Q_ENUM(Roles)

    explicit PlaylistsModel(std::shared_ptr<AccountClient> client, QObject* parent = nullptr);

    const QList<ProviderMeta>& playlists() const { return m_playlists; }
    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    int count() const { return static_cast<int>(m_playlists.size()); }

    QCoro::Task<void> sync();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void loadingChanged();
    void errorChanged();
    void playlistsChanged();

private:
    void setLoading(bool loading);
    void setError(const QString& error);
    void setPlaylists(QList<ProviderMeta> playlists);
    std::shared_ptr<AccountClient> m_client;
    QList<ProviderMeta> m_playlists;
    bool m_loading = true;
    QString m_error;
};

} // namespace kelora
