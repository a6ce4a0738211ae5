#pragma once

#include "guide_block.h"
#include "guide_index.h"
#include "loader/live_categories.h"
#include "loader/live_channel_order.h"

#include <QAbstractListModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <memory>

namespace kelora {

// The guide's rows: the channels of the selected category sorted by name in the user's locale
// and numbered from 1, each with its programmes placed on the current window. Rows point into
// the loader's channel list; the programme blocks of a row are made when a delegate asks.
class GuideRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        RowIdRole = Qt::UserRole + 1, // "stream_" and the channel key
        ChannelKeyRole,
        NumberRole,
        NameRole,
        LogoRole, // "TV" without a stream icon
        StreamIconRole,
        UrlRole,
        EpgChannelIdRole,
        FavoriteRole,
        PlayingRole,
        FocusedRole,
        BlocksRole,  // the row's GuideBlocks in the window, by start
        NoGuideRole, // the guide is known and has nothing for this row
    };
    Q_ENUM(Roles)

    using QAbstractListModel::QAbstractListModel;

    // The provider's channels, its favourites and the category to list (empty: none).
    void setChannels(const QJsonArray& streams, const QSet<QString>& favorites, const QString& categoryId);
    // The same with the channels already sorted (LiveChannelOrder::build(streams)).
    void setChannels(const QJsonArray& streams, std::shared_ptr<const LiveChannelOrder> order,
                     const QSet<QString>& favorites, const QString& categoryId);
    void setFavorites(const QSet<QString>& favorites);
    void setGuide(std::shared_ptr<const GuideIndex> guide);
    void setWindow(qint64 origin, qint64 now);
    // The timeline's width in pixels (a day view is wider than the now-window).
    void setWindowWidth(int width);
    void setPlayingKey(const QString& key);
    void setFocusedRow(int row);

    int count() const { return static_cast<int>(m_rows.size()); }
    // The guide channel ids of the rows, in row order.
    QStringList guideIds() const;
    QJsonObject channel(int row) const;
    QString keyAt(int row) const;
    QString guideIdAt(int row) const { return row >= 0 && row < count() ? rowAt(row).guideId : QString(); }
    QString nameAt(int row) const;
    int rowOfKey(const QString& key) const;
    // Whether a row's channel is a favourite (LiveChannelOrder::isFavorite); false without the row.
    bool isFavoriteAt(int row) const {
        return row >= 0 && row < count() && LiveChannelOrder::isFavorite(rowAt(row), m_favorites);
    }
    // The programmes of a row's guide channel (its epg_channel_id, else its row id).
    const QList<GuideProgramme>* programmes(int row) const;
    bool guideReady() const { return m_guide != nullptr; }
    const GuideIndex* guide() const { return m_guide.get(); }

    // The guide channel id of a stream: its epg_channel_id, else "stream_{key}" when that is
    // absent or null.
    static QString guideIdOf(const QJsonObject& stream, const QString& key) {
        return LiveChannelOrder::guideIdOf(stream, key);
    }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    using Row = LiveChannelOrder::Entry;
    const Row& rowAt(int row) const { return m_order->entries()[static_cast<size_t>(m_rows[row])]; }
    QVariantList blocks(const Row& row) const;
    void rowChanged(int row, const QList<int>& roles);
    void allChanged(const QList<int>& roles);

    QJsonArray m_streams;
    QSet<QString> m_favorites;
    std::shared_ptr<const LiveChannelOrder> m_order;
    QList<int> m_rows; // places in m_order, ascending
    std::shared_ptr<const GuideIndex> m_guide;
    qint64 m_origin = 0;
    qint64 m_now = 0;
    int m_width = 0;
    QString m_playingKey;
    int m_focused = -1;
};

} // namespace kelora
