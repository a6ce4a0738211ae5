/*
 * Turns playlists, their categories and their running downloads into one flat row list for a view.
 * The input setters store their data and call rebuild(), which derives the wanted rows with
 * buildRows() and applies only the difference to m_rows. Wishes to change the expanded set go
 * through requestExpanded(): it applies them here until an owner has written the set, and after
 * that only reports them. The QML-facing setters convert variants and hand over to the typed ones.
 */
#include "playlist_accordion_model.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
// The category id under which buildRows() lists downloads; a playlist without such a category
// shows none.
const QString downloadedCategory = u"downloaded"_s;

// Keeps "unknown" apart from a real 0: a missing key arrives as an invalid variant and gives
// nullopt, as does text that is not a number.
std::optional<qint64> optionalBytes(const QVariant& v) {
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && v.isValid() && !v.isNull() ? std::optional<qint64>(static_cast<qint64>(d)) : std::nullopt;
}
} // namespace

QString AccordionDownload::badge() const {
    QString text = u"Downloading"_s;
    if (bytesTotal && *bytesTotal != 0 && bytesDownloaded) {
        // Rounded down, so 999 of 1000 bytes shows 99% and not 100%; 120 of 100 gives 120 and is
        // capped to 100.
        const auto p = static_cast<qint64>(
            std::floor(static_cast<double>(*bytesDownloaded) / static_cast<double>(*bytesTotal) * 100.0));
        text += u" %1%"_s.arg(std::min<qint64>(100, p));
    }
    return text;
}

PlaylistAccordionModel::PlaylistAccordionModel(QObject* parent) : QAbstractListModel(parent) {}

void PlaylistAccordionModel::setPlaylistList(const QList<AccordionPlaylist>& playlists) {
    // The four-iterator form also compares the lengths, and order counts: the same playlists in
    // another order are a change.
    const bool same =
        std::equal(playlists.begin(), playlists.end(), m_playlists.begin(), m_playlists.end(),
                   [](const auto& a, const auto& b) { return a.id == b.id && a.name == b.name; });
    if (same)
        return;
    m_playlists = playlists;
    // Opens the first playlist once, when the first non-empty list arrives and no owner has
    // written the set. This calls setOwnExpanded() directly, so expandedChange is not emitted for
    // it.
    if (!m_ownerHoldsExpanded && !m_ownSetStarted && !m_playlists.isEmpty()) {
        m_ownSetStarted = true;
        setOwnExpanded({m_playlists.first().id});
    }
    autoExpand();
    // Still needed after the calls above, which rebuild only when the expanded set really changes.
    rebuild();
    emit inputsChanged();
}

void PlaylistAccordionModel::setCategories(const QHash<QString, QList<AccordionCategory>>& categories) {
    m_categories = categories;
    rebuild();
    emit inputsChanged();
}

void PlaylistAccordionModel::setDownloads(const QHash<QString, QList<AccordionDownload>>& downloads) {
    m_downloads = downloads;
    rebuild();
    emit inputsChanged();
}

void PlaylistAccordionModel::setSelection(const QString& playlistId, const QString& categoryId) {
    if (playlistId == m_selectedPlaylist && categoryId == m_selectedCategory)
        return;
    // Must be worked out before the members are overwritten.
    const bool providerChanged = playlistId != m_selectedPlaylist;
    m_selectedPlaylist = playlistId;
    m_selectedCategory = categoryId;
    // Opens the newly selected playlist so that its category has a row to show. With an owner
    // holding the set this is only a request, and the row appears once the owner writes the set
    // back.
    if (providerChanged && m_autoExpand && !playlistId.isEmpty() && !m_expanded.contains(playlistId))
        requestExpanded(m_expanded + QStringList{playlistId});
    // The rows and selectedRow are brought up to date before the signals, because a view answering
    // revealSelected reads selectedRow.
    rebuild();
    emit selectionChanged();
    emit revealSelected();
}

