#pragma once

#include "platform/kinds.h"

#include <QAbstractListModel>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace kelora {

// The movies or series of one provider (or of one of its categories) in title order, for the big
// grids: rows arrive a page at a time as the view asks for more (canFetchMore/fetchMore), each page
// read in the background through the paged read of the title index (catalog::getStreamPage). A page
// that arrives after the selection changed is dropped; a failed page ends the paging and sets
// `error`.
class StreamPageModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(QString playlistId READ playlistId WRITE setPlaylistId NOTIFY selectionChanged FINAL)
    Q_PROPERTY(kelora::kinds::ContentType type READ type WRITE setType NOTIFY selectionChanged FINAL)
    Q_PROPERTY(QJsonValue categoryId READ categoryId WRITE setCategoryId NOTIFY selectionChanged FINAL)
    Q_PROPERTY(int pageSize READ pageSize WRITE setPageSize NOTIFY pageSizeChanged FINAL)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged FINAL)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged FINAL)
public:
    enum Roles {
        NameRole = Qt::UserRole + 1,
        ItemIdRole, // `stream_id` of a movie, `series_id` of a series
        ImageRole,  // `stream_icon` of a movie, `cover` of a series
        RecordRole, // the whole record
    };
    Q_ENUM(Roles)

    using QAbstractListModel::QAbstractListModel;

    QString playlistId() const { return m_playlistId; }
    void setPlaylistId(const QString& playlistId);
    ContentType type() const { return m_type; }
    void setType(ContentType type);
    // Undefined, null or "" for every item of the type.
    QJsonValue categoryId() const { return m_categoryId; }
    void setCategoryId(const QJsonValue& categoryId);
    int pageSize() const { return m_pageSize; }
    void setPageSize(int pageSize);
    bool loading() const { return m_loading; }
    QString error() const { return m_error; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    void selectionChanged();
    void pageSizeChanged();
    void loadingChanged();
    void errorChanged();

private:
    void restart();
    void setLoading(bool loading);
    void setError(const QString& error);

    QString m_playlistId;
    ContentType m_type = ContentType::Vod;
    QJsonValue m_categoryId;
    int m_pageSize = 240;
    QList<QJsonObject> m_rows;
    bool m_hasMore = true;
    bool m_loading = false;
    QString m_error;
    quint64 m_selection = 0; // counts selection changes; a page of an older one is dropped
};

} // namespace kelora
