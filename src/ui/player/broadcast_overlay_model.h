#pragma once

#include "player/stream_stats.h"

#include <QAbstractListModel>
#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace kelora {

// The first ten entries of the channel history, as the overlay's recent-channels buttons.
class RecentChannelsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Roles { ChannelIdRole = Qt::UserRole + 1, LabelRole, PositionRole };
    static constexpr int maxEntries = 10;

    using QAbstractListModel::QAbstractListModel;
    void setEntries(const QVariantList& history);
    QString channelIdAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // "{number}. {name}", or "#{position}. {name}" for an entry without a number.
    static QString label(const QVariantMap& entry, int position);

private:
    struct Entry {
        QString channelId;
        QString label;
        int position;
    };
    QList<Entry> m_entries;
};

// The broadcast overlay over the live player: the fading information card with what is on and
// the stream's badges, and the recent-channels panel.
class BroadcastOverlayModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString channelId READ channelId WRITE setChannelId NOTIFY channelChanged FINAL)
    Q_PROPERTY(QString channelName READ channelName WRITE setChannelName NOTIFY channelChanged FINAL)
    Q_PROPERTY(QString channelIcon READ channelIcon WRITE setChannelIcon NOTIFY channelChanged FINAL)
    Q_PROPERTY(
        QVariantMap currentProgram READ currentProgram WRITE setCurrentProgram NOTIFY programChanged FINAL)
    Q_PROPERTY(QVariantList history READ history WRITE setHistory NOTIFY historyChanged FINAL)
    Q_PROPERTY(QString title READ title NOTIFY programChanged FINAL)
    Q_PROPERTY(QString timeRange READ timeRange NOTIFY programChanged FINAL)
    Q_PROPERTY(QString description READ description NOTIFY programChanged FINAL)
    Q_PROPERTY(QString resolutionBadge READ resolutionBadge NOTIFY statsChanged FINAL)
    Q_PROPERTY(QString bitrateBadge READ bitrateBadge NOTIFY statsChanged FINAL)
    Q_PROPERTY(QString codecsBadge READ codecsBadge NOTIFY statsChanged FINAL)
    Q_PROPERTY(bool cardVisible READ cardVisible NOTIFY cardVisibleChanged FINAL)
    Q_PROPERTY(bool historyOpen READ historyOpen NOTIFY historyOpenChanged FINAL)
    Q_PROPERTY(QAbstractItemModel* recentChannels READ recentChannels CONSTANT FINAL)
    Q_PROPERTY(bool hasRecentChannels READ hasRecentChannels NOTIFY historyChanged FINAL)

public:
    static constexpr int cardIdleMs = 4000;

    explicit BroadcastOverlayModel(QObject* parent = nullptr);

    QString channelId() const { return m_channelId; }
    void setChannelId(const QString& id);
    QString channelName() const { return m_channelName; }
    void setChannelName(const QString& name);
    QString channelIcon() const { return m_channelIcon; }
    void setChannelIcon(const QString& icon);
    QVariantMap currentProgram() const { return m_program; }
    void setCurrentProgram(const QVariantMap& program);
    QVariantList history() const { return m_history; }
    void setHistory(const QVariantList& history);

    QString title() const;
    QString timeRange() const;
    QString description() const;
    QString resolutionBadge() const { return m_stats.resolution.value_or(QString()); }
    QString bitrateBadge() const;
    QString codecsBadge() const { return m_stats.codecs.value_or(QString()); }
    bool cardVisible() const { return m_cardVisible; }
    bool historyOpen() const { return m_historyOpen; }
    QAbstractItemModel* recentChannels() { return &m_recent; }
    bool hasRecentChannels() const { return m_recent.rowCount() > 0; }

    // A pointer move or click anywhere on the overlay, or the use of one of its buttons.
    Q_INVOKABLE void activity();
    // Window keys, before any other handler: true when the key goes no further.
    Q_INVOKABLE bool handleKey(int key);
    // A stats report of the player: its fields replace those collected.
    Q_INVOKABLE void updateStats(const QVariantMap& stats);
    Q_INVOKABLE void backToBar();
    Q_INVOKABLE void toggleHistory();
    Q_INVOKABLE void clearHistory();
    Q_INVOKABLE void selectHistory(int row);

signals:
    void channelChanged();
    void programChanged();
    void historyChanged();
    void statsChanged();
    void cardVisibleChanged();
    void historyOpenChanged();
    void backToBarRequested();
    void historySelected(const QString& channelId);
    void clearHistoryRequested();

private:
    void setHistoryOpen(bool open);
    void showCard();

    QString m_channelId;
    QString m_channelName;
    QString m_channelIcon;
    QVariantMap m_program;
    QVariantList m_history;
    StreamStats m_stats;
    bool m_cardVisible = true;
    bool m_historyOpen = false;
    QTimer m_cardTimer;
    RecentChannelsModel m_recent;
};

} // namespace kelora
