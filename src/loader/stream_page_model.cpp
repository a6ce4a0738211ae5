/*
 * Feeds a view with catalogue records one page at a time. A setter that changes the selection goes
 * through restart(), which empties the rows; fetchMore() then reads from the offset where the rows
 * end and appends what arrives. m_loading keeps it to one read at a time for a selection, and the
 * m_selection value captured with a read tells whether its page still belongs to the rows shown.
 */
#include "stream_page_model.h"

#include "catalog/stream_index.h"

#include <QCoroTask>
#include <QJsonArray>
#include <algorithm>

namespace kelora {

namespace {
QJsonValue firstOf(const QJsonObject& record, const char* a, const char* b) {
    // Only a missing key falls through to the second name; a key present with a null value is
    // returned as null.
    const QJsonValue v = record.value(QLatin1String(a));
    return v.isUndefined() ? record.value(QLatin1String(b)) : v;
}
} // namespace

void StreamPageModel::setPlaylistId(const QString& playlistId) {
    if (playlistId == m_playlistId)
        return;
    m_playlistId = playlistId;
    restart();
}

void StreamPageModel::setType(ContentType type) {
    if (type == m_type)
        return;
    m_type = type;
    restart();
}

void StreamPageModel::setCategoryId(const QJsonValue& categoryId) {
    if (categoryId == m_categoryId)
        return;
    m_categoryId = categoryId;
    restart();
}

void StreamPageModel::setPageSize(int pageSize) {
    // Rows already loaded stay, since the next read starts at m_rows.size() whatever the size was:
    // with 240 rows and a new size of 100 it asks for 100 from offset 240.
    pageSize = std::max(1, pageSize);
    if (pageSize == m_pageSize)
        return;
    m_pageSize = pageSize;
    emit pageSizeChanged();
}

void StreamPageModel::restart() {
    // Settled before the reset is announced: a view may ask for the first page right away.
    ++m_selection;
    // A read still in flight will return at its m_selection check without clearing the flag. Left
    // set, it would make canFetchMore() refuse the new selection.
    setLoading(false);
    setError({});
    beginResetModel();
    m_rows.clear();
    m_hasMore = true;
    endResetModel();
    emit selectionChanged();
}

void StreamPageModel::setLoading(bool loading) {
    if (loading == m_loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void StreamPageModel::setError(const QString& error) {
    if (error == m_error)
        return;
    m_error = error;
    emit errorChanged();
}

int StreamPageModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant StreamPageModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QJsonObject& record = m_rows.at(index.row());
    switch (role) {
    case NameRole:
        return record.value(QLatin1String("name")).toVariant();
    case ItemIdRole:
        return firstOf(record, "stream_id", "series_id").toVariant();
    case ImageRole:
        return firstOf(record, "stream_icon", "cover").toVariant();
    case RecordRole:
        return record;
    default:
        return {};
    }
}

QHash<int, QByteArray> StreamPageModel::roleNames() const {
    return {{NameRole, "name"}, {ItemIdRole, "itemId"}, {ImageRole, "image"}, {RecordRole, "record"}};
}

bool StreamPageModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && m_hasMore && !m_loading && !m_playlistId.isEmpty();
}

void StreamPageModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent))
        return;
    setLoading(true);
    const quint64 selection = m_selection;
    catalog::PageOptions options;
    options.offset = m_rows.size();
    options.limit = m_pageSize;
    options.categoryId = m_categoryId;
    QCoro::connect(catalog::getStreamPage(m_playlistId, m_type, options), this,
                   [this, selection](const Result<catalog::StreamPage>& page) {
                       if (selection != m_selection)
                           return;
                       // Still loading while the rows go in: a view asking for more meanwhile
                       // would ask for this page again.
                       if (page && !page.value().streams.isEmpty()) {
                           const QJsonArray& streams = page.value().streams;
                           // The last row is inclusive: 100 records after 240 rows are rows 240 to
                           // 339. An empty page would give a last row before the first, hence the
                           // check above.
                           beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + streams.size()) - 1);
                           for (const QJsonValue& v : streams)
                               m_rows.append(v.toObject());
                           endInsertRows();
                       }
                       // A failure counts as the end, so a view does not keep asking for the
                       // failing page; restart() opens the paging again.
                       m_hasMore = page && page.value().hasMore;
                       if (!page)
                           setError(page.error());
                       // Comes after m_hasMore is settled, because a listener to loadingChanged
                       // may call canFetchMore() at once.
                       setLoading(false);
                   });
}

} // namespace kelora
