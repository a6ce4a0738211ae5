/*
 * Presents nested sections, groups and items as a flat list by working out on demand what a row
 * stands for. Only the open flags and the total row count are stored; locate walks them to turn a
 * row number into a place, and the other methods build on that. The count must equal the four
 * section rows plus the spans of the open ones, so toggle changes flag and count together between
 * the begin and end calls. New results reset all of it.
 */
#include "search_results_model.h"

using namespace Qt::StringLiterals;

namespace kelora::search {

SearchResultsModel::SearchResultsModel(QObject* parent) : QAbstractListModel(parent) {
    // Gives the new model its four "no results" rows and sized flag lists, rather than zero rows.
    setResults({});
}

int SearchResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

QHash<int, QByteArray> SearchResultsModel::roleNames() const {
    // These are the names delegates use, and some differ from the enum: TextRole is "label" and
    // IconRole is "iconName".
    return {{KindRole, "kind"},         {SectionRole, "section"}, {TextRole, "label"},
            {MetaRole, "meta"},         {IconRole, "iconName"},   {CountRole, "count"},
            {ExpandedRole, "expanded"}, {ItemIdRole, "itemId"},   {AccessibleNameRole, "accessibleName"},
            {PictureRole, "picture"}};
}

// Looks only at the group's own flag. Whether the section around it is open is for the caller to
// check.
qint64 SearchResultsModel::groupSpan(int section, int group) const {
    return m_groupOpen[size_t(section)][size_t(group)]
               ? qint64(m_results[size_t(section)][size_t(group)].items.size())
               : 0;
}

qint64 SearchResultsModel::sectionSpan(int section) const {
    if (!m_sectionOpen[size_t(section)])
        return 0;
    // Each group adds its own row plus its open items: a group open with 3 items and a closed one
    // give 1 + 3 + 1 + 0 = 5. Groups keep their flags while the section is closed, so reopening it
    // brings their items back.
    qint64 span = 0;
    for (size_t g = 0; g < m_results[size_t(section)].size(); ++g)
        span += 1 + groupSpan(section, int(g));
    return span;
}

// Counts the row down past each header and open span. With Channels closed and Programs open on a
// first, open group of 2 items, row 4 becomes 3 after the Channels row, 2 after the Programs row
// and 1 after the group row, which is that group's second item. The cost grows with the groups,
// not the items. Callers check the range first, since a negative row could be taken for an item.
SearchResultsModel::Place SearchResultsModel::locate(int row) const {
    qint64 at = row;
    for (int s = 0; s < sectionCount; ++s) {
        const auto& groups = m_results[size_t(s)];
        if (at == 0)
            return {groups.empty() ? Kind::Empty : Kind::Section, s};
        --at;
        if (!m_sectionOpen[size_t(s)])
            continue;
        for (size_t g = 0; g < groups.size(); ++g) {
            if (at == 0)
                return {Kind::Group, s, int(g)};
            --at;
            const qint64 span = groupSpan(s, int(g));
            if (at < span)
                return {Kind::Item, s, int(g), at};
            at -= span;
        }
    }
    return {};
}

QVariant SearchResultsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows)
        return {};
    const Place p = locate(index.row());
    const Section section = Section(p.section);
    const auto& groups = m_results[size_t(p.section)];
    // Set only for group and item rows; the Kind::Item and Kind::Group tests below must come
    // before it is used.
    const ResultGroup* group = p.group >= 0 ? &groups[size_t(p.group)] : nullptr;
    switch (role) {
    case KindRole:
        return QVariant::fromValue(p.kind);
    case SectionRole:
        return sectionType(section);
    case IconRole:
        return sectionIcon(section);
    case CountRole:
        return group ? qint64(group->items.size()) : qint64(0);
    case ExpandedRole:
        return p.kind == Kind::Section ? m_sectionOpen[size_t(p.section)]
               : p.kind == Kind::Group ? bool(m_groupOpen[size_t(p.section)][size_t(p.group)])
                                       : false;
    case ItemIdRole:
        return p.kind == Kind::Item ? group->source->itemId(group->playlistId, group->items[size_t(p.item)])
                                    : QString();
    case MetaRole:
        return p.kind == Kind::Item ? group->source->meta(group->items[size_t(p.item)]) : QString();
    case PictureRole: {
        if (p.kind != Kind::Item)
            return QString();
        const quint32 item = group->items[size_t(p.item)];
        const QString own = group->source->picture(item);
        // The source's own picture wins. Otherwise the lookup uses the same id that ItemIdRole
        // gives, so added posters must be keyed by it.
        return !own.isEmpty() ? own : m_pictures.value(group->source->itemId(group->playlistId, item));
    }
    case TextRole:
    case AccessibleNameRole:
        // The two roles differ only for a group, whose accessible name adds the count, as in "Home
        // (12)".
        switch (p.kind) {
        case Kind::Empty:
            return sectionLabel(section) + u": no results"_s;
        case Kind::Section:
            return sectionLabel(section);
        case Kind::Group:
            return role == TextRole ? group->playlistName
                                    : u"%1 (%2)"_s.arg(group->playlistName).arg(group->items.size());
        case Kind::Item:
            return group->source->title(group->items[size_t(p.item)]);
        }
    }
    return {};
}

