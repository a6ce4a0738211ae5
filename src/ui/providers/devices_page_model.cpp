/*
 * Lists the account's devices and lets the user rename or delete them, switching between a "list"
 * and an "edit" view. A load fills m_rows, which the highlight, the rename form and the delete
 * request all draw on. A rename is written to the server and followed by a reload before the list
 * returns, while a confirmed delete takes out its one row. The load and the rename are coroutines
 * that check after each wait that the page still exists.
 */
#include "devices_page_model.h"
#include "platform/notify_change.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
const QString devicesCollection = u"devices"_s;

QString orText(const QString& message, const QString& fallback) {
    return message.isEmpty() ? fallback : message;
}

// The server's "2026-01-02 10:20:30.123Z" as a date in the user's time zone.
QString pairedDate(const QString& created) {
    // The trailing Z marks the time as UTC, so the local date can differ: 23:30Z on the 2nd is the
    // 3rd for a user two hours east. Text that does not parse is shown as it came.
    QString iso = created;
    iso.replace(u' ', u'T');
    const QDateTime at = QDateTime::fromString(iso, Qt::ISODateWithMs);
    return at.isValid() ? QLocale().toString(at.toLocalTime().date(), QLocale::ShortFormat) : created;
}
} // namespace

// ---- DeviceRowsModel

void DeviceRowsModel::setThisDevice(const QString& deviceId) {
    m_thisDevice = deviceId;
    // Every row is refreshed, since the row marked before has to lose its mark as well.
    allChanged({ThisDeviceRole});
}

QVariant DeviceRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count())
        return {};
    const QJsonObject& r = records().at(index.row());
    switch (role) {
    case IdRole:
        return r.value("id").toString();
    case NameRole:
        return r.value("device_name").toString();
    case DeviceIdRole:
        return r.value("device_id").toString();
    case PairedRole:
        return u"Paired %1 · %2"_s.arg(pairedDate(r.value("created").toString()),
                                       r.value("device_id").toString());
    case ThisDeviceRole:
        // The match is on the record's id, not its device_id. An empty m_thisDevice means the
        // device is not known and must match no row, not even a record without an id.
        return !m_thisDevice.isEmpty() && r.value("id").toString() == m_thisDevice;
    default:
        return {};
    }
}

QHash<int, QByteArray> DeviceRowsModel::roleNames() const {
    return {{IdRole, "recordId"},
            {NameRole, "deviceName"},
            {DeviceIdRole, "deviceId"},
            {PairedRole, "paired"},
            {ThisDeviceRole, "thisDevice"}};
}

// ---- DevicesPageModel

DevicesPageModel::DevicesPageModel(QObject* parent) : QObject(parent) {
    // Setting the same highlight again clamps it to the new count: with the highlight at 3, a list
    // that shrinks to 2 rows moves it to 2.
    connect(&m_rows, &DeviceRowsModel::countChanged, this, [this] { setHighlight(m_highlight); });
    connect(&m_delete, &PendingDelete::changed, this, &DevicesPageModel::deleteChanged);
}

std::shared_ptr<AccountClient> DevicesPageModel::client() const {
    return m_session ? m_session->sharedClient() : nullptr;
}

void DevicesPageModel::setSession(SessionController* session) {
    if (session == m_session)
        return;
    // Without this, device changes of the earlier session would still reach this page.
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    // Runs once right away and again on each deviceChanged; without a session it clears the mark.
    const auto mark = [this] {
        m_rows.setThisDevice(m_session ? m_session->deviceJson().value("id").toString() : QString());
    };
    if (m_session)
        connect(m_session, &SessionController::deviceChanged, this, mark);
    mark();
    emit sessionChanged();
}

void DevicesPageModel::setView(const QString& view) {
    setNotifying(this, m_view, view, &DevicesPageModel::viewChanged);
}

void DevicesPageModel::setLoading(bool on) {
    setNotifying(this, m_loading, on, &DevicesPageModel::loadingChanged);
}

void DevicesPageModel::setPageError(const QString& error) {
    setNotifying(this, m_pageError, error, &DevicesPageModel::pageErrorChanged);
}

void DevicesPageModel::setHighlight(int index) {
    // The upper bound is the count, not the last row: with 3 rows, 0 to 2 are devices and 3 is the
    // back entry that handleKey acts on.
    const int clamped = std::clamp(index, 0, m_rows.count());
    if (clamped == m_highlight)
        return;
    m_highlight = clamped;
    emit highlightChanged();
}

void DevicesPageModel::setNameField(const QString& name) {
    // The name is cut before the comparison, so text added beyond the limit changes nothing and
    // emits nothing.
    const QString kept = name.left(maxNameLength);
    if (kept == m_name)
        return;
    m_name = kept;
    emit nameFieldChanged();
}

void DevicesPageModel::setSaving(bool on) {
    if (!setNotifying(this, m_saving, on, &DevicesPageModel::savingChanged))
        return;
    emit nameFieldChanged(); // canSave
}

