/*
 * Lets the user hide, show and reorder one provider's live categories. A load merges the
 * categories, their preferences and the streams into m_rows and copies the result to m_saved, the
 * state that unsaved changes are measured against. m_shown holds indexes of the rows that pass the
 * search and the filter, so it must be rebuilt whenever m_rows changes order or size. Drags change
 * m_rows in memory, and while its numbers differ from m_saved visibility writes are refused. Both
 * kinds of write run as coroutines that update the stored-state copy only after the write has
 * succeeded.
 */
#include "category_manager_model.h"

#include "catalog/provider_data.h"
#include "loader/load_and_cache.h"

#include <QCollator>
#include <QHash>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
// An id may arrive as a JSON number or a string; 7 and "7" both become "7", so they match as hash
// keys. A missing or null id becomes an empty string.
QString idText(const QJsonValue& v) {
    return v.isUndefined() || v.isNull() ? QString() : v.toVariant().toString();
}

QString orText(const QString& message, const QString& fallback) {
    return message.isEmpty() ? fallback : message;
}

// A preference write needs only the id, the flag and the order number, so the name and the stream
// count are dropped.
QList<CategoryRow> asWrites(const QList<ManagedCategory>& rows) {
    QList<CategoryRow> out;
    for (const ManagedCategory& r : rows)
        out.append({r.id, r.hidden, r.sortOrder});
    return out;
}
} // namespace

CategoryManagerModel::CategoryManagerModel(QObject* parent) : QAbstractListModel(parent) {}

QList<ManagedCategory> CategoryManagerModel::buildRows(const QJsonArray& categories,
                                                       const QList<CategoryPrefRecord>& prefs,
                                                       const QJsonArray& streams) {
    QHash<QString, CategoryPrefRecord> byCategory;
    // Starting at -1 makes the base 0 when no preference has a number.
    qint64 largest = -1;
    for (const CategoryPrefRecord& p : prefs) {
        byCategory.insert(p.category_id, p);
        if (p.sort_order)
            largest = std::max(largest, *p.sort_order);
    }
    // Categories without a stored number go after the highest stored one and keep the provider's
    // order among themselves. With stored numbers 0 and 4 the base is 5, and an unnumbered
    // category at input position 2 gets 7.
    const qint64 base = largest + 1;
    QHash<QString, int> counts;
    // A missing count starts at zero; streams without a category are counted under the empty id.
    for (const QJsonValue& s : streams)
        ++counts[idText(s.toObject().value("category_id"))];

    QList<ManagedCategory> rows;
    for (const QJsonValue& v : categories) {
        const QJsonObject c = v.toObject();
        ManagedCategory row;
        row.id = idText(c.value("category_id"));
        row.name = c.value("category_name").toString();
        row.streamCount = counts.value(row.id);
        const auto pref = byCategory.constFind(row.id);
        // A category without a preference is visible.
        row.hidden = pref != byCategory.constEnd() && pref->hidden;
        row.sortOrder =
            pref != byCategory.constEnd() && pref->sort_order ? *pref->sort_order : base + rows.size();
        rows.append(row);
    }
    QCollator collator;
    // Two stored numbers can be equal; the name then decides by the locale's collation, and rows
    // equal in both keep their input order.
    std::stable_sort(rows.begin(), rows.end(),
                     [&collator](const ManagedCategory& a, const ManagedCategory& b) {
                         if (a.sortOrder != b.sortOrder)
                             return a.sortOrder < b.sortOrder;
                         return collator.compare(a.name, b.name) < 0;
                     });
    return rows;
}