void PlaylistAccordionModel::setPlaylists(const QVariantList& playlists) {
    QList<AccordionPlaylist> list;
    for (const QVariant& v : playlists) {
        const QVariantMap m = v.toMap();
        list.append({m.value("id").toString(), m.value("name").toString()});
    }
    setPlaylistList(list);
}

void PlaylistAccordionModel::setCategoriesByPlaylist(const QVariantMap& categories) {
    QHash<QString, QList<AccordionCategory>> byPlaylist;
    for (auto it = categories.begin(); it != categories.end(); ++it) {
        // The reference stays valid through the inner loop because nothing else is inserted into
        // the hash meanwhile.
        QList<AccordionCategory>& list = byPlaylist[it.key()];
        for (const QVariant& v : it.value().toList()) {
            const QVariantMap m = v.toMap();
            list.append({m.value("category_id").toString(), m.value("category_name").toString()});
        }
    }
    setCategories(byPlaylist);
}

void PlaylistAccordionModel::setDownloadItemsByPlaylist(const QVariantMap& downloads) {
    QHash<QString, QList<AccordionDownload>> byPlaylist;
    for (auto it = downloads.begin(); it != downloads.end(); ++it) {
        QList<AccordionDownload>& list = byPlaylist[it.key()];
        for (const QVariant& v : it.value().toList()) {
            const QVariantMap m = v.toMap();
            list.append({m.value("id").toString(), m.value("title").toString(), m.value("state").toString(),
                         optionalBytes(m.value("bytesDownloaded")), optionalBytes(m.value("bytesTotal"))});
        }
    }
    setDownloads(byPlaylist);
}

QVariantList PlaylistAccordionModel::playlistsVariant() const {
    QVariantList list;
    for (const AccordionPlaylist& p : m_playlists)
        list.append(QVariantMap{{"id", p.id}, {"name", p.name}});
    return list;
}

QVariantMap PlaylistAccordionModel::categoriesVariant() const {
    QVariantMap map;
    for (auto it = m_categories.begin(); it != m_categories.end(); ++it) {
        QVariantList list;
        for (const AccordionCategory& c : it.value())
            list.append(QVariantMap{{"category_id", c.id}, {"category_name", c.name}});
        map.insert(it.key(), list);
    }
    return map;
}

QVariantMap PlaylistAccordionModel::downloadsVariant() const {
    QVariantMap map;
    for (auto it = m_downloads.begin(); it != m_downloads.end(); ++it) {
        QVariantList list;
        // Unknown byte counts go out as invalid variants, which optionalBytes() reads back as
        // nullopt.
        for (const AccordionDownload& d : it.value())
            list.append(QVariantMap{
                {"id", d.id},
                {"title", d.title},
                {"state", d.state},
                {"bytesDownloaded", d.bytesDownloaded ? QVariant(*d.bytesDownloaded) : QVariant()},
                {"bytesTotal", d.bytesTotal ? QVariant(*d.bytesTotal) : QVariant()}});
        map.insert(it.key(), list);
    }
    return map;
}

// The flag is set first, so autoExpand() can no longer alter the set and only emits
// expandedChange. For example, an owner that writes an empty list while auto-expansion is on is
// asked to open the first playlist, and the set stays empty until it does.
void PlaylistAccordionModel::setExpandedPlaylists(const QStringList& ids) {
    m_ownerHoldsExpanded = true;
    setOwnExpanded(ids);
    autoExpand();
}

// Switching it off collapses nothing; autoExpand() then returns without effect.
void PlaylistAccordionModel::setAutoExpandPlaylists(bool on) {
    if (on == m_autoExpand)
        return;
    m_autoExpand = on;
    autoExpand();
    emit inputsChanged();
}

void PlaylistAccordionModel::setLoadingPlaylistIds(const QStringList& ids) {
    if (ids == m_loading)
        return;
    m_loading = ids;
    rebuild();
    emit inputsChanged();
}

// An offset of 0 or less is stored and announced but never requests a scroll.
void PlaylistAccordionModel::setInitialScrollTop(qreal offset) {
    if (offset == m_initialScrollTop)
        return;
    m_initialScrollTop = offset;
    emit initialScrollTopChanged();
    // An offset the list itself just reported is where it already is.
    if (offset > 0 && offset != m_reportedScroll)
        emit scrollRequested(offset);
}

