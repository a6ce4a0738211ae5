#include "guide_rows_model.h"

#include "guide_window.h"
#include "provider/catchup.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
QString text(const QJsonObject& o, const char* field) {
    return o.value(QLatin1String(field)).toString();
}

// A category id as the provider gave it (text or number) against one as text, without making
// a variant for every channel.
bool idEquals(const QJsonValue& v, const QString& id) {
    if (v.isString())
        return v.toString() == id;
    return !v.isUndefined() && !v.isNull() && v.toVariant().toString() == id;
}
} // namespace

QString GuideRowsModel::keyOf(const QJsonObject& stream, qsizetype position) {
    for (const char* field : {"stream_id", "series_id"}) {
        const QJsonValue v = stream.value(QLatin1String(field));
        if (!v.isUndefined() && !v.isNull())
            return v.toVariant().toString();
    }
    return QString::number(position);
}

QString GuideRowsModel::guideIdOf(const QJsonObject& stream, const QString& key) {
    const QJsonValue v = stream.value(QLatin1String("epg_channel_id"));
    return v.isUndefined() || v.isNull() ? u"stream_"_s + key : v.toVariant().toString();
}

void GuideRowsModel::setChannels(const QJsonArray& streams, const QSet<QString>& favorites,
                                 const QString& categoryId) {
    struct Candidate {
        Row row;
        QCollatorSortKey sortKey;
    };
    std::vector<Candidate> candidates;
    if (!categoryId.isEmpty()) {
        candidates.reserve(static_cast<size_t>(streams.size()));
        const bool favoritesOnly = categoryId == QLatin1String("__favorites__");
        // Sort keys once per name: comparing names pairwise is far slower on big categories.
        QCollator collator{QLocale()};
        for (qsizetype i = 0; i < streams.size(); ++i) {
            const QJsonObject o = streams.at(i).toObject();
            const QString key = keyOf(o, i);
            const bool member = favoritesOnly ? favorites.contains(key)
                                              : idEquals(o.value(QLatin1String("category_id")), categoryId);
            if (member)
                candidates.push_back({{i, key, guideIdOf(o, key)}, collator.sortKey(text(o, "name"))});
        }
        std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
            return a.sortKey.compare(b.sortKey) < 0;
        });
    }
    beginResetModel();
    m_streams = streams;
    m_favorites = favorites;
    m_rows.clear();
    m_rows.reserve(static_cast<qsizetype>(candidates.size()));
    m_rowOfKey.clear();
    for (Candidate& c : candidates) {
        m_rowOfKey.insert(c.row.key, static_cast<int>(m_rows.size()));
        m_rows.append(std::move(c.row));
    }
    endResetModel();
}

void GuideRowsModel::setFavorites(const QSet<QString>& favorites) {
    if (favorites == m_favorites)
        return;
    m_favorites = favorites;
    allChanged({FavoriteRole});
}

void GuideRowsModel::setGuide(std::shared_ptr<const GuideIndex> guide) {
    if (guide == m_guide)
        return;
    m_guide = std::move(guide);
    allChanged({BlocksRole, NoGuideRole});
}

void GuideRowsModel::setWindow(qint64 origin, qint64 now) {
    if (origin == m_origin && now == m_now)
        return;
    m_origin = origin;
    m_now = now;
    allChanged({BlocksRole});
}

void GuideRowsModel::setWindowWidth(int width) {
    if (width == m_width)
        return;
    m_width = width;
    allChanged({BlocksRole});
}

QStringList GuideRowsModel::guideIds() const {
    QStringList ids;
    ids.reserve(m_rows.size());
    for (const Row& r : m_rows)
        ids << r.guideId;
    return ids;
}

void GuideRowsModel::setPlayingKey(const QString& key) {
    if (key == m_playingKey)
        return;
    const int before = rowOfKey(m_playingKey);
    m_playingKey = key;
    rowChanged(before, {PlayingRole});
    rowChanged(rowOfKey(key), {PlayingRole});
}

void GuideRowsModel::setFocusedRow(int row) {
    if (row == m_focused)
        return;
    const int before = m_focused;
    m_focused = row;
    rowChanged(before, {FocusedRole});
    rowChanged(row, {FocusedRole});
}

