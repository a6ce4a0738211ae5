/*
 * Runs a page that lists playlists, adds or edits one through a form, refreshes provider and guide
 * data, and deletes. The view string decides which screen shows and which keys work; records come
 * from the account client and are replaced as a whole by loadList. Saving checks the provider
 * before it writes the record, then caches the data and loads the guide. Long work runs in
 * coroutines that hold a QPointer to the page and test it after an await before touching members
 * again. A session must be set first, or loads and saves end in an error.
 */
#include "playlists_page_model.h"
#include "platform/notify_change.h"

#include "loader/guide_loader.h"
#include "loader/load_and_cache.h"
#include "provider/m3u.h"
#include "provider/provider_record.h"
#include "provider/xmltv.h"
#include "provider/xtream_client.h"

#include <QMetaObject>
#include <vector>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
const QString playlistsCollection = u"playlists"_s;
const QString listView = u"list"_s;
const QString detailView = u"detail"_s;
const QString categoriesView = u"categories"_s;
// Records carry the type in exactly this spelling, so the form, the rows and the saved record must
// all use this constant; the label shown to the user is separate.
const QString xtreamType = u"xstream"_s;

// An emptied field goes out as an explicit null rather than being left out, so clearing it in the
// form is part of the update.
QJsonValue textOrNull(const QString& text) {
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

// The server keeps absent text as "".
QString textOf(const QJsonObject& record, const char* key) {
    const QJsonValue v = record.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// Asks guideUrlOf instead of looking at epg_url, so the row flag, the guide control and the guide
// refresh agree on which playlists have a guide.
bool hasGuide(const QJsonObject& record) {
    return guideUrlOf(ProviderRecord::fromJson(record)).has_value();
}

// Failures made with an empty message, such as Status::fail({}) for a missing client, get their
// visible text here.
QString orText(const QString& message, const QString& fallback) {
    return message.isEmpty() ? fallback : message;
}
} // namespace

// ---- ProviderRowsModel

void ProviderRowsModel::setBusy(const QSet<QString>& refreshing, const QSet<QString>& guides) {
    m_refreshing = refreshing;
    m_guides = guides;
    // Only the two busy roles are announced, so views need not re-read names and addresses each
    // time a refresh starts or ends.
    allChanged({RefreshingRole, GuideRefreshingRole});
}

QVariant ProviderRowsModel::data(const QModelIndex& index, int role) const {
    // A view may still ask for a row that has just gone; QList::at must not be called with an
    // index past the end.
    if (!index.isValid() || index.row() >= count())
        return {};
    const QJsonObject& r = records().at(index.row());
    const QString id = r.value("id").toString();
    switch (role) {
    case IdRole:
        return id;
    case NameRole:
        return textOf(r, "name");
    case TypeRole:
        return textOf(r, "type");
    case UrlRole:
        return textOf(r, "url");
    case DetailRole:
        return (textOf(r, "type") == xtreamType ? u"Xtream Codes"_s : u"M3U"_s) + u" · "_s + textOf(r, "url");
    case HasGuideRole:
        return hasGuide(r);
    case RefreshingRole:
        return m_refreshing.contains(id);
    case GuideRefreshingRole:
        return m_guides.contains(id);
    default:
        return {};
    }
}

QHash<int, QByteArray> ProviderRowsModel::roleNames() const {
    // The record id is exposed as playlistId because id is reserved in QML and cannot serve as a
    // role name in a delegate.
    return {{IdRole, "playlistId"},
            {NameRole, "name"},
            {TypeRole, "type"},
            {UrlRole, "url"},
            {DetailRole, "detail"},
            {HasGuideRole, "hasGuide"},
            {RefreshingRole, "refreshing"},
            {GuideRefreshingRole, "guideRefreshing"}};
}

// ---- PlaylistsPageModel

PlaylistsPageModel::PlaylistsPageModel(QObject* parent) : QObject(parent) {
    // Setting the highlight to its own value looks idle, but setHighlight clamps: when the list
    // shrinks, an index past the new end is pulled back onto the last control.
    connect(&m_rows, &ProviderRowsModel::countChanged, this, [this] { setHighlight(m_highlight); });
    connect(&m_delete, &PendingDelete::changed, this, &PlaylistsPageModel::deleteChanged);
}

QString PlaylistsPageModel::normaliseUrl(const QString& url) {
    const QString trimmed = url.trimmed();
    if (trimmed.startsWith("http://"_L1, Qt::CaseInsensitive) ||
        trimmed.startsWith("https://"_L1, Qt::CaseInsensitive))
        return trimmed;
    return "http://"_L1 + trimmed;
}

QString PlaylistsPageModel::badgeOf(const QString& stage) {
    if (stage == "saving"_L1)
        return u"Save"_s;
    if (stage == "loading-data"_L1)
        return u"Library"_s;
    if (stage == "loading-epg"_L1)
        return u"EPG"_s;
    // Covers "validating" and "checking", and also "done" or an unknown stage.
    return u"Check"_s;
}

QString PlaylistsPageModel::lineOf(const QString& stage) {
    if (stage == "checking"_L1)
        return u"Verifying URL and credentials."_s;
    if (stage == "saving"_L1)
        return u"Writing playlist settings."_s;
    if (stage == "loading-data"_L1)
        return u"Pulling and caching provider data."_s;
    if (stage == "loading-epg"_L1)
        return u"Loading guide data for program listings."_s;
    if (stage == "done"_L1)
        return u"Done."_s;
    // "validating" lands here and yields no line; that stage puts its message, including a
    // failure, in m_stageText.
    return {};
}

// Turns a report from loadAndCacheData into text. A value below 1 means the step has begun, 1 or
// more that it is complete: ("live", 0) gives "Caching playlist data" and ("live", 1) gives
// "Playlist data cached". Steps other than these two share the closing text.
QString PlaylistsPageModel::progressText(const QString& step, int value) {
    if (step == "categories"_L1)
        return value < 1 ? u"Validating provider data"_s : u"Provider data ready"_s;
    if (step == "live"_L1)
        return value < 1 ? u"Caching playlist data"_s : u"Playlist data cached"_s;
    return u"Finishing playlist sync"_s;
}

std::shared_ptr<AccountClient> PlaylistsPageModel::client() const {
    return m_session ? m_session->sharedClient() : nullptr;
}

void PlaylistsPageModel::setSession(SessionController* session) {
    setNotifying(this, m_session, session, &PlaylistsPageModel::sessionChanged);
}

void PlaylistsPageModel::setInitialAdd(bool on) {
    // An unchanged value stops here, so setting the property again does not retry the automatic
    // opening.
    if (!setNotifying(this, m_initialAdd, on, &PlaylistsPageModel::initialAddChanged))
        return;
    maybeOpenInitialAdd();
}

void PlaylistsPageModel::setHighlight(int index) {
    // Keeps the index within 0 and the last control, so arrow keys stop at the ends instead of
    // wrapping. std::clamp needs a lower bound no greater than the upper one, so highlightCount()
    // must be at least 1 even with no playlists.
    const int clamped = std::clamp(index, 0, highlightCount() - 1);
    if (clamped == m_highlight)
        return;
    m_highlight = clamped;
    emit highlightChanged();
}

void PlaylistsPageModel::setType(const QString& type) {
    // Anything but the Xtream value falls back to "m3u", so m_type holds one of two values and
    // runSave can branch on a single comparison.
    const QString t = type == xtreamType ? xtreamType : u"m3u"_s;
    if (t == m_type)
        return;
    m_type = t; // the other fields keep what was typed
    emit formChanged();
}

QString PlaylistsPageModel::deleteTargetName() const {
    const QString target = m_delete.target();
    if (target.isEmpty())
        return {};
    // The form's record is tried first, so the question keeps its name even if a reload has
    // dropped that record from the rows.
    if (m_editing.value("id").toString() == target)
        return textOf(m_editing, "name");
    const auto r = m_rows.find(target);
    return r ? textOf(*r, "name") : QString();
}

void PlaylistsPageModel::setView(const QString& view) {
    setNotifying(this, m_view, view, &PlaylistsPageModel::viewChanged);
}

void PlaylistsPageModel::setLoading(bool on) {
    setNotifying(this, m_loading, on, &PlaylistsPageModel::loadingChanged);
}

void PlaylistsPageModel::setPageError(const QString& error) {
    setNotifying(this, m_pageError, error, &PlaylistsPageModel::pageErrorChanged);
}

void PlaylistsPageModel::setSaving(bool on) {
    setNotifying(this, m_saving, on, &PlaylistsPageModel::savingChanged);
}

void PlaylistsPageModel::setStage(const QString& stage, const QString& text) {
    if (stage == m_stage && text == m_stageText)
        return;
    m_stage = stage;
    m_stageText = text;
    emit stageChanged();
}

void PlaylistsPageModel::setSaveError(const QString& error) {
    setNotifying(this, m_saveError, error, &PlaylistsPageModel::saveErrorChanged);
}

void PlaylistsPageModel::setRefreshing(const QString& id, bool on, bool guide) {
    QSet<QString>& set = guide ? m_guideRefreshing : m_refreshing;
    if (on)
        set.insert(id);
    else
        set.remove(id);
    // Rows get both sets each time, because the model keeps its own copies and would otherwise
    // show stale busy flags.
    m_rows.setBusy(m_refreshing, m_guideRefreshing);
    emit refreshingChanged();
}

void PlaylistsPageModel::clearForm() {
    m_name.clear();
    m_url.clear();
    m_type = u"m3u"_s;
    m_username.clear();
    m_password.clear();
    m_epgUrl.clear();
    m_passwordShown = false;
    emit formChanged();
}

// Opens the add form by itself for an account without playlists. Both setInitialAdd and loadList
// call it, so it works whichever finishes first. A failed load does not count as an empty account,
// and m_initialAddDone limits it to one opening: leaving the form with the list still empty does
// not bring it back.
void PlaylistsPageModel::maybeOpenInitialAdd() {
    if (!m_initialAdd || m_initialAddDone || m_loading || !m_pageError.isEmpty() || m_rows.count() > 0 ||
        m_view != listView)
        return;
    m_initialAddDone = true;
    openAdd();
}

void PlaylistsPageModel::load() {
    QCoro::connect(loadList(), this, [] {});
}

QCoro::Task<void> PlaylistsPageModel::loadList() {
    QPointer<PlaylistsPageModel> self(this);
    const auto account = client();
    // Each load takes a new number. If load 1 is still waiting when load 2 starts, the reply to 1
    // finds the counter at 2 and is dropped, leaving rows, error and loading flag to load 2.
    const int generation = ++m_loadGeneration;
    setLoading(true);
    setPageError({});
    if (!account) {
        setPageError(u"Failed to load playlists"_s);
        setLoading(false);
        co_return;
    }
    const auto listed = co_await account->listAll(playlistsCollection, {}, u"-created"_s);
    if (!self || generation != m_loadGeneration)
        co_return; // a later load owns the list
    if (listed) {
        QList<QJsonObject> records;
        for (const QJsonValue& v : listed.value())
            records.append(v.toObject());
        m_rows.setRecords(std::move(records));
        emit highlightChanged(); // the count moved
    } else {
        setPageError(orText(listed.error(), u"Failed to load playlists"_s));
    }
    setLoading(false);
    // Has to follow setLoading(false), since the automatic opening is refused while m_loading is
    // set.
    maybeOpenInitialAdd();
}

void PlaylistsPageModel::openAdd() {
    clearForm();
    setSaveError({});
    // An empty m_editing is what marks the form as an add; runSave and requestDelete both test it.
    m_editing = {};
    m_createdId.clear();
    m_view.clear(); // editMode changes even when the view stays "detail"
    setView(detailView);
}

void PlaylistsPageModel::openEdit(const QString& id) {
    const auto record = m_rows.find(id);
    if (!record)
        return;
    m_editing = *record;
    m_createdId.clear();
    m_name = textOf(*record, "name");
    m_url = textOf(*record, "url");
    // Same fallback as setType: a record with an unknown or absent type opens as M3U.
    m_type = textOf(*record, "type") == xtreamType ? xtreamType : u"m3u"_s;
    m_username = textOf(*record, "username");
    m_password = textOf(*record, "password");
    m_epgUrl = textOf(*record, "epg_url");
    m_passwordShown = false;
    emit formChanged();
    setSaveError({});
    m_view.clear();
    setView(detailView);
}

void PlaylistsPageModel::openCategories(const QString& id) {
    const auto record = m_rows.find(id);
    if (!record)
        return;
    m_categoriesProvider = *record;
    // Blanking the view first makes setView see a change, so viewChanged goes out even when
    // categories are already open for another playlist.
    m_view.clear();
    setView(categoriesView);
}

// Returns to the list from the form or the categories, dropping the record being edited and the id
// of a half-finished add. The reload at the end brings in what was saved or deleted meanwhile.
void PlaylistsPageModel::leave() {
    m_editing = {};
    m_createdId.clear();
    m_categoriesProvider = {};
    setSaveError({});
    m_view.clear();
    setView(listView);
    load();
}

void PlaylistsPageModel::save() {
    if (m_saving)
        return;
    QCoro::connect(runSave(), this, [] {});
}

// Validates the form, checks the provider, writes the record, caches its data and then loads its
// guide. Any failure ends the save but keeps the form open with its fields. Steps already done are
// not undone: if caching fails, the record stays on the server, and m_createdId lets the next
// attempt update it.
QCoro::Task<void> PlaylistsPageModel::runSave() {
    QPointer<PlaylistsPageModel> self(this);
    const auto account = client();
    setSaving(true);
    setSaveError({});
    setStage(u"validating"_s, u"Checking form fields"_s);

    // Uses this directly, so after an await it may be called only once self has been checked.
    // Saving is cleared last, when the error and stage text are already in place.
    const auto fail = [this](const QString& message) {
        const QString text = orText(message, u"Save failed"_s);
        setSaveError(text);
        setStage(u"validating"_s, text);
        setSaving(false);
    };

    const QString name = m_name.trimmed();
    if (name.isEmpty())
        co_return fail(u"Name is required"_s);
    if (m_url.trimmed().isEmpty())
        co_return fail(u"URL is required"_s);
    if (!account)
        co_return fail(u"Not authenticated"_s);
    const QString url = normaliseUrl(m_url);
    const bool xtream = m_type == xtreamType;
    const QString username = m_username.trimmed();
    // Unlike the other fields the password is not trimmed, since blanks may belong to it.
    const QString password = m_password;
    // A retry of a failed add updates the record that the first attempt created.
    const QString targetId = m_editing.isEmpty() ? m_createdId : m_editing.value("id").toString();
    const bool adding = m_editing.isEmpty();

    QJsonObject record{{"name", name},
                       {"url", url},
                       {"type", m_type},
                       {"enabled", true},
                       {"user", account->session() ? account->session()->userId() : QString()}};
    if (xtream) {
        record.insert("username", textOrNull(username));
        record.insert("password", textOrNull(password));
    } else {
        record.insert("epg_url", textOrNull(m_epgUrl.trimmed()));
    }

    setStage(u"checking"_s, xtream ? u"Validating provider login"_s : u"Validating playlist URL"_s);
    if (xtream) {
        const auto info = co_await xtreamAccountInfo(url, username, password);
        if (!self)
            co_return;
        if (!info)
            co_return fail(info.error());
        const QJsonObject summary = info.value().toJson();
        // Keys from the account summary replace equal keys already in the record.
        for (auto it = summary.begin(); it != summary.end(); ++it)
            record.insert(it.key(), it.value());
    } else {
        const auto probe = co_await m3uProbe(url);
        if (!self)
            co_return;
        if (!probe)
            co_return fail(probe.error());
        record.insert("channels", probe.value().channels);
        // The category count is optional; when the probe has none, null is written instead of a
        // made-up zero.
        record.insert("categories",
                      probe.value().categories ? QJsonValue(*probe.value().categories) : QJsonValue());
        // A playlist that names its own guide gets it when none was entered; the form shows it.
        if (m_epgUrl.trimmed().isEmpty() && !probe.value().guideUrl.isEmpty()) {
            m_epgUrl = probe.value().guideUrl;
            emit formChanged();
            // Replaces the null stored under epg_url above, because inserting an existing key
            // overwrites its value.
            record.insert("epg_url", m_epgUrl);
        }
    }

    setStage(u"saving"_s, u"Saving playlist settings"_s);
    const auto saved = targetId.isEmpty() ? co_await account->create(playlistsCollection, record)
                                          : co_await account->update(playlistsCollection, targetId, record);
    if (!self)
        co_return;
    if (!saved)
        co_return fail(saved.error());
    const QString id = saved.value().value("id").toString();
    // Remembered before the steps that can still fail. m_editing stays empty, so without this id a
    // second press of save would create a duplicate playlist.
    if (adding)
        m_createdId = id;

    setStage(u"loading-data"_s, u"Loading channels, movies, and series"_s);
    const ProgressFn progress = [self](const QString& step, int value) {
        // Reports may come from a worker thread; the stage is the UI thread's.
        QMetaObject::invokeMethod(self, [self, step, value] {
            // A queued report can arrive after the save has failed or finished; m_saving is false
            // by then, and the report is ignored instead of overwriting the final stage.
            if (self && self->m_saving)
                self->setStage(u"loading-data"_s, progressText(step, value));
        });
    };
    const auto loaded = co_await loadAndCacheData(account, id, progress);
    if (!self)
        co_return;
    if (!loaded)
        co_return fail(loaded.error());

    // The guide step works from the record as the server now holds it, not from the form.
    const auto fresh = co_await account->get(playlistsCollection, id);
    if (!self)
        co_return;
    if (!fresh)
        co_return fail(fresh.error());
    const ProviderRecord provider = ProviderRecord::fromJson(fresh.value());
    if (guideUrlOf(provider)) {
        setStage(u"loading-epg"_s, u"Loading EPG guide"_s);
        const auto guide = co_await loadGuide(provider, true);
        if (!self)
            co_return;
        if (!guide)
            co_return fail(guide.error());
        setStage(u"loading-epg"_s, u"EPG guide ready"_s);
    }

    setStage(u"done"_s, u"Playlist ready"_s);
    setSaving(false);
    emit playlistsChanged();
    // A slot connected to playlistsChanged may destroy the page, hence one more check before
    // leave() touches members.
    if (self)
        leave();
}

void PlaylistsPageModel::refresh(const QString& id) {
    const auto record = m_rows.find(id);
    if (!record || m_refreshing.contains(id))
        return;
    QCoro::connect(refreshOne(*record), this, [](const Status&) {});
}

// Checks the provider again, stores the new counts or account fields, and reloads the list. The
// record is a copy because that reload replaces the rows while this coroutine is still running.
QCoro::Task<Status> PlaylistsPageModel::refreshOne(QJsonObject record) {
    QPointer<PlaylistsPageModel> self(this);
    const auto account = client();
    const QString id = record.value("id").toString();
    setRefreshing(id, true, false);
    const ProviderRecord provider = ProviderRecord::fromJson(record);

    Status status = okStatus();
    QJsonObject fields;
    if (!account) {
        // The empty message becomes "Refresh failed" further down.
        status = Status::fail({});
    } else if (provider.isXtream() && !provider.username.isEmpty() && !provider.password.isEmpty()) {
        const auto info = co_await xtreamAccountInfo(provider.url, provider.username, provider.password);
        if (info)
            fields = info.value().toJson();
        else
            status = Status::fail(info.error());
    } else if (provider.isM3u()) {
        const auto probe = co_await m3uProbe(provider.url);
        if (probe) {
            fields.insert("channels", probe.value().channels);
            fields.insert("categories",
                          probe.value().categories ? QJsonValue(*probe.value().categories) : QJsonValue());
        } else {
            status = Status::fail(probe.error());
        }
    }
    if (status) {
        const auto updated = co_await account->update(playlistsCollection, id, fields);
        if (!updated)
            status = Status::fail(updated.error());
    }
    // Between the first await and this check only locals are used, so the update is still sent
    // when the page has gone; from here on members are needed.
    if (!self)
        co_return status;
    if (status)
        co_await loadList();
    if (!self)
        co_return status;
    // Must come after loadList(), which clears pageError when it starts. A failed refresh skips
    // the reload, so the rows keep their former values.
    if (!status)
        setPageError(orText(status.error(), u"Refresh failed"_s));
    setRefreshing(id, false, false);
    co_return status;
}

void PlaylistsPageModel::refreshGuide(const QString& id) {
    const auto record = m_rows.find(id);
    if (!record || m_guideRefreshing.contains(id))
        return;
    QCoro::connect(refreshGuideOne(*record), this, [](const Status&) {});
}

QCoro::Task<Status> PlaylistsPageModel::refreshGuideOne(QJsonObject record) {
    QPointer<PlaylistsPageModel> self(this);
    const ProviderRecord provider = ProviderRecord::fromJson(record);
    // No guide counts as success and returns before the busy mark is set, so there is nothing to
    // remove.
    if (!guideUrlOf(provider))
        co_return okStatus();
    setRefreshing(provider.id, true, true);
    const auto guide = co_await loadGuide(provider, true);
    if (!self)
        co_return guide ? okStatus() : Status::fail(guide.error());
    if (!guide)
        setPageError(orText(guide.error(), u"EPG refresh failed"_s));
    setRefreshing(provider.id, false, true);
    co_return guide ? okStatus() : Status::fail(guide.error());
}

void PlaylistsPageModel::refreshAll() {
    if (m_refreshingAll)
        return;
    QCoro::connect(runRefreshAll(), this, [] {});
}

QCoro::Task<void> PlaylistsPageModel::runRefreshAll() {
    QPointer<PlaylistsPageModel> self(this);
    m_refreshingAll = true;
    emit refreshingChanged();
    // Copied because each successful refresh reloads the rows; the copy's size also stays the
    // total in the message.
    const QList<QJsonObject> records = m_rows.records();
    std::vector<QCoro::Task<Status>> runs;
    // QCoro tasks start when called, so the refreshes overlap, and the loop below merely collects
    // results. Reloads they trigger overlap too, and the load generation lets just the latest fill
    // the rows.
    for (const QJsonObject& r : records)
        runs.push_back(refreshOne(r));
    int failed = 0;
    for (auto& run : runs)
        if (!(co_await std::move(run)))
            ++failed;
    if (!self)
        co_return;
    // Replaces the message of a single playlist with a summary: two failures among five read "2 of
    // 5 playlists failed to refresh".
    if (failed > 0)
        setPageError(u"%1 of %2 playlists failed to refresh"_s.arg(failed).arg(records.size()));
    m_refreshingAll = false;
    emit refreshingChanged();
}

void PlaylistsPageModel::refreshAllGuides() {
    if (m_refreshingAllGuides)
        return;
    QCoro::connect(runRefreshAllGuides(), this, [] {});
}

QCoro::Task<void> PlaylistsPageModel::runRefreshAllGuides() {
    QPointer<PlaylistsPageModel> self(this);
    m_refreshingAllGuides = true;
    emit refreshingChanged();
    // Guide refreshes do not reload the list, so an old error has to be cleared here.
    setPageError({});
    std::vector<QCoro::Task<Status>> runs;
    for (const QJsonObject& r : m_rows.records())
        if (hasGuide(r))
            runs.push_back(refreshGuideOne(r));
    // Counts only playlists that have a guide: with five playlists and three guides, one failure
    // reads "1 of 3".
    const auto total = runs.size();
    int failed = 0;
    for (auto& run : runs)
        if (!(co_await std::move(run)))
            ++failed;
    if (!self)
        co_return;
    if (failed > 0)
        setPageError(u"%1 of %2 playlists failed to refresh EPG"_s.arg(failed).arg(total));
    m_refreshingAllGuides = false;
    emit refreshingChanged();
}

// Deletes from the edit form only; in the add form m_editing is empty and nothing happens.
void PlaylistsPageModel::requestDelete() {
    if (!m_editing.isEmpty())
        m_delete.request(m_editing.value("id").toString());
}

void PlaylistsPageModel::cancelDelete() {
    m_delete.cancel();
}

void PlaylistsPageModel::confirmDelete() {
    // Captures the client rather than the page, so the request holds its own share of it even if
    // the session changes during the removal.
    m_delete.confirm(
        [account = client()](QString id) -> QCoro::Task<Status> {
            co_return account ? co_await account->remove(playlistsCollection, id) : Status::fail({});
        },
        [this](const QString&, const Status& removed) {
            if (!removed) {
                // PendingDelete clears its running flag before it calls back, so this cancel takes
                // effect and closes the question that a failure leaves open.
                m_delete.cancel(); // the form shows the error instead
                setSaveError(orText(removed.error(), u"Delete failed"_s));
                return;
            }
            emit playlistsChanged();
            leave();
        });
}

// Controls are numbered four per playlist (edit, categories, refresh, guide), then add, refresh
// all and refresh all guides. With two playlists, 0 to 7 belong to rows and 8, 9 and 10 to the
// page; index 6 gives row 6 / 4 = 1 and control 6 % 4 = 2, the refresh of the second playlist.
bool PlaylistsPageModel::controlEnabled(int index) const {
    const int n = m_rows.count();
    if (index < 0 || index >= highlightCount())
        return false;
    if (index == 4 * n)
        return true;
    if (index == 4 * n + 1)
        return !m_refreshingAll;
    if (index == 4 * n + 2)
        return !m_refreshingAllGuides;
    const QJsonObject& r = m_rows.records().at(index / 4);
    const QString id = r.value("id").toString();
    switch (index % 4) {
    case 2:
        return !m_refreshing.contains(id);
    case 3:
        return hasGuide(r) && !m_guideRefreshing.contains(id);
    default:
        return true;
    }
}

void PlaylistsPageModel::activate(int index) {
    // The highlight can rest on a disabled control, so Enter does nothing there. This check also
    // rules out indexes outside the list before at() is reached. The numbering below must match
    // controlEnabled.
    if (!controlEnabled(index))
        return;
    const int n = m_rows.count();
    if (index == 4 * n)
        return openAdd();
    if (index == 4 * n + 1)
        return refreshAll();
    if (index == 4 * n + 2)
        return refreshAllGuides();
    const QString id = m_rows.records().at(index / 4).value("id").toString();
    switch (index % 4) {
    case 0:
        return openEdit(id);
    case 1:
        return openCategories(id);
    case 2:
        return refresh(id);
    default:
        return refreshGuide(id);
    }
}

bool PlaylistsPageModel::handleKey(const QString& name) {
    if (m_view == detailView) {
        // The form: Escape closes the delete question first, then leaves the form; a running
        // save keeps the form (its Cancel is disabled too).
        if (name != "Escape"_L1)
            return false;
        if (!m_delete.target().isEmpty())
            cancelDelete();
        else if (!m_saving)
            leave();
        // Escape counts as used even when a running save or removal makes it do nothing, so it is
        // not passed on as unhandled.
        return true;
    }
    if (m_view != listView)
        return false;
    if (name == "Escape"_L1) {
        emit backRequested();
        return true;
    }
    // Escape is handled above this, so the user can go back while the list is loading, whereas
    // moving and activating wait for the rows.
    if (m_loading)
        return false;
    if (name == "ArrowDown"_L1 || name == "ArrowUp"_L1) {
        setHighlight(m_highlight + (name == "ArrowDown"_L1 ? 1 : -1));
        return true;
    }
    if (name == "Enter"_L1) {
        activate(m_highlight);
        return true;
    }
    return false;
}

} // namespace kelora