void PlaylistAccordionModel::activate(int row) {
    if (row < 0 || row >= m_rows.size())
        return;
    // A copy, not a reference: handlers of the signals below, and requestExpanded() itself, can
    // rebuild m_rows.
    const Row r = m_rows.at(row);
    switch (r.kind) {
    case Kind::Header: {
        emit playlistSelect(r.playlistId);
        // Toggles: with [a, b] open, activating a asks for [b], and activating it again asks for
        // [b, a].
        QStringList next = m_expanded;
        if (!next.removeOne(r.playlistId))
            next.append(r.playlistId);
        requestExpanded(next);
        break;
    }
    case Kind::Category:
        emit categorySelect(r.playlistId, r.itemId);
        break;
    case Kind::Download:
        emit downloadCancel(r.itemId);
        break;
    case Kind::Loading:
        break;
    }
}

void PlaylistAccordionModel::reportScroll(qreal offset) {
    if (offset == m_reportedScroll)
        return;
    // Stored before the signal, so an owner that writes the offset straight back into
    // initialScrollTop does not set off a scroll request.
    m_reportedScroll = offset;
    emit scrollPositionChange(offset);
}

// While the owner holds the set, m_expanded stays as it is here and changes only through
// setExpandedPlaylists().
void PlaylistAccordionModel::requestExpanded(const QStringList& ids) {
    if (ids == m_expanded)
        return;
    if (!m_ownerHoldsExpanded)
        setOwnExpanded(ids);
    emit expandedChange(ids);
}

// Acts only while nothing is expanded, so it never adds to a set that already has entries.
void PlaylistAccordionModel::autoExpand() {
    if (m_autoExpand && m_expanded.isEmpty() && !m_playlists.isEmpty())
        requestExpanded({m_playlists.first().id});
}

void PlaylistAccordionModel::setOwnExpanded(const QStringList& ids) {
    if (ids == m_expanded)
        return;
    // Compared before the assignment. Going from [a] to [a, b] asks the view to reveal the
    // selection, while swapping [a] for [b] keeps the count and does not.
    const bool countChanged = ids.size() != m_expanded.size();
    m_expanded = ids;
    rebuild();
    emit expandedPlaylistsChanged();
    if (countChanged)
        emit revealSelected();
}

// Computes the wanted rows without touching m_rows. A header carries its full category count even
// while collapsed, and uses the playlist id as its item id too.
QList<PlaylistAccordionModel::Row> PlaylistAccordionModel::buildRows() const {
    QList<Row> rows;
    for (const AccordionPlaylist& p : m_playlists) {
        const QList<AccordionCategory> categories = m_categories.value(p.id);
        const bool expanded = m_expanded.contains(p.id);
        rows.append({Kind::Header,
                     p.id,
                     p.id,
                     p.name,
                     static_cast<int>(categories.size()),
                     expanded,
                     p.id == m_selectedPlaylist,
                     {}});
        if (!expanded)
            continue;
        // The loading row comes before the categories already known, so both can show during a
        // refresh.
        if (m_loading.contains(p.id))
            rows.append({Kind::Loading, p.id, {}, u"Loading categories\u2026"_s, 0, false, false, {}});
        for (const AccordionCategory& c : categories) {
            rows.append({Kind::Category,
                         p.id,
                         c.id,
                         c.name,
                         0,
                         false,
                         p.id == m_selectedPlaylist && c.id == m_selectedCategory,
                         {}});
            if (c.id != downloadedCategory)
                continue;
            // Downloads in other states are passed over; a row disappears at the first rebuild
            // after its state changes.
            for (const AccordionDownload& d : m_downloads.value(p.id))
                if (d.state == QLatin1String("downloading"))
                    rows.append({Kind::Download, p.id, d.id, d.title, 0, false, false, d.badge()});
        }
    }
    return rows;
}

