/*
 * Holds the state of an overlay with a card that hides itself when idle and a short list of recent
 * channels. Setters keep what they are given and announce it, and the text getters work out their
 * result at each read, so a signal has to follow whatever they depend on. showCard() restarts the
 * idle timer on activity. What the model cannot do itself, such as changing the channel, leaves as
 * a signal for its owner.
 */
#include "broadcast_overlay_model.h"

#include "platform/clock_text.h"

#include <QDateTime>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace kelora {

void RecentChannelsModel::setEntries(const QVariantList& history) {
    // The reset tells views to drop their rows while the list is rebuilt. Positions count from 1,
    // so a history of 12 gives ten rows with positions 1 to 10.
    beginResetModel();
    m_entries.clear();
    for (int i = 0; i < history.size() && i < maxEntries; ++i) {
        const QVariantMap e = history[i].toMap();
        m_entries.append({e.value("channelId").toString(), label(e, i + 1), i + 1});
    }
    endResetModel();
}

QString RecentChannelsModel::label(const QVariantMap& entry, int position) {
    const QString name = entry.value("name").toString();
    const QString number = entry.value("number").toString();
    // Position 3 and "News" give "#3. News"; number "12" gives "12. News". The number is free
    // text, so it is filled in together with the name: in two steps, a "%2" inside it would be
    // replaced too.
    return number.isEmpty() ? u"#%1. %2"_s.arg(position).arg(name) : u"%1. %2"_s.arg(number, name);
}

QString RecentChannelsModel::channelIdAt(int row) const {
    // An empty id stands for a row out of range, and selectHistory() ignores it.
    return row >= 0 && row < m_entries.size() ? m_entries[row].channelId : QString();
}

int RecentChannelsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant RecentChannelsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const Entry& e = m_entries[index.row()];
    switch (role) {
    case ChannelIdRole:
        return e.channelId;
    case LabelRole:
        return e.label;
    case PositionRole:
        return e.position;
    default:
        return {};
    }
}

QHash<int, QByteArray> RecentChannelsModel::roleNames() const {
    return {{ChannelIdRole, "channelId"}, {LabelRole, "label"}, {PositionRole, "position"}};
}

BroadcastOverlayModel::BroadcastOverlayModel(QObject* parent) : QObject(parent) {
    m_cardTimer.setSingleShot(true);
    m_cardTimer.setInterval(cardIdleMs);
    connect(&m_cardTimer, &QTimer::timeout, this, [this] {
        m_cardVisible = false;
        emit cardVisibleChanged();
    });
    // The card starts out visible, so the timer must run from here or it would stay until the
    // first activity.
    m_cardTimer.start();
}

void BroadcastOverlayModel::setChannelId(const QString& id) {
    if (id == m_channelId)
        return;
    m_channelId = id;
    // A new channel: its facts are still unknown.
    m_stats = {};
    emit statsChanged();
    emit channelChanged();
    showCard();
}

void BroadcastOverlayModel::setChannelName(const QString& name) {
    if (name == m_channelName)
        return;
    m_channelName = name;
    emit channelChanged();
    // title() falls back to the channel name, so it may have changed as well.
    emit programChanged();
}

void BroadcastOverlayModel::setChannelIcon(const QString& icon) {
    if (icon == m_channelIcon)
        return;
    m_channelIcon = icon;
    emit channelChanged();
}

void BroadcastOverlayModel::setCurrentProgram(const QVariantMap& program) {
    if (program == m_program)
        return;
    m_program = program;
    emit programChanged();
}

void BroadcastOverlayModel::setHistory(const QVariantList& history) {
    m_history = history;
    // Filled before the signal, because hasRecentChannels is read from this model's row count.
    m_recent.setEntries(history);
    emit historyChanged();
}

QString BroadcastOverlayModel::title() const {
    const QString t = m_program.value("title").toString();
    return t.isEmpty() ? m_channelName : t;
}

QString BroadcastOverlayModel::timeRange() const {
    // Without this, missing times would be read as 0 and passed on as a real range.
    if (m_program.isEmpty())
        return {};
    return clockRange(m_program.value("start").toLongLong(), m_program.value("stop").toLongLong());
}

QString BroadcastOverlayModel::description() const {
    return m_program.value("description").toString();
}

QString BroadcastOverlayModel::bitrateBadge() const {
    return m_stats.bitrateKbps ? QLocale().toString(*m_stats.bitrateKbps) + u" kbps"_s : QString();
}

void BroadcastOverlayModel::showCard() {
    if (!m_cardVisible) {
        m_cardVisible = true;
        emit cardVisibleChanged();
    }
    // Starting a running timer restarts it, so the card hides 4 seconds after the last call, not
    // the first.
    m_cardTimer.start();
}

void BroadcastOverlayModel::activity() {
    showCard();
}

// Escape and Backspace leave without raising the card. Other keys raise it, but only Return and
// Enter are also consumed.
bool BroadcastOverlayModel::handleKey(int key) {
    switch (key) {
    case Qt::Key_Escape:
    case Qt::Key_Backspace:
        emit backToBarRequested();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        setHistoryOpen(false);
        showCard();
        return true;
    default:
        showCard();
        return false;
    }
}

void BroadcastOverlayModel::updateStats(const QVariantMap& stats) {
    // Only fields present in the report are set, which keeps an absent value apart from a zero or
    // empty one.
    StreamStats s;
    if (stats.contains("resolution"))
        s.resolution = stats.value("resolution").toString();
    if (stats.contains("bitrateKbps"))
        s.bitrateKbps = stats.value("bitrateKbps").toInt();
    if (stats.contains("codecs"))
        s.codecs = stats.value("codecs").toString();
    m_stats.merge(s);
    emit statsChanged();
}

void BroadcastOverlayModel::backToBar() {
    showCard();
    emit backToBarRequested();
}

void BroadcastOverlayModel::toggleHistory() {
    showCard();
    setHistoryOpen(!m_historyOpen);
}

void BroadcastOverlayModel::clearHistory() {
    showCard();
    // The entries stay here until the owner answers with setHistory().
    emit clearHistoryRequested();
    setHistoryOpen(false);
}

void BroadcastOverlayModel::selectHistory(int row) {
    // Copied before the signal, since a handler may call setHistory() and replace the rows.
    const QString id = m_recent.channelIdAt(row);
    if (id.isEmpty())
        return;
    emit historySelected(id);
    setHistoryOpen(false);
    showCard();
}

void BroadcastOverlayModel::setHistoryOpen(bool open) {
    if (open == m_historyOpen)
        return;
    m_historyOpen = open;
    emit historyOpenChanged();
}

} // namespace kelora