// The order comes from `saved`, but each row's other fields come from `rows`, so the current
// visibility is kept. Rows C, A, D against saved A, B, C give A 0, C 1, D 2: B is skipped because
// it is not in `rows`.
QList<ManagedCategory> CategoryManagerModel::resetOrder(const QList<ManagedCategory>& rows,
                                                        const QList<ManagedCategory>& saved) {
    QHash<QString, ManagedCategory> current;
    for (const ManagedCategory& r : rows)
        current.insert(r.id, r);
    QList<ManagedCategory> out;
    for (const ManagedCategory& s : saved) {
        const auto it = current.constFind(s.id);
        if (it == current.constEnd())
            continue;
        ManagedCategory r = *it;
        r.sortOrder = out.size();
        out.append(r);
        // Removing a placed row leaves in `current` just the rows that `saved` lacks, which the
        // next loop appends. It also keeps an id that occurs twice in `saved` from being placed
        // twice.
        current.remove(s.id);
    }
    for (const ManagedCategory& r : rows) {
        if (!current.contains(r.id))
            continue;
        ManagedCategory moved = r;
        moved.sortOrder = out.size();
        out.append(moved);
    }
    return out;
}

// The shared pointer keeps the client alive across a coroutine's waits, even if the session goes
// away meanwhile.
std::shared_ptr<AccountClient> CategoryManagerModel::client() const {
    return m_session ? m_session->sharedClient() : nullptr;
}

// Set the session before the provider: setProvider starts the load, which takes its client at once
// and fails without one.
void CategoryManagerModel::setSession(SessionController* session) {
    if (session == m_session)
        return;
    m_session = session;
    emit sessionChanged();
}

// State of the previous provider is dropped before the load starts, because the selection and the
// dragged row are held as ids, which could also occur in the new provider. An empty provider
// leaves an empty list and loads nothing.
void CategoryManagerModel::setProvider(const QJsonObject& provider) {
    m_provider = provider;
    m_rows.clear();
    m_saved.clear();
    m_selection.clear();
    m_search.clear();
    m_dragged.clear();
    m_savingOrder = false;
    m_filter = u"all"_s;
    m_error.clear();
    emit providerChanged();
    emit searchChanged();
    emit filterChanged();
    rebuildShown();
    if (!provider.isEmpty())
        reload();
}

void CategoryManagerModel::setSearch(const QString& text) {
    if (text == m_search)
        return;
    m_search = text; // the selection stays
    emit searchChanged();
    rebuildShown();
}

void CategoryManagerModel::setFilter(const QString& filter) {
    // Any unknown filter text counts as "all".
    const QString f = filter == "visible"_L1 || filter == "hidden"_L1 ? filter : u"all"_s;
    m_selection.clear();
    m_dragged.clear();
    // Choosing the current filter again still clears the selection and the drag; only the signal
    // is held back.
    if (f != m_filter) {
        m_filter = f;
        emit filterChanged();
    }
    rebuildShown();
}

// The index list is built aside and swapped in within the model reset, so views never read a
// half-filled one. The closing stateChanged also announces the counts and the order state, which
// share that signal.
void CategoryManagerModel::rebuildShown() {
    const QString needle = m_search.trimmed().toLower();
    QList<int> shown;
    for (int i = 0; i < m_rows.size(); ++i) {
        const ManagedCategory& r = m_rows.at(i);
        if (!needle.isEmpty() && !r.name.toLower().contains(needle))
            continue;
        if ((m_filter == "visible"_L1 && r.hidden) || (m_filter == "hidden"_L1 && !r.hidden))
            continue;
        shown.append(i);
    }
    beginResetModel();
    m_shown = std::move(shown);
    endResetModel();
    emit stateChanged();
}

// Emits even when the text is unchanged. The coroutines rely on this: they set m_loading, m_saving
// or m_savingOrder just before calling it, and this signal is what announces the new flag.
void CategoryManagerModel::setError(const QString& error) {
    m_error = error;
    emit stateChanged();
}

int CategoryManagerModel::hiddenCount() const {
    return static_cast<int>(
        std::count_if(m_rows.begin(), m_rows.end(), [](const auto& r) { return r.hidden; }));
}