// Finds the common start and end of the old and new lists by row key and replaces what lies
// between. Example: old [A, B], new [A, x, y, B] gives head 1 and tail 1, so nothing is removed
// and rows 1 to 2 are inserted.
void PlaylistAccordionModel::rebuild() {
    QList<Row> next = buildRows();
    // Only the changed stretch is removed and inserted, so the view keeps its place and focus.
    const qsizetype oldCount = m_rows.size(), newCount = next.size();
    qsizetype head = 0;
    while (head < oldCount && head < newCount && m_rows.at(head).sameKey(next.at(head)))
        ++head;
    // Bounded by what head left over, so no row is counted in both stretches: old [A], new [A, A]
    // gives head 1 and tail 0.
    qsizetype tail = 0;
    while (tail < oldCount - head && tail < newCount - head &&
           m_rows.at(oldCount - 1 - tail).sameKey(next.at(newCount - 1 - tail)))
        ++tail;
    if (oldCount - head - tail > 0) {
        // The last index is inclusive, and Qt requires the begin call before the list changes and
        // the end call after it.
        beginRemoveRows({}, static_cast<int>(head), static_cast<int>(oldCount - tail - 1));
        m_rows.remove(head, oldCount - head - tail);
        endRemoveRows();
    }
    if (newCount - head - tail > 0) {
        beginInsertRows({}, static_cast<int>(head), static_cast<int>(newCount - tail - 1));
        for (qsizetype i = head; i < newCount - tail; ++i)
            m_rows.insert(i, next.at(i));
        endInsertRows();
    }
    // Both lists now have equal length and matching keys. Keys leave out text, count, expanded,
    // selected and badge, so changes in those are reported here, such as a download's new
    // percentage.
    for (qsizetype i = 0; i < newCount; ++i) {
        if (m_rows.at(i) == next.at(i))
            continue;
        m_rows[i] = next.at(i);
        emit dataChanged(index(static_cast<int>(i)), index(static_cast<int>(i)));
    }
    // Headers can be marked selected too, so only category rows count. It stays -1 while the
    // selected playlist is collapsed.
    int selected = -1;
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).kind == Kind::Category && m_rows.at(i).selected)
            selected = static_cast<int>(i);
    // The index can move without a new selection, for instance when a playlist above expands.
    // Until this point selectedRow() still returns the old index, even to handlers of the row
    // signals above.
    if (selected != m_selectedRow) {
        m_selectedRow = selected;
        emit selectedRowChanged();
    }
}

int PlaylistAccordionModel::rowCount(const QModelIndex& parent) const {
    // A flat list has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant PlaylistAccordionModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& r = m_rows.at(index.row());
    switch (role) {
    case KindRole:
        return static_cast<int>(r.kind);
    case PlaylistIdRole:
        return r.playlistId;
    case ItemIdRole:
        return r.itemId;
    case TextRole:
        return r.text;
    case CountRole:
        return r.count;
    case ExpandedRole:
        return r.expanded;
    case SelectedRole:
        return r.selected;
    case BadgeRole:
        return r.badge;
    case AccessibleNameRole:
        // Spoken text, for example "Sports, 3 categories, expanded" or "Cancel download Film
        // Downloading 42%".
        switch (r.kind) {
        case Kind::Header:
            return u"%1, %2 categories, %3"_s.arg(r.text).arg(r.count).arg(r.expanded ? u"expanded"_s
                                                                                      : u"collapsed"_s);
        case Kind::Download:
            return u"Cancel download %1 %2"_s.arg(r.text, r.badge);
        default:
            return r.text;
        }
    default:
        return {};
    }
}

// Delegates bind to these strings, so renaming one breaks them; TextRole goes out as "label".
QHash<int, QByteArray> PlaylistAccordionModel::roleNames() const {
    return {
        {KindRole, "kind"},         {PlaylistIdRole, "playlistId"}, {ItemIdRole, "itemId"},
        {TextRole, "label"},        {CountRole, "count"},           {ExpandedRole, "expanded"},
        {SelectedRole, "selected"}, {BadgeRole, "badge"},           {AccessibleNameRole, "accessibleName"}};
}

} // namespace kelora
