/*
 * Reads the user's providers from the account server and offers them as a flat list model. sync()
 * drives it: records become ProviderMeta values, the rows are replaced in one reset, and cached
 * providers stand in when the request fails. Observers follow through the loading, error and
 * playlists signals, as sync() itself returns no status.
 */
#include "playlists.h"

#include "catalog/provider_data.h"
#include "platform/diagnostics.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
// The server keeps absent text as "": both mean "not set" here.
std::optional<QString> optionalText(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString() || v.toString().isEmpty())
        return std::nullopt;
    return v.toString();
}

QString names(const QList<ProviderMeta>& list) {
    QStringList out;
    for (const ProviderMeta& m : list)
        out << m.name;
    return out.join(", ");
}
} // namespace

ProviderMeta providerMetaFromRecord(const QJsonObject& o) {
    ProviderMeta m;
    m.id = o.value("id").toString();
    m.name = o.value("name").toString();
    m.url = o.value("url").toString();
    m.type = kinds::providerTypeFromText(o.value("type").toString());
    // A record whose flag is absent or not a boolean counts as enabled.
    m.enabled = o.value("enabled").toBool(true);
    m.username = optionalText(o, "username");
    m.password = optionalText(o, "password");
    m.expires = optionalText(o, "expires");
    m.epg_url = optionalText(o, "epg_url");
    return m;
}

QCoro::Task<Result<QList<ProviderMeta>>> listProviderMetas(std::shared_ptr<AccountClient> client) {
    using R = Result<QList<ProviderMeta>>;
    // An empty list is a success here, not an error, so sync() then shows no rows and does not
    // turn to the cache.
    const auto records = co_await client->listAll(u"playlists"_s, QString(), u"name"_s);
    if (!records)
        co_return R::fail(records.error());
    QList<ProviderMeta> metas;
    for (const QJsonValue& v : records.value())
        metas.append(providerMetaFromRecord(v.toObject()));
    co_return R::ok(metas);
}

PlaylistsModel::PlaylistsModel(std::shared_ptr<AccountClient> client, QObject* parent)
    : QAbstractListModel(parent), m_client(std::move(client)) {}

int PlaylistsModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so a valid parent, meaning one of the rows, has no children.
    return parent.isValid() ? 0 : count();
}

QVariant PlaylistsModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ProviderMeta& p = m_playlists.at(index.row());
    // An unset optional becomes an invalid QVariant, which QML reads as undefined, so an unknown
    // count stays distinct from 0.
    const auto orNull = [](const auto& value) { return value ? QVariant::fromValue(*value) : QVariant(); };
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return p.name;
    case IdRole:
        return p.id;
    case TypeRole:
        return orNull(p.type);
    case EnabledRole:
        return p.enabled;
    case ExpiresRole:
        return orNull(p.expires);
    case LiveCountRole:
        return orNull(p.live_count);
    case VodCountRole:
        return orNull(p.vod_count);
    case SeriesCountRole:
        return orNull(p.series_count);
    default:
        return {};
    }
}

QHash<int, QByteArray> PlaylistsModel::roleNames() const {
    // Delegates bind to these names, so renaming one breaks the QML that uses it without a compile
    // error.
    return {{IdRole, "id"},
            {NameRole, "name"},
            {TypeRole, "type"},
            {EnabledRole, "enabled"},
            {ExpiresRole, "expires"},
            {LiveCountRole, "liveCount"},
            {VodCountRole, "vodCount"},
            {SeriesCountRole, "seriesCount"}};
}

// Emits only the model reset. The count property is announced by playlistsChanged, which sync()
// emits once the rows are in place.
void PlaylistsModel::setPlaylists(QList<ProviderMeta> playlists) {
    beginResetModel();
    m_playlists = std::move(playlists);
    endResetModel();
}

void PlaylistsModel::setLoading(bool loading) {
    // The flag starts out true, so the first sync emits nothing when it begins, only when it ends.
    if (loading != m_loading) {
        m_loading = loading;
        emit loadingChanged();
    }
}

void PlaylistsModel::setError(const QString& error) {
    if (error != m_error) {
        m_error = error;
        emit errorChanged();
    }
}

QCoro::Task<void> PlaylistsModel::sync() {
    const QPointer<PlaylistsModel> self(this);
    setLoading(true);
    setError({});
    diag::warn("usePlaylists", "Fetching providers from PocketBase...");
    const auto fetched = co_await listProviderMetas(m_client);
    if (!self)
        co_return;
    if (fetched) {
        diag::warn("usePlaylists", "Got playlists: " + names(fetched.value()));
        setPlaylists(fetched.value());
    } else {
        const QString message = fetched.error().isEmpty() ? u"Failed to fetch playlists"_s : fetched.error();
        // The error stays set even when cached rows are shown below; the next sync clears it at
        // its start.
        setError(message);
        diag::warn("usePlaylists", "Sync failed: " + message);
        const QList<ProviderMeta> cached = co_await catalog::getAllMetas();
        if (!self)
            co_return;
        if (!cached.isEmpty()) {
            diag::warn("usePlaylists", "Using cached playlists: " + names(cached));
            setPlaylists(cached);
        } else {
            diag::warn("usePlaylists", "No playlists available");
            // With neither a server answer nor cached providers, rows from an earlier sync are
            // removed as well.
            setPlaylists({});
        }
    }
    // Emitted after success and failure alike, even if the rows are the same as before. Handlers
    // run while loading is still true and already see the new rows.
    emit playlistsChanged();
    setLoading(false);
}

} // namespace kelora