// Names follow the order of m_rows, since the set has none of its own. Five selected rows give
// "Selected: A, B, C +2 more"; selected ids no longer in the list are passed over.
QString CategoryManagerModel::selectedSummary() const {
    QStringList names;
    for (const ManagedCategory& r : m_rows)
        if (m_selection.contains(r.id))
            names.append(r.name);
    if (names.isEmpty())
        return {};
    QString text = u"Selected: "_s + names.mid(0, 3).join(u", "_s);
    if (names.size() > 3)
        text += u" +%1 more"_s.arg(names.size() - 3);
    return text;
}

// Counts rows whose number differs from the saved one, not the moves made. With saved numbers 0 to
// 4, moving the last row to the top changes all five. A row missing from m_saved counts as
// changed.
int CategoryManagerModel::changedCount() const {
    QHash<QString, qint64> saved;
    for (const ManagedCategory& r : m_saved)
        saved.insert(r.id, r.sortOrder);
    int changed = 0;
    for (const ManagedCategory& r : m_rows) {
        const auto it = saved.constFind(r.id);
        if (it == saved.constEnd() || *it != r.sortOrder)
            ++changed;
    }
    return changed;
}

// A search blocks reordering, but the filter does not: the dropped row then lands next to its
// target in the whole list, and the rows filtered out keep their order.
bool CategoryManagerModel::reorderAllowed() const {
    return m_finePointer && m_search.isEmpty() && !busy() && m_shown.size() > 1;
}

void CategoryManagerModel::reload() {
    if (m_provider.isEmpty())
        return;
    QCoro::connect(runLoad(), this, [] {});
}

// After a wait the model may be gone or a newer load may have begun, so up to the check after the
// loop the coroutine uses just its locals.
QCoro::Task<void> CategoryManagerModel::runLoad() {
    QPointer<CategoryManagerModel> self(this);
    const auto account = client();
    const QString id = playlistId();
    const int generation = ++m_loadGeneration;
    m_loading = true;
    setError({});
    if (!account) {
        m_loading = false;
        setError(u"Failed to load categories"_s);
        co_return;
    }
    SyncedRecords records(account);
    QJsonArray categories, streams;
    Result<QList<CategoryPrefRecord>> prefs = Result<QList<CategoryPrefRecord>>::fail({});
    // At most two passes: an empty category list in the first leads to one fetch, then a second
    // read. If that is empty too, the result is an empty list without an error. A failed
    // preference read ends the loop at once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The three reads are started before the first is awaited, so that they can overlap.
        auto readCategories = catalog::getCategories(id, ContentType::Live);
        auto readPrefs = records.loadCategoryPrefRecords(id, ContentType::Live);
        auto readStreams = catalog::getStreams(id, ContentType::Live);
        categories = co_await std::move(readCategories);
        prefs = co_await std::move(readPrefs);
        streams = co_await std::move(readStreams);
        if (!categories.isEmpty() || attempt == 1 || !prefs)
            break;
        // Nothing cached yet: fetch the provider's catalogue first.
        const auto loaded = co_await loadAndCacheData(account, id);
        if (!loaded) {
            // The fetch error is carried in `prefs`, so the one check after the loop reports both
            // kinds of failure.
            prefs = Result<QList<CategoryPrefRecord>>::fail(loaded.error());
            break;
        }
    }
    // A superseded load leaves m_loading alone, because the flag now belongs to the newer load.
    if (!self || generation != m_loadGeneration)
        co_return;
    m_loading = false;
    if (!prefs) {
        setError(orText(prefs.error(), u"Failed to load categories"_s));
        co_return;
    }
    m_rows = buildRows(categories, prefs.value(), streams);
    // Numbers that buildRows gave to categories without one are copied too, so they do not count
    // as unsaved changes. An order dragged but not saved is lost here.
    m_saved = m_rows;
    rebuildShown();
}