void DevicesPageModel::setEditError(const QString& error) {
    setNotifying(this, m_editError, error, &DevicesPageModel::editErrorChanged);
}

void DevicesPageModel::load() {
    QCoro::connect(loadList(), this, [] {});
}

QCoro::Task<void> DevicesPageModel::loadList() {
    QPointer<DevicesPageModel> self(this);
    const auto account = client();
    // Each load takes a new number, so when two overlap only the latest fills the list and ends
    // the loading state.
    const int generation = ++m_loadGeneration;
    setLoading(true);
    setPageError({});
    if (!account) {
        setPageError(u"Failed to load devices"_s);
        setLoading(false);
        co_return;
    }
    const auto listed = co_await account->listAll(devicesCollection, {}, u"created"_s);
    if (!self || generation != m_loadGeneration)
        co_return;
    if (listed) {
        QList<QJsonObject> records;
        for (const QJsonValue& v : listed.value())
            records.append(v.toObject());
        m_rows.setRecords(std::move(records));
    } else {
        // A failed listing leaves the earlier rows in place beside the error.
        setPageError(orText(listed.error(), u"Failed to load devices"_s));
    }
    setLoading(false);
}

void DevicesPageModel::openRename(const QString& id) {
    const auto record = m_rows.find(id);
    if (!record)
        return;
    // The record is copied, so a reload of the list cannot change which device is being renamed.
    m_editing = *record;
    setNameField(record->value("device_name").toString());
    setEditError({});
    m_view.clear(); // a second device's rename is a change too
    setView(u"edit"_s);
}

void DevicesPageModel::cancelRename() {
    m_editing = {};
    setEditError({});
    setView(u"list"_s);
}

void DevicesPageModel::saveRename() {
    const QString name = m_name.trimmed();
    // A name of spaces alone is empty after trimming and is not sent; a second save during a
    // running one is ignored.
    if (m_saving || m_editing.isEmpty() || name.isEmpty())
        return;
    QCoro::connect(runRename(m_editing.value("id").toString(), name), this, [] {});
}

// Id and name are taken by value because they must outlive the caller once the coroutine suspends.
QCoro::Task<void> DevicesPageModel::runRename(QString id, QString name) {
    QPointer<DevicesPageModel> self(this);
    const auto account = client();
    setSaving(true);
    setEditError({});
    const auto updated = account ? co_await account->update(devicesCollection, id, {{"device_name", name}})
                                 : Result<QJsonObject>::fail({});
    if (!self)
        co_return;
    if (!updated) {
        // The edit view and m_editing stay as they are, so the user can correct the name and save
        // again.
        setEditError(orText(updated.error(), u"Failed to rename device"_s));
        setSaving(false);
        co_return;
    }
    // Waiting for the reload means the list shows the new name when it returns, and m_saving
    // blocks another save until then. If the reload fails, the view still goes back, with the
    // error on the page, because the rename itself succeeded.
    co_await loadList();
    if (!self)
        co_return;
    m_editing = {};
    setView(u"list"_s);
    setSaving(false);
}

void DevicesPageModel::requestDelete(const QString& id) {
    // An id that is not in the list raises no confirmation.
    if (m_rows.find(id))
        m_delete.request(id);
}

void DevicesPageModel::cancelDelete() {
    m_delete.cancel();
}

void DevicesPageModel::confirmDelete() {
    // The client is taken at the moment of confirming, so a session change during the request does
    // not switch accounts. No client counts as a failure with the general message.
    m_delete.confirm(
        [account = client()](QString id) -> QCoro::Task<Status> {
            co_return account ? co_await account->remove(devicesCollection, id) : Status::fail({});
        },
        [this](const QString& id, const Status& removed) {
            if (removed)
                m_rows.remove(id); // no reload: the rest of the list is as it was
            else
                setPageError(orText(removed.error(), u"Failed to delete device"_s));
        });
}

// Returns true when the key was used. In the edit view all keys but Escape are left to others, so
// that typing in the name field works.
bool DevicesPageModel::handleKey(const QString& name) {
    if (m_view == QLatin1String("edit")) {
        if (name != QLatin1String("Escape"))
            return false;
        cancelRename();
        return true;
    }
    // Keys are ignored during a load, as the rows under the highlight may be replaced.
    if (m_view != QLatin1String("list") || m_loading)
        return false;
    if (name == QLatin1String("ArrowDown") || name == QLatin1String("ArrowUp")) {
        // The highlight stops at both ends rather than wrapping, and the key still counts as
        // handled there.
        setHighlight(m_highlight + (name == QLatin1String("ArrowDown") ? 1 : -1));
        return true;
    }
    if (name == QLatin1String("Enter")) {
        // A highlight equal to the count is the back entry; with an empty list, 0 is already that
        // entry.
        if (m_highlight < m_rows.count())
            openRename(m_rows.records().at(m_highlight).value("id").toString());
        else
            emit backRequested();
        return true;
    }
    return false;
}

} // namespace kelora
