#pragma once

#include <QAbstractListModel>
#include <QJsonArray>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

namespace kelora {

class MainDataModel;

// The live channels of one provider's category, sorted by name in the user's locale and numbered
// from 1 in that order: the channels whose `category_id` is the category's, or the favourite ones
// for the "Favorites" entry. Empty unless the category is one the provider lists
// (CategoryListModel). Rows point into the loader's channel list; nothing is copied.
class ChannelListModel : public QAbstractListModel {
    Q_OBJECT
    Q_MOC_INCLUDE("loader/main_data_model.h")
    Q_PROPERTY(kelora::MainDataModel* source READ source WRITE setSource NOTIFY sourceChanged FINAL)
    Q_PROPERTY(QString playlistId READ playlistId WRITE setPlaylistId NOTIFY selectionChanged FINAL)
    Q_PROPERTY(QString categoryId READ categoryId WRITE setCategoryId NOTIFY selectionChanged FINAL)
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
public:
    enum Roles {
        IdRole = Qt::UserRole + 1, // "stream_" and the channel key
        ChannelKeyRole,            // the provider's stream id as text
        NumberRole,                // 1-based position in this list, as text
        NameRole,
        LogoRole, // "TV" without a stream icon, else empty
        StreamIconRole,
        UrlRole,
        EpgChannelIdRole,
        FavoriteRole,
    };
    Q_ENUM(Roles)

    explicit ChannelListModel(QObject* parent = nullptr);

    MainDataModel* source() const { return m_source; }
    void setSource(MainDataModel* source);
    QString playlistId() const { return m_playlistId; }
    void setPlaylistId(const QString& id);
    QString categoryId() const { return m_categoryId; }
    void setCategoryId(const QString& id);
    int count() const { return static_cast<int>(m_rows.size()); }

    // The channel record of a row, as the loader holds it.
    QJsonObject channel(int row) const;
    // The row of the channel with this key, -1 when it is not listed.
    Q_INVOKABLE int rowOfKey(const QString& channelKey) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void sourceChanged();
    void selectionChanged();
    void countChanged();

private:
    struct Row {
        qsizetype stream; // index into m_streams
        QString key;
    };
    void rebuild();

    QPointer<MainDataModel> m_source;
    QString m_playlistId;
    QString m_categoryId;
    QJsonArray m_streams; // the provider's channels (shared with the loader)
    QSet<QString> m_favorites;
    QList<Row> m_rows;
};

} // namespace kelora