// The selection holds ids rather than row indexes, so it survives a rebuild of the shown rows.
void CategoryManagerModel::toggleSelected(const QString& id) {
    if (m_selection.contains(id))
        m_selection.remove(id);
    else
        m_selection.insert(id);
    for (int i = 0; i < m_shown.size(); ++i)
        if (m_rows.at(m_shown.at(i)).id == id)
            emit dataChanged(index(i), index(i), {SelectedRole});
    emit stateChanged();
}

// Adds to the selection, so rows picked under an earlier search stay selected.
void CategoryManagerModel::selectShown() {
    if (busy() || m_shown.isEmpty())
        return;
    for (int i : m_shown)
        m_selection.insert(m_rows.at(i).id);
    emit dataChanged(index(0), index(shownCount() - 1), {SelectedRole});
    emit stateChanged();
}

void CategoryManagerModel::clearSelection() {
    if (m_selection.isEmpty())
        return;
    m_selection.clear();
    if (!m_shown.isEmpty())
        emit dataChanged(index(0), index(shownCount() - 1), {SelectedRole});
    emit stateChanged();
}

void CategoryManagerModel::toggleHidden(const QString& id) {
    for (const ManagedCategory& r : m_rows)
        if (r.id == id)
            return setHidden({id}, !r.hidden);
}

void CategoryManagerModel::setShownHidden(bool hidden) {
    QStringList ids;
    for (int i : m_shown)
        ids.append(m_rows.at(i).id);
    setHidden(ids, hidden);
}

void CategoryManagerModel::setSelectedHidden(bool hidden) {
    QStringList ids;
    for (const ManagedCategory& r : m_rows)
        if (m_selection.contains(r.id))
            ids.append(r.id);
    setHidden(ids, hidden);
}

void CategoryManagerModel::setHidden(const QStringList& ids, bool hidden) {
    // The order must be saved or reset first: a visibility write carries each row's number.
    if (ids.isEmpty() || busy() || orderChanged())
        return;
    QCoro::connect(runSetHidden(ids, hidden), this, [] {});
}

// The ids are taken by value because the coroutine outlives the caller's list once it suspends.
QCoro::Task<void> CategoryManagerModel::runSetHidden(QStringList ids, bool hidden) {
    QPointer<CategoryManagerModel> self(this);
    const auto account = client();
    const QString id = playlistId();
    const QSet<QString> wanted(ids.begin(), ids.end());
    QList<ManagedCategory> rows;
    for (const ManagedCategory& r : m_rows)
        if (wanted.contains(r.id))
            rows.append(r);
    m_saving = true;
    setError({});
    SyncedRecords records(account);
    // Without a client the write counts as failed with an empty text, which orText turns into the
    // general message.
    const Status written =
        account ? co_await records.saveCategoryVisibility(id, ContentType::Live, asWrites(rows), hidden)
                : Status::fail({});
    if (!self)
        co_return;
    m_saving = false;
    if (!written) {
        setError(orText(written.error(), u"Failed to save categories"_s));
        co_return;
    }
    for (ManagedCategory& r : m_rows)
        if (wanted.contains(r.id))
            r.hidden = hidden;
    for (ManagedCategory& r : m_saved)
        if (wanted.contains(r.id))
            r.hidden = hidden;
    // Cleared only on success, so a failed write can be repeated with the same selection. The
    // rebuild is needed because a row just hidden no longer belongs under the "visible" filter.
    m_selection.clear();
    rebuildShown();
    emit categoriesChanged();
}

void CategoryManagerModel::startDrag(const QString& id) {
    if (!reorderAllowed())
        return;
    m_dragged = id;
    for (int i = 0; i < m_shown.size(); ++i)
        if (m_rows.at(m_shown.at(i)).id == id)
            emit dataChanged(index(i), index(i), {DraggedRole});
    emit stateChanged();
}

bool CategoryManagerModel::acceptsDrop(const QString& targetId) const {
    return reorderAllowed() && !m_dragged.isEmpty() && m_dragged != targetId;
}