void SearchResultsModel::addPictures(const QHash<QString, QString>& byItemId) {
    if (byItemId.isEmpty())
        return;
    // Entries with the same id are replaced. Which rows hold these ids is not tracked, so the
    // picture role is announced for the whole list.
    m_pictures.insert(byItemId);
    if (m_rows > 0)
        emit dataChanged(index(0), index(m_rows - 1), {PictureRole});
}

void SearchResultsModel::setResults(SearchResults results) {
    beginResetModel();
    m_pictures.clear();
    m_results = std::move(results);
    // With everything closed, only one row per section is left.
    m_rows = sectionCount;
    m_sectionOpen.fill(false);
    // One flag per group: groupSpan and toggle index these lists without a bounds check, so their
    // sizes must match the results.
    for (int s = 0; s < sectionCount; ++s)
        m_groupOpen[size_t(s)].assign(m_results[size_t(s)].size(), false);
    endResetModel();
    emit resultsChanged();
}

bool SearchResultsModel::hasItems() const {
    for (const auto& groups : m_results)
        for (const ResultGroup& g : groups)
            if (!g.items.empty())
                return true;
    return false;
}

bool SearchResultsModel::toggle(int row) {
    if (row < 0 || row >= m_rows)
        return false;
    const Place p = locate(row);
    qint64 span = 0;
    bool opening = false;
    if (p.kind == Kind::Section) {
        opening = !m_sectionOpen[size_t(p.section)];
        // sectionSpan returns 0 for a closed section, hence the flag is raised for the
        // measurement.
        m_sectionOpen[size_t(p.section)] = true; // measured open, applied below
        span = sectionSpan(p.section);
        // Puts back the value from before the call, so the model still answers with the old layout
        // until flip runs.
        m_sectionOpen[size_t(p.section)] = !opening;
    } else if (p.kind == Kind::Group) {
        opening = !m_groupOpen[size_t(p.section)][size_t(p.group)];
        span = qint64(m_results[size_t(p.section)][size_t(p.group)].items.size());
    } else {
        return false;
    }
    const auto flip = [&] {
        if (p.kind == Kind::Section)
            m_sectionOpen[size_t(p.section)] = opening;
        else
            m_groupOpen[size_t(p.section)][size_t(p.group)] = opening;
    };
    // Views must hear of the change before it happens, so flag and count change only after the
    // begin call. Opening a section at row 1 with two closed groups has a span of 2 and inserts
    // rows 2 to 3.
    if (span > 0) {
        const int first = row + 1;
        const int last = int(row + span);
        if (opening) {
            beginInsertRows({}, first, last);
            flip();
            m_rows += int(span);
            endInsertRows();
        } else {
            beginRemoveRows({}, first, last);
            flip();
            m_rows -= int(span);
            endRemoveRows();
        }
    } else {
        // A group without items adds no rows, and an empty range must not be announced, so only
        // the flag changes.
        flip();
    }
    // Rows come and go only below the toggled one, so its index is still right here.
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {ExpandedRole});
    return true;
}

QVariantMap SearchResultsModel::openRequest(int row) const {
    if (row < 0 || row >= m_rows)
        return {};
    const Place p = locate(row);
    if (p.kind != Kind::Item)
        return {};
    const ResultGroup& g = m_results[size_t(p.section)][size_t(p.group)];
    return g.source->openRequest(g.playlistId, g.items[size_t(p.item)]);
}

} // namespace kelora::search