QJsonObject GuideRowsModel::channel(int row) const {
    return row >= 0 && row < count() ? m_streams.at(m_rows.at(row).stream).toObject() : QJsonObject();
}

QString GuideRowsModel::keyAt(int row) const {
    return row >= 0 && row < count() ? m_rows.at(row).key : QString();
}

QString GuideRowsModel::nameAt(int row) const {
    return text(channel(row), "name");
}

int GuideRowsModel::rowOfKey(const QString& key) const {
    return key.isEmpty() ? -1 : m_rowOfKey.value(key, -1);
}

const QList<GuideProgramme>* GuideRowsModel::programmes(int row) const {
    return m_guide && row >= 0 && row < count() ? m_guide->find(m_rows.at(row).guideId) : nullptr;
}

QVariantList GuideRowsModel::blocks(const Row& row) const {
    QVariantList out;
    const QList<GuideProgramme>* group = m_guide ? m_guide->find(row.guideId) : nullptr;
    if (!group)
        return out;
    // Catch-up marks only where the channel keeps an archive.
    const QJsonObject stream = m_streams.at(row.stream).toObject();
    const bool archive = catchup::archiveDays(stream) > 0;
    const int width = m_width > 0 ? m_width : guide::timelineWidth;
    for (const GuideProgramme& p : *group) {
        const std::optional<guide::Block> b = guide::place(p.start, p.stop, m_origin, width);
        if (!b) {
            if (p.start > m_origin)
                break; // sorted by start: the rest begin after the window too
            continue;
        }
        const int state = m_now >= p.stop ? 0 : p.start <= m_now ? 1 : 2;
        out.append(
            QVariantMap{{u"x"_s, b->x},
                        {u"width"_s, b->width},
                        {u"title"_s, p.title},
                        {u"state"_s, state},
                        {u"start"_s, p.start},
                        {u"stop"_s, p.stop},
                        {u"catchup"_s, archive && catchup::available(stream, p.start, p.stop, m_now)}});
    }
    return out;
}

void GuideRowsModel::rowChanged(int row, const QList<int>& roles) {
    if (row >= 0 && row < count())
        emit dataChanged(index(row), index(row), roles);
}

void GuideRowsModel::allChanged(const QList<int>& roles) {
    if (count() > 0)
        emit dataChanged(index(0), index(count() - 1), roles);
}

int GuideRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant GuideRowsModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case RowIdRole:
        return QString(u"stream_"_s + row.key);
    case ChannelKeyRole:
        return row.key;
    case NumberRole:
        return QString::number(index.row() + 1);
    case Qt::DisplayRole:
    case NameRole:
        return text(m_streams.at(row.stream).toObject(), "name");
    case LogoRole:
        return text(m_streams.at(row.stream).toObject(), "stream_icon").isEmpty() ? u"TV"_s : QString();
    case StreamIconRole:
        return text(m_streams.at(row.stream).toObject(), "stream_icon");
    case UrlRole:
        return text(m_streams.at(row.stream).toObject(), "url");
    case EpgChannelIdRole:
        return row.guideId;
    case FavoriteRole:
        return m_favorites.contains(row.key);
    case PlayingRole:
        return !m_playingKey.isEmpty() && row.key == m_playingKey;
    case FocusedRole:
        return index.row() == m_focused;
    case BlocksRole:
        return blocks(row);
    case NoGuideRole:
        return m_guide && !m_guide->find(row.guideId);
    default:
        return {};
    }
}

QHash<int, QByteArray> GuideRowsModel::roleNames() const {
    return {{RowIdRole, "rowId"},       {ChannelKeyRole, "channelKey"},
            {NumberRole, "number"},     {NameRole, "name"},
            {LogoRole, "logo"},         {StreamIconRole, "streamIcon"},
            {UrlRole, "url"},           {EpgChannelIdRole, "epgChannelId"},
            {FavoriteRole, "favorite"}, {PlayingRole, "playing"},
            {FocusedRole, "focused"},   {BlocksRole, "blocks"},
            {NoGuideRole, "noGuide"}};
}

} // namespace kelora