// The dragged id must still be set, so this has to run before endDrag.
void CategoryManagerModel::dropOn(const QString& targetId, bool below) {
    if (m_dragged.isEmpty() || m_dragged == targetId || !m_search.isEmpty() || busy())
        return;
    const auto at = [this](const QString& id) {
        for (int i = 0; i < m_rows.size(); ++i)
            if (m_rows.at(i).id == id)
                return i;
        return -1;
    };
    // Both rows are looked up before anything is taken out; with a missing target the dragged row
    // would have no place to return to.
    const int from = at(m_dragged);
    if (from < 0 || at(targetId) < 0)
        return;
    const ManagedCategory moved = m_rows.takeAt(from);
    // Taking the row out shifts those after it, so the target is looked up again. In A, B, C, D,
    // dropping A below C finds C at 1 and inserts at 2, which gives B, C, A, D.
    const int target = at(targetId);
    m_rows.insert(below ? target + 1 : target, moved);
    // The whole list is renumbered from 0, so stored numbers with gaps, such as 10, 20, 30, all
    // count as changed after one drop.
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i].sortOrder = i;
    rebuildShown();
}

void CategoryManagerModel::endDrag() {
    if (m_dragged.isEmpty())
        return;
    m_dragged.clear();
    if (!m_shown.isEmpty())
        emit dataChanged(index(0), index(shownCount() - 1), {DraggedRole});
    emit stateChanged();
}

void CategoryManagerModel::saveOrder() {
    if (!orderChanged() || m_savingOrder)
        return;
    QCoro::connect(runSaveOrder(), this, [] {});
}

QCoro::Task<void> CategoryManagerModel::runSaveOrder() {
    QPointer<CategoryManagerModel> self(this);
    const auto account = client();
    const QString id = playlistId();
    // This copy is both what is written and what becomes m_saved. If m_rows changes during the
    // write, the difference still shows as unsaved.
    const QList<ManagedCategory> rows = m_rows;
    m_savingOrder = true;
    setError({});
    SyncedRecords records(account);
    const Status written = account ? co_await records.saveCategoryOrder(id, ContentType::Live, asWrites(rows))
                                   : Status::fail({});
    if (!self)
        co_return;
    m_savingOrder = false;
    if (!written) {
        setError(orText(written.error(), u"Failed to save category order"_s));
        co_return;
    }
    m_saved = rows;
    rebuildShown();
    emit categoriesChanged();
}

// Changes memory alone and writes nothing; visibility changes already saved stay.
void CategoryManagerModel::resetOrder() {
    m_rows = resetOrder(m_rows, m_saved);
    m_dragged.clear();
    rebuildShown();
}

int CategoryManagerModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shownCount();
}

QVariant CategoryManagerModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= shownCount())
        return {};
    // A view row is a position in m_shown, which in turn gives the position in m_rows.
    const ManagedCategory& r = m_rows.at(m_shown.at(index.row()));
    switch (role) {
    case IdRole:
        return r.id;
    case NameRole:
        return r.name;
    case HiddenRole:
        return r.hidden;
    case SortOrderRole:
        return r.sortOrder;
    case StreamCountRole:
        return r.streamCount;
    case SelectedRole:
        return m_selection.contains(r.id);
    case DraggedRole:
        // An empty m_dragged means no drag, so it must not match a category whose id is empty.
        return !m_dragged.isEmpty() && m_dragged == r.id;
    default:
        return {};
    }
}

QHash<int, QByteArray> CategoryManagerModel::roleNames() const {
    // QML delegates bind to these names, so a rename here has to be made there too.
    return {{IdRole, "categoryId"},           {NameRole, "name"},
            {HiddenRole, "hidden"},           {SortOrderRole, "sortOrder"},
            {StreamCountRole, "streamCount"}, {SelectedRole, "selected"},
            {DraggedRole, "dragged"}};
}

} // namespace kelora
