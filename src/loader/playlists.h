#pragma once

#include "account/account_client.h"
#include "catalog/provider_meta.h"
#include "platform/result.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <memory>

namespace kelora {

// A playlist record of the account server as a ProviderMeta (local catalogue fields unset). The
// server keeps absent text as "": it reads as null.
ProviderMeta providerMetaFromRecord(const QJsonObject& record);

// The user's providers from the account server, sorted by name, shaped as ProviderMeta (the local
// catalogue fields unset).
QCoro::Task<Result<QList<ProviderMeta>>> listProviderMetas(std::shared_ptr<AccountClient> client);

// The client's provider list (`usePlaylists`): from the account server, or from the local
// catalogue's cached providers when the server cannot be reached.
class PlaylistsModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged FINAL)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged FINAL)
    Q_PROPERTY(int count READ count NOTIFY playlistsChanged FINAL)
public:
    explicit PlaylistsModel(std::shared_ptr<AccountClient> client, QObject* parent = nullptr);

    const QList<ProviderMeta>& playlists() const { return m_playlists; }
    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    int count() const { return static_cast<int>(m_playlists.size()); }

    QCoro::Task<void> sync();

signals:
    void loadingChanged();
    void errorChanged();
    void playlistsChanged();

private:
    void setLoading(bool loading);
    void setError(const QString& error);
    std::shared_ptr<AccountClient> m_client;
    QList<ProviderMeta> m_playlists;
    bool m_loading = true;
    QString m_error;
};

} // namespace kelora
