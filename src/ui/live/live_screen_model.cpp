/*
 * Holds the state of the live guide screen (provider, category, focused row, preview, day shown)
 * and derives the rows, texts and programmes from it. Catalogue data arrives through pullSource()
 * or setData() and ends in rebuildRows(), which fills m_rows and then calls refreshGuide() and
 * loadDay(). Keys, typed numbers and media controls meet in setFocusedIndex() and setPreview();
 * the latter also feeds the channel history. The time comes from m_clock, so what is on now
 * changes with setClock(). Day reads finish later, and m_dayGeneration tells whether their result
 * is still wanted.
 */
#include "live_screen_model.h"

#include "catalog/guide_days.h"
#include "catalog/records.h"
#include "desktop/media_session.h"
#include "desktop/reminders.h"
#include "loader/main_data_model.h"
#include "platform/settings.h"
#include "provider/catchup.h"
#include "provider/stream_urls.h"

#include <QLocale>
#include <algorithm>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
// Ids may be JSON numbers or strings. Going through QVariant turns 12 into "12", where
// QJsonValue::toString() would give an empty string for a number.
QString idText(const QJsonValue& v) {
    return v.isUndefined() || v.isNull() ? QString() : v.toVariant().toString();
}
} // namespace

LiveScreenModel::LiveScreenModel(QObject* parent) : QObject(parent) {
    updateWindow();
    // Both timers are single shot and started anew by each key press, so their slots run once the
    // user has paused.
    m_numberTimer.setSingleShot(true);
    m_numberTimer.setInterval(numberDelay);
    connect(&m_numberTimer, &QTimer::timeout, this, &LiveScreenModel::commitNumber);
    m_followTimer.setSingleShot(true);
    m_followTimer.setInterval(600);
    connect(&m_followTimer, &QTimer::timeout, this, &LiveScreenModel::followFocus);
    // The desktop's media controls step through the channels and stop the preview.
    if (MediaSession* session = MediaSession::instance()) {
        // The session's signals carry a kind, and requests for another kind of playback must not
        // change the channel here.
        connect(session, &MediaSession::nextRequested, this, [this](MediaSession::Kind k) {
            if (k == MediaSession::Kind::Live)
                stepChannel(1);
        });
        connect(session, &MediaSession::previousRequested, this, [this](MediaSession::Kind k) {
            if (k == MediaSession::Kind::Live)
                stepChannel(-1);
        });
        connect(session, &MediaSession::stopRequested, this, [this](MediaSession::Kind k) {
            if (k == MediaSession::Kind::Live)
                stopPreview();
        });
    }
}

void LiveScreenModel::setFollowDelay(int ms) {
    if (ms == m_followTimer.interval())
        return;
    // A negative delay is stored as 0, which lets the strip follow as soon as the event loop runs
    // again.
    m_followTimer.setInterval(std::max(0, ms));
    emit followDelayChanged();
}

void LiveScreenModel::setVolume(int volume) {
    // Clamping comes before the comparison, so a further step up at 100 changes nothing and emits
    // nothing.
    volume = std::clamp(volume, 0, 100);
    if (volume == m_volume)
        return;
    m_volume = volume;
    emit volumeChanged();
}

void LiveScreenModel::setMuted(bool muted) {
    if (muted == m_muted)
        return;
    m_muted = muted;
    emit volumeChanged();
}

void LiveScreenModel::moveFocus(int delta) {
    const int count = m_rows.count();
    if (count == 0)
        return;
    // Focus stops at the first and last row, while zap() wraps around. Without a focused row the
    // move counts from row 0.
    const int from = hasFocused() ? m_focused : 0;
    setFocusedIndex(std::clamp(from + delta, 0, count - 1));
    // Each move restarts the wait, so running through many rows opens just the channel on which
    // the focus comes to rest.
    if (m_previewMode == Bar)
        m_followTimer.start();
}

void LiveScreenModel::followFocus() {
    // Only the strip follows: full screen changes channel by its own keys.
    if (m_previewMode != Bar || !hasFocused())
        return;
    const PreviewChannel channel = channelAt(m_focused);
    // The id check keeps the strip from being set again when the focus has come back to the
    // channel already playing.
    if (!channel.isEmpty() && channel.id != m_preview.id)
        setPreview(channel, Bar);
}

void LiveScreenModel::playRow(int row) {
    // A follow still waiting from an earlier move is dropped, since this call decides what plays.
    m_followTimer.stop();
    const PreviewChannel channel = channelAt(row);
    if (channel.isEmpty())
        return;
    setFocusedIndex(row);
    // An open preview keeps its mode, so changing channel in full screen stays in full screen;
    // with none open the strip appears.
    setPreview(channel, m_previewMode == NoPreview ? Bar : m_previewMode);
}

void LiveScreenModel::zap(int delta) {
    const int count = m_rows.count();
    if (count == 0)
        return;
    // Steps count from the channel that plays, not from the focus, which may have moved on. A
    // playing channel that the current category does not list gives -1, and the focus takes over,
    // or row 0 without one.
    int from = m_previewMode == NoPreview ? -1 : m_rows.rowOfKey(m_preview.id);
    if (from < 0)
        from = hasFocused() ? m_focused : 0;
    // C++ keeps the sign of a remainder, hence the added count: from row 0 of 10 with delta -1, -1
    // % 10 is -1, plus 10 is 9, the last row.
    playRow(((from + delta) % count + count) % count);
}

bool LiveScreenModel::previousChannel() {
    // A channel remembered from another provider is refused, as its stream belongs to that
    // provider.
    if (m_previous.isEmpty() || m_previous.playlistId != m_playlistId)
        return false;
    m_followTimer.stop();
    // Since setPreview() puts the outgoing channel into m_previous, calling this again goes back:
    // two channels alternate. The copy is needed because setPreview() takes its channel by
    // reference and writes m_previous before reading it. A channel outside the current rows still
    // plays; the focus then stays put.
    const PreviewChannel previous = m_previous; // setPreview() replaces m_previous
    focusChannel(previous.id);
    setPreview(previous, m_previewMode == NoPreview ? Bar : m_previewMode);
    return true;
}

void LiveScreenModel::typeDigit(int digit) {
    if (digit < 0 || digit > 9)
        return;
    // After 1 2 3 4 5 a further 6 leaves just "6".
    if (m_typed.size() >= 5)
        m_typed.clear(); // no category holds that many: start again
    m_typed += QChar(u'0' + digit);
    m_numberTimer.start();
    emit typedNumberChanged();
}

// Runs when the number timer fires or on Enter. The result tells whether the number led to a
// channel.
bool LiveScreenModel::commitNumber() {
    m_numberTimer.stop();
    if (m_typed.isEmpty())
        return false;
    // The typed text is emptied before anything plays, so listeners of the signal already find it
    // gone.
    const QString typed = std::exchange(m_typed, {});
    emit typedNumberChanged();
    // A single 0 means the channel before. "00" is not that text: it becomes number 0 and is
    // refused by the range check below.
    if (typed == u"0"_s)
        return previousChannel();
    const int number = typed.toInt();
    if (number < 1 || number > m_rows.count())
        return false;
    // Numbers count from 1 and rows from 0: "12" and "012" both play row 11.
    playRow(number - 1);
    return true;
}

// Returns whether the key was used; false leaves it to the caller. Digits and Enter come first
// because they depend on the number being typed, and Enter is taken only while there is one.
bool LiveScreenModel::playerKey(int key, const QString& text) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9 && text.size() == 1 && text.at(0).isDigit()) {
        typeDigit(key - Qt::Key_0);
        return true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !m_typed.isEmpty()) {
        // The key counts as used even if the number names no row, so that Enter does not also act
        // on the guide.
        commitNumber();
        return true;
    }
    const bool full = m_previewMode == FullScreen;
    switch (key) {
    case Qt::Key_M:
    case Qt::Key_VolumeMute:
        setMuted(!m_muted);
        return true;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
    case Qt::Key_VolumeUp:
        // Turning the volume up ends muting; turning it down leaves muting as it is.
        setMuted(false);
        setVolume(m_volume + volumeStep);
        return true;
    case Qt::Key_Minus:
    case Qt::Key_VolumeDown:
        setVolume(m_volume - volumeStep);
        return true;
    case Qt::Key_ChannelUp:
    case Qt::Key_MediaNext:
        zap(1);
        return true;
    case Qt::Key_ChannelDown:
    case Qt::Key_MediaPrevious:
        zap(-1);
        return true;
    // Full screen, as on a TV: up is the next channel number, down the one before.
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        if (!full)
            return false;
        zap(1);
        return true;
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        if (!full)
            return false;
        zap(-1);
        return true;
    default:
        return false;
    }
}

void LiveScreenModel::stepChannel(int delta) {
    // Media controls change a running preview but do not start one, unlike the channel keys, which
    // call zap() directly.
    if (m_previewMode != NoPreview)
        zap(delta);
}

// Describes the programme a reminder would be set for. Only programmes that start after the
// clock's time qualify, and the list has to be in start order for the first match to be the next
// one. An empty map means no channel, no guide or nothing ahead.
QVariantMap LiveScreenModel::reminderTarget(int row, double cursorX) const {
    const QList<GuideProgramme>* list = m_rows.programmes(row);
    const PreviewChannel channel = channelAt(row);
    if (!list || channel.isEmpty())
        return {};
    const qint64 now = m_clock.toSecsSinceEpoch();
    // Turns pixels back into time: x 390 is 390 * 3600 / 260 = 5400 seconds, an hour and a half
    // after the window's start. A negative x means no cursor, and -1 then matches no coming
    // programme.
    const qint64 at = cursorX >= 0 ? m_window.origin + qint64(cursorX * 3600 / guide::pixelsPerHour) : -1;
    const GuideProgramme* chosen = nullptr;
    for (const GuideProgramme& p : *list) {
        if (p.start <= now)
            continue;
        if (!chosen)
            chosen = &p; // the next one to start, unless the cursor names a later one
        if (p.start <= at && at < p.stop) {
            chosen = &p;
            break;
        }
    }
    if (!chosen)
        return {};
    // The times go out as double, the number type of QML's JavaScript, which holds whole seconds
    // exactly.
    return {{u"playlistId"_s, channel.playlistId},
            {u"streamId"_s, channel.id},
            {u"epgChannelId"_s, m_rows.guideIdAt(row)},
            {u"channelName"_s, channel.name},
            {u"title"_s, chosen->title},
            {u"start"_s, double(chosen->start)},
            {u"stop"_s, double(chosen->stop)}};
}

// Unlike reminderTarget(), this accepts the programme now running and still returns the channel's
// fields when there is no guide or no programme left, so a caller must expect title, start and
// stop to be missing.
QVariantMap LiveScreenModel::recordTarget(int row, double cursorX) const {
    const PreviewChannel channel = channelAt(row);
    if (channel.isEmpty())
        return {};
    QVariantMap out{{u"playlistId"_s, channel.playlistId}, {u"providerName"_s, providerName()},
                    {u"provider"_s, provider()},           {u"channelId"_s, channel.id},
                    {u"channelName"_s, channel.name},      {u"channelUrl"_s, channel.url}};
    const QList<GuideProgramme>* list = m_rows.programmes(row);
    if (!list)
        return out;
    const qint64 now = m_clock.toSecsSinceEpoch();
    const qint64 at = cursorX >= 0 ? m_window.origin + qint64(cursorX * 3600 / guide::pixelsPerHour) : -1;
    const GuideProgramme* chosen = nullptr;
    for (const GuideProgramme& p : *list) {
        // Testing the stop and not the start lets the programme on now through; one that stops at
        // this very second is over.
        if (p.stop <= now)
            continue;
        if (!chosen)
            chosen = &p; // the one on now (or next), unless the cursor names a later one
        if (p.start <= at && at < p.stop) {
            chosen = &p;
            break;
        }
    }
    if (chosen) {
        out.insert(u"title"_s, chosen->title);
        out.insert(u"start"_s, double(chosen->start));
        out.insert(u"stop"_s, double(chosen->stop));
    }
    return out;
}

void LiveScreenModel::followReminders() {
    // Each playlist's guide is handed on, not just the selected one's, so reminders for other
    // providers follow their guide too. Called whenever m_data.epg has been replaced.
    if (ReminderService* reminders = ReminderService::instance())
        for (auto it = m_data.epg.cbegin(); it != m_data.epg.cend(); ++it)
            reminders->followGuide(it.key(), it.value());
}

void LiveScreenModel::updateWindow() {
    // The rows get the same origin and width that m_window keeps, so a cursor position measured on
    // the grid can be turned back into time by reminderTarget() and recordTarget().
    m_window = m_dayOffset == 0 ? guide::Window::at(m_clock) : guide::Window::day(m_clock, m_dayOffset);
    m_rows.setWindowWidth(m_window.width);
    m_rows.setWindow(m_window.origin, m_clock.toSecsSinceEpoch());
}

void LiveScreenModel::setDayOffset(int offset) {
    // The past reaches as far back as the provider's archive: with a depth of 3, asking for -5
    // gives -3.
    offset = std::clamp(offset, -m_depthDays, maxDaysAhead);
    if (offset == m_dayOffset)
        return;
    m_dayOffset = offset;
    // The old day's index must go before refreshGuide(), or its programmes would be placed on the
    // new day's window. Until loadDay() delivers, the rows of another day have no guide.
    m_dayIndex.reset();
    ++m_dayGeneration;
    updateWindow();
    refreshGuide();
    loadDay();
    emit windowChanged();
}

QString LiveScreenModel::dayLabel() const {
    switch (m_dayOffset) {
    case 0:
        return u"Today"_s;
    case 1:
        return u"Tomorrow"_s;
    case -1:
        return u"Yesterday"_s;
    default:
        return m_window.dateText;
    }
}

double LiveScreenModel::scrollStart() const {
    if (m_dayOffset == 0)
        return 0;
    // The same time of day as now, at the start of its half hour.
    const QTime t = m_clock.toLocalTime().time();
    // At 14:47 that is 887 minutes, 29 whole half hours, and 29 * 130 = 3770 pixels. The
    // now-window needs no such offset because it already starts at the current half hour.
    return std::floor((t.hour() * 60 + t.minute()) / 30.0) * guide::slotWidth;
}

void LiveScreenModel::loadDay() {
    // Counted up before the early return, so that going back to today or losing the provider also
    // discards a read under way.
    const quint64 generation = ++m_dayGeneration;
    if (m_dayOffset == 0 || m_playlistId.isEmpty())
        return;
    QStringList ids = m_rows.guideIds();
    // Several rows can share one guide channel; each id is asked for once.
    ids.removeDuplicates();
    const qint64 from = m_window.origin;
    // The end comes from the window's width, so days of 23 or 25 hours are covered: 5980 pixels
    // give back 82800 seconds.
    const qint64 to = from + qint64(m_window.width) * 3600 / guide::pixelsPerHour;
    // With this object as context the callback does not run once the model has been destroyed.
    QCoro::connect(catalog::readGuideDays(m_playlistId, ids, from, to), this,
                   [this, generation](catalog::DayGroups groups) {
                       if (generation != m_dayGeneration)
                           return; // another day or category meanwhile
                       QHash<QString, QList<GuideProgramme>> converted;
                       converted.reserve(groups.size());
                       for (auto it = groups.begin(); it != groups.end(); ++it) {
                           QList<GuideProgramme>& to = converted[it.key()];
                           to.reserve(it->size());
                           // The groups were passed by value and belong to this callback, so their
                           // texts can be moved out instead of copied.
                           for (catalog::DayProgramme& p : *it)
                               to.append({p.start, p.stop, std::move(p.title), std::move(p.description)});
                       }
                       m_dayIndex = GuideIndex::fromGroups(std::move(converted));
                       refreshGuide();
                       emit dayLoaded();
                   });
}

LiveScreenModel::~LiveScreenModel() = default;

void LiveScreenModel::setSource(MainDataModel* source) {
    if (source == m_source)
        return;
    if (m_source) {
        // The three objects are separate senders, so each has to be disconnected by itself;
        // otherwise the old source would go on triggering pulls.
        m_source->disconnect(this);
        m_source->providerData().disconnect(this);
        m_source->playlistsModel().disconnect(this);
    }
    m_source = source;
    if (m_source) {
        // The guide cache drops its groupings on the same signal first: it is connected earlier.
        connect(guideCache(), &GuideCache::built, this, [this](const QString& id) {
            if (id == m_playlistId)
                refreshGuide();
        });
        connect(&m_source->providerData(), &ProviderDataModel::epgChanged, this,
                [this] { pullSource(Change::Guide); });
        connect(&m_source->providerData(), &ProviderDataModel::liveDataChanged, this,
                [this] { pullSource(Change::Catalogue); });
        connect(m_source, &MainDataModel::favoritesChanged, this, [this] { pullSource(Change::Favorites); });
        connect(&m_source->playlistsModel(), &PlaylistsModel::playlistsChanged, this,
                [this] { pullSource(Change::Catalogue); });
    }
    emit sourceChanged();
    // A new source is read in full at once. With a null source pullSource() returns immediately
    // and the data held stays in place.
    pullSource(Change::Catalogue);
}

void LiveScreenModel::setSettings(Settings* settings) {
    if (settings == m_settings)
        return;
    m_settings = settings;
    emit settingsChanged();
    // The history is read from the settings, so another store means another list.
    loadHistory();
}

// One cache per data model, so that a page made again finds its guide already grouped.
GuideCache* LiveScreenModel::guideCache() {
    // Without a source the model owns its cache, made on first use. With one, the cache is a child
    // of the source: it outlives this model and is shared by later ones on the same source.
    if (!m_source) {
        if (!m_ownCache) {
            m_ownCache = std::make_unique<GuideCache>();
            connect(m_ownCache.get(), &GuideCache::built, this, [this](const QString& id) {
                if (id == m_playlistId)
                    refreshGuide();
            });
        }
        return m_ownCache.get();
    }
    auto* cache = m_source->findChild<GuideCache*>(QString(), Qt::FindDirectChildrenOnly);
    if (!cache) {
        cache = new GuideCache(m_source);
        // Made once, with the cache itself as receiver, so it goes on dropping stale groupings
        // while no guide page exists. Slots run in the order of connection, so creating the cache
        // before setSource() connects its own epgChanged handler matters.
        connect(&m_source->providerData(), &ProviderDataModel::epgChanged, cache, &GuideCache::invalidate);
    }
    return cache;
}

// Does as little as the change allows: new guide data keeps the rows, new favourites mostly redraw
// marks, and a new catalogue replaces everything through setData().
void LiveScreenModel::pullSource(Change change) {
    if (!m_source)
        return;
    if (change == Change::Guide) {
        // The guide data must be replaced before the calls below, which all work from the new
        // download.
        m_data.epg = m_source->providerData().epgByPlaylist();
        followReminders();
        refreshGuide();
        loadDay(); // a new download also rewrote the days
        return;
    }
    if (change == Change::Favorites) {
        // Only the favourites category (and whether it exists) depends on the set: other
        // categories keep their rows and just redraw their marks.
        const auto listed = [this] {
            // This relies on the favourites category coming first in the list whenever it exists.
            const auto list = categories(m_playlistId);
            return !list.isEmpty() && list.first().id == favoritesCategoryId;
        };
        // Taken before the set is replaced, for comparison afterwards: adding the first favourite
        // or removing the last one changes the category list even if another category is shown.
        const bool had = listed();
        m_data.favorites = m_source->favoritesByPlaylist();
        ++m_favoritesRevision;
        emit favoritesChanged();
        if (m_categoryId == favoritesCategoryId || had != listed()) {
            repairCategory();
            rebuildRows();
        } else {
            m_rows.setFavorites(m_data.favorites.value(m_playlistId));
            emit panelChanged();
        }
        return;
    }
    // Builds the same structure that a caller without a source hands to setData(), so both ways
    // share one path.
    LiveData data;
    for (const ProviderMeta& p : m_source->playlists())
        data.playlists.append({p.id, p.name, p.toJson().toVariantMap()});
    data.byPlaylist = m_source->providerData().dataByPlaylist();
    data.epg = m_source->providerData().epgByPlaylist();
    data.favorites = m_source->favoritesByPlaylist();
    setData(data);
}

void LiveScreenModel::setData(const LiveData& data) {
    if (!m_source && m_ownCache)
        m_ownCache->invalidate(); // handed-in data may carry another guide
    m_data = data;
    followReminders();
    // The sorted orders hold positions in the old stream arrays and would point at wrong channels
    // in the new ones, so they go before anything asks for rows or categories.
    m_orders.clear();
    // The new generation makes rebuildRows() work out the archive depth again even though the
    // provider is the same.
    ++m_dataGeneration;
    ++m_favoritesRevision;
    emit favoritesChanged();
    repairCategory();
    rebuildRows();
    emit providerChanged();
}

void LiveScreenModel::setPlaylistId(const QString& id) {
    if (id == m_playlistId)
        return;
    // Set before the other steps, because history, categories and rows are all looked up by this
    // id.
    m_playlistId = id;
    // The preview belongs to its provider: another provider's streams are not reachable with this
    // one's address and credentials.
    if (!m_preview.isEmpty() && m_preview.playlistId != id)
        setPreview({}, NoPreview);
    setFocusedIndex(0);
    // Another provider keeps another archive: back to the now-window.
    if (m_dayOffset != 0) {
        // The fields are reset directly. rebuildRows() below refreshes the guide and calls
        // loadDay(), whose new generation discards a day read for the former provider.
        m_dayOffset = 0;
        m_dayIndex.reset();
        updateWindow();
        emit windowChanged();
    }
    emit selectionChanged();
    repairCategory();
    rebuildRows();
    loadHistory();
    emit providerChanged();
}

void LiveScreenModel::setCategoryId(const QString& id) {
    if (id == m_categoryId)
        return;
    // The id is taken even if the provider does not list it: the rows are then empty, and the
    // queued check proposes another category.
    m_categoryId = id;
    setFocusedIndex(0);
    emit selectionChanged();
    repairCategory();
    rebuildRows();
}

void LiveScreenModel::setFocusedIndex(int index) {
    if (index == m_focused)
        return;
    // The index is stored without a range check, and the rows learn of it before the signals go
    // out, so listeners read matching state.
    m_focused = index;
    m_rows.setFocusedRow(focusedRow());
    emit focusChanged();
    emit panelChanged();
}

// Every change of the preview passes through here. An empty channel and NoPreview both close it,
// so a mode without a channel cannot arise.
void LiveScreenModel::setPreview(const PreviewChannel& channel, PreviewMode mode) {
    if (channel.isEmpty() || mode == NoPreview) {
        if (m_preview.isEmpty() && m_previewMode == NoPreview)
            return;
        m_preview = {};
        m_previewMode = NoPreview;
    } else {
        if (channel == m_preview && mode == m_previewMode)
            return;
        // A change of mode on the same channel leaves m_previous alone. So does closing: after A
        // is closed and B opened, A is not the previous channel, since there was no open preview
        // to replace.
        if (!m_preview.isEmpty() && m_preview.id != channel.id)
            m_previous = m_preview;
        m_preview = channel;
        m_previewMode = mode;
    }
    updatePlaying();
    emit previewChanged();
    emit previewProgramChanged();
    // Called on each change; recordHistory() itself picks out full screen and drops repeats.
    recordHistory();
}

void LiveScreenModel::setPreviewMode(PreviewMode mode) {
    setPreview(m_preview, mode);
}

void LiveScreenModel::updatePlaying() {
    m_rows.setPlayingKey(m_previewMode == NoPreview ? QString() : m_preview.id);
}

void LiveScreenModel::chooseRow(int row) {
    // The focus moves even when the row turns out to have no channel.
    setFocusedIndex(row);
    const PreviewChannel channel = channelAt(row);
    if (channel.isEmpty())
        return;
    // The same channel again, on the same row's data: from the strip to full screen.
    const bool same = m_preview.playlistId == channel.playlistId && m_preview.id == channel.id &&
                      m_preview.url == channel.url;
    // The first choice opens the strip, a second on the same channel goes to full screen, and one
    // made in full screen returns to the strip. If the URL has changed, the channel counts as new
    // and starts in the strip again.
    setPreview(same ? m_preview : channel, m_previewMode == Bar && same ? FullScreen : Bar);
}

void LiveScreenModel::showFullScreen(int row) {
    // A negative row stands for the focused one.
    if (row < 0)
        row = m_focused;
    setFocusedIndex(row);
    const PreviewChannel channel = channelAt(row);
    if (!channel.isEmpty())
        setPreview(channel, FullScreen);
}

void LiveScreenModel::focusChannel(const QString& key) {
    const int row = m_rows.rowOfKey(key);
    if (row >= 0)
        setFocusedIndex(row);
}

bool LiveScreenModel::playHistoryChannel(const QString& channelId) {
    // Looked up in the provider's whole list, so a channel from another category plays too; the
    // focus moves only if the current rows contain it.
    const PreviewChannel channel = historyChannel(channelId);
    if (channel.isEmpty())
        return false;
    focusChannel(channel.id);
    setPreview(channel, FullScreen);
    return true;
}

void LiveScreenModel::previewOpened(const QString& key) {
    // Works on the rows as they are now, so the provider and category must have been selected
    // before; a key not among them does nothing.
    const int row = m_rows.rowOfKey(key);
    if (row < 0)
        return;
    setFocusedIndex(row);
    setPreview(channelAt(row), Bar);
}

void LiveScreenModel::setClock(const QDateTime& clock) {
    if (!clock.isValid() || clock == m_clock)
        return;
    // Remembered to notice a change of day: while another day is shown its origin stays the same
    // until midnight, so ordinary clock ticks do not read the day again.
    const qint64 origin = m_window.origin;
    m_clock = clock;
    updateWindow();
    if (m_dayOffset != 0 && origin != m_window.origin)
        loadDay(); // midnight passed: the same offset is another day
    emit windowChanged();
    emit panelChanged();
    emit previewProgramChanged();
}

QList<LiveCategory> LiveScreenModel::categories(const QString& playlistId) const {
    // A provider without data has no categories, which checkCategory() takes as nothing to judge
    // yet.
    const auto data = m_data.byPlaylist.constFind(playlistId);
    if (data == m_data.byPlaylist.constEnd())
        return {};
    return liveCategories(*data, *channelOrder(playlistId), m_data.favorites.value(playlistId));
}

void LiveScreenModel::repairCategory() {
    // The shell's provider and category arrive one binding at a time: judge the pair once both
    // have settled.
    if (m_repairQueued)
        return;
    // However many changes ask for it in the meantime, one check is queued.
    m_repairQueued = true;
    QMetaObject::invokeMethod(this, &LiveScreenModel::checkCategory, Qt::QueuedConnection);
}

void LiveScreenModel::checkCategory() {
    // Cleared first, so that a change made in answer to the signal below can queue the next check.
    m_repairQueued = false;
    if (m_playlistId.isEmpty() || m_categoryId.isEmpty())
        return;
    const auto list = categories(m_playlistId);
    if (list.isEmpty())
        return;
    // The model does not switch by itself: it proposes the first category and waits for
    // setCategoryId().
    if (std::none_of(list.begin(), list.end(), [&](const auto& c) { return c.id == m_categoryId; }))
        emit categoryRepair(m_playlistId, list.first().id);
}

void LiveScreenModel::rebuildRows() {
    const auto list = categories(m_playlistId);
    // A category the provider does not list gives no rows, rather than the channels of some other
    // one.
    const bool listed = !m_categoryId.isEmpty() && std::any_of(list.begin(), list.end(), [&](const auto& c) {
        return c.id == m_categoryId;
    });
    m_rows.setChannels(listed ? m_data.byPlaylist.value(m_playlistId).streams : QJsonArray(),
                       listed ? channelOrder(m_playlistId) : nullptr, m_data.favorites.value(m_playlistId),
                       listed ? m_categoryId : QString());
    // The index may be unchanged while the rows under it are new, so focus and playing mark are
    // handed over again.
    m_rows.setFocusedRow(focusedRow());
    updatePlaying();
    // The archive depth changes only with the provider's channels, not with the category.
    const QString depthOf = m_playlistId + u'\n' + QString::number(m_dataGeneration);
    if (depthOf != m_depthOf) {
        m_depthOf = depthOf;
        const int depth = catchup::depthDays(m_data.byPlaylist.value(m_playlistId).streams);
        if (depth != m_depthDays) {
            // Stored before setDayOffset(), which clamps against it: on day -5 with a depth that
            // falls from 7 to 3, the view moves to day -3.
            m_depthDays = depth;
            if (m_dayOffset < -m_depthDays)
                setDayOffset(-m_depthDays);
            emit windowChanged();
        }
    }
    refreshGuide();
    loadDay();
    emit rowsChanged();
    emit panelChanged();
    emit previewProgramChanged();
}

void LiveScreenModel::refreshGuide() {
    // The panel and the overlay always read the next 24 hours; the rows read the day shown.
    std::shared_ptr<const GuideIndex> now;
    if (!m_playlistId.isEmpty())
        now = guideCache()->get(m_playlistId, m_data.epg.value(m_playlistId));
    // Compared by pointer: the same index again means nothing new to announce.
    const bool nowChanged = now != m_nowIndex;
    m_nowIndex = now;
    // For another day this is null until loadDay() has delivered, and the rows then report that
    // the guide is not ready.
    std::shared_ptr<const GuideIndex> index = m_dayOffset != 0 ? m_dayIndex : now;
    const bool was = m_rows.guideReady();
    // Kept for comparison only. setGuide() may release the old index, so this pointer must not be
    // followed afterwards.
    const GuideIndex* before = m_rows.guide();
    m_rows.setGuide(index);
    if (was != m_rows.guideReady() || before != m_rows.guide() || nowChanged) {
        emit guideChanged();
        emit panelChanged();
        emit previewProgramChanged();
    }
}

std::shared_ptr<const LiveChannelOrder> LiveScreenModel::channelOrder(const QString& playlistId) const {
    // Sorting happens on the first request for a provider and the result is kept until setData()
    // clears the orders. This matters because categories() asks for it on each call.
    auto it = m_orders.find(playlistId);
    if (it == m_orders.end())
        it = m_orders.insert(playlistId, orderOf(m_data.byPlaylist.value(playlistId)));
    return *it;
}

QString LiveScreenModel::emptyText() const {
    return m_data.playlists.isEmpty() ? u"No playlists configured. Add one in the web portal."_s
                                      : u"Select a category to view channels."_s;
}

// Reads the index of the coming hours even when the rows show another day, so the panel tells what
// is on now. The pointer leads into that index: use it at once and do not keep it past a
// refreshGuide().
const GuideProgramme* LiveScreenModel::focusedProgramme() const {
    if (!m_nowIndex || focusedRow() < 0)
        return nullptr;
    return GuideIndex::current(m_nowIndex->find(m_rows.guideIdAt(focusedRow())), m_clock.toSecsSinceEpoch());
}

QString LiveScreenModel::selectedCategoryName() const {
    if (m_categoryId.isEmpty())
        return {};
    for (const auto& c : categories(m_playlistId))
        if (c.id == m_categoryId)
            return c.name;
    return {};
}

QString LiveScreenModel::panelTitle() const {
    // Falls back step by step: the programme on now, the focused channel's name, the category's
    // name, then a prompt.
    if (const GuideProgramme* p = focusedProgramme())
        return p->title;
    if (hasFocused())
        return focusedName();
    const QString category = selectedCategoryName();
    return category.isEmpty() ? u"Select a category"_s : category;
}

QString LiveScreenModel::focusedNumber() const {
    // Row 0 is "Channel 1", the same counting as for typed numbers.
    return hasFocused() ? u"Channel %1"_s.arg(m_focused + 1) : QString();
}

QString LiveScreenModel::focusedLogo() const {
    return m_rows.channel(focusedRow()).value("stream_icon").toString();
}

QString LiveScreenModel::panelDetail() const {
    if (!hasFocused())
        return {};
    if (const GuideProgramme* p = focusedProgramme())
        return guide::timeRange(p->start, p->stop);
    return u"%1 channels in category"_s.arg(m_rows.count());
}

QString LiveScreenModel::panelDescription() const {
    const GuideProgramme* p = focusedProgramme();
    // A channel without a current programme and a programme without a description get different
    // texts.
    if (!p)
        return u"No current EPG program for this channel."_s;
    return p->description.isEmpty() ? u"No program description available."_s : p->description;
}

QString LiveScreenModel::providerName() const {
    for (const LiveData::Provider& p : m_data.playlists)
        if (p.id == m_playlistId)
            return p.name;
    return {};
}

QString LiveScreenModel::categoryText() const {
    const QString name = selectedCategoryName();
    return name.isEmpty() ? u"No category selected"_s : name;
}

bool LiveScreenModel::previewShown() const {
    return m_previewMode == Bar && !m_preview.isEmpty();
}

bool LiveScreenModel::fullscreen() const {
    return m_previewMode == FullScreen && !m_preview.isEmpty();
}

QVariantMap LiveScreenModel::provider() const {
    // Gives the selected provider's whole record as a map, or an empty map if the id is not among
    // the playlists.
    for (const LiveData::Provider& p : m_data.playlists)
        if (p.id == m_playlistId)
            return p.record;
    return {};
}

QVariantMap LiveScreenModel::previewProgram() const {
    const QString key = m_preview.id;
    if (key.isEmpty() || !m_nowIndex)
        return {};
    // The row's guide id when the channel is listed with one, else the channel's own id.
    QString guideId = key;
    const int row = m_rows.rowOfKey(key);
    if (row >= 0) {
        // The provider may send this id as a number; it is turned into text to match the keys of
        // the index.
        const QJsonValue epg = m_rows.channel(row).value("epg_channel_id");
        if (!epg.isUndefined() && !epg.isNull())
            guideId = epg.toVariant().toString();
    }
    const GuideProgramme* p = GuideIndex::current(m_nowIndex->find(guideId), m_clock.toSecsSinceEpoch());
    if (!p)
        return {};
    return {{u"channel_id"_s, guideId},
            {u"start"_s, p->start},
            {u"stop"_s, p->stop},
            {u"title"_s, p->title},
            {u"description"_s, p->description}};
}

QCoro::QmlTask LiveScreenModel::catchupAt(int row, qint64 start) {
    // Wraps the coroutine's task so that QML can wait for it.
    return catchupItem(row, start);
}

// Not a coroutine itself: everything that depends on the row is read here at once, before any
// wait, since rows and guide may be replaced while the proxy settings are read. The result is an
// empty map if the programme is not in the row's guide, has no archive or yields no URL.
QCoro::Task<QVariantMap> LiveScreenModel::catchupItem(int row, qint64 start) {
    const QList<GuideProgramme>* group = m_rows.programmes(row);
    const QJsonObject stream = m_rows.channel(row);
    const qint64 now = m_clock.toSecsSinceEpoch();
    const GuideProgramme* found = nullptr;
    if (group)
        for (const GuideProgramme& p : *group)
            if (p.start == start) {
                found = &p;
                break;
            }
    QVariantMap item;
    std::optional<ProviderRecord> provider;
    if (found && catchup::available(stream, found->start, found->stop, now)) {
        // The local variable hides the method of the same name, hence this->.
        provider = ProviderRecord::fromJson(QJsonObject::fromVariantMap(this->provider()));
        item = {
            {u"title"_s, found->title},
            {u"description"_s, found->description},
            {u"channelName"_s, stream.value("name").toString()},
            {u"timeRange"_s, guide::timeRange(found->start, found->stop)},
            {u"dateText"_s, QLocale(QLocale::English, QLocale::UnitedStates)
                                .toString(QDateTime::fromSecsSinceEpoch(found->start).toLocalTime().date(),
                                          u"ddd, MMM d"_s)},
            {u"playlistId"_s, m_playlistId},
            {u"streamId"_s, m_rows.keyAt(row)},
            {u"start"_s, found->start},
            {u"stop"_s, found->stop}};
    }
    // The lambda captures nothing and gets all it needs as parameters by value. Those are kept in
    // the coroutine's frame, whereas captures would die with the temporary lambda at the first
    // suspension.
    return [](QVariantMap item, std::optional<ProviderRecord> provider, QJsonObject stream,
              qint64 now) -> QCoro::Task<QVariantMap> {
        // An empty item means no programme was found or it is not available, so the proxy settings
        // need not be read.
        if (item.isEmpty())
            co_return item;
        const auto proxy = co_await readProxyConfig();
        const qint64 start = item.value(u"start"_s).toLongLong();
        const qint64 stop = item.value(u"stop"_s).toLongLong();
        catchup::Urls urls;
        // An M3U channel's archive is the one its playlist describes.
        if (provider && provider->isM3u())
            urls.primary = proxyStreamUrl(proxy, catchup::m3uArchiveUrl(stream, start, stop, now));
        else
            urls = catchup::timeshiftUrls(provider, item.value(u"streamId"_s).toString(), start, stop, proxy);
        if (urls.primary.isEmpty())
            co_return QVariantMap();
        item.insert(u"url"_s, urls.primary);
        item.insert(u"fallbackUrl"_s, urls.fallback);
        co_return item;
    }(std::move(item), std::move(provider), stream, now);
}

PreviewChannel LiveScreenModel::channelAt(int row) const {
    // An empty channel is the answer for a row out of range; callers test isEmpty() instead of
    // checking the row themselves.
    if (row < 0 || row >= m_rows.count())
        return {};
    const QJsonObject s = m_rows.channel(row);
    // The last field, the number, stays empty; recordHistory() fills it in from the row.
    return {m_playlistId,
            m_rows.keyAt(row),
            s.value("name").toString(),
            s.value("stream_icon").toString(),
            s.value("url").toString(),
            {}};
}

QString LiveScreenModel::menuTitle(int row) const {
    const QString name = m_rows.nameAt(row);
    return row >= 0 && row < m_rows.count() ? name + u" menu"_s : u"Channel menu"_s;
}

bool LiveScreenModel::isFavoriteRow(int row) const {
    return m_rows.isFavoriteAt(row < 0 ? focusedRow() : row);
}

QCoro::QmlTask LiveScreenModel::toggleFavorite(int row) {
    const int target = row < 0 ? focusedRow() : row;
    if (target < 0 || target >= m_rows.count() || !m_source)
        return []() -> QCoro::Task<bool> { co_return false; }();
    // The channel's data is copied out of the row before the task starts, as the toggle itself can
    // lead to the rows being rebuilt.
    const QJsonObject s = m_rows.channel(target);
    const QString key = m_rows.keyAt(target);
    // The loader is given the id with the "stream_" prefix, while toggle() looks up the favourite
    // set by the bare key.
    const QJsonObject channel{{"id", u"stream_"_s + key},
                              {"name", s.value("name").toString()},
                              {"streamIcon", s.value("stream_icon").toString()}};
    return toggle(this, m_source, m_playlistId, channel, key);
}

// Works on values and guarded pointers, because the model or the source can be destroyed while the
// toggle is under way. The caller has made sure that the source exists at the start.
QCoro::Task<bool> LiveScreenModel::toggle(QPointer<LiveScreenModel> self, QPointer<MainDataModel> source,
                                          QString playlistId, QJsonObject channel, QString key) {
    const bool before = source->favoritesByPlaylist().value(playlistId).contains(key);
    co_await source->toggleChannelFavorite(playlistId, channel);
    if (!self || !source)
        co_return false;
    // The loader reports nothing: a failed toggle leaves the favourite set as it was.
    co_return source->favoritesByPlaylist().value(playlistId).contains(key) != before;
}

PreviewChannel LiveScreenModel::historyChannel(const QString& channelId) const {
    if (channelId.isEmpty())
        return {};
    // The number is the channel's place in the provider's whole list, sorted like the rows.
    const std::shared_ptr<const LiveChannelOrder> order = channelOrder(m_playlistId);
    const int rank = order->rankOfKey(channelId);
    if (rank < 0)
        return {};
    // The rank is a place in the sorted order; the entry's stream field leads from there to the
    // place in the provider's own array. Rank 0 becomes number "1".
    const QJsonObject s = m_data.byPlaylist.value(m_playlistId)
                              .streams.at(order->entries()[static_cast<size_t>(rank)].stream)
                              .toObject();
    return {m_playlistId,
            channelId,
            s.value("name").toString(),
            s.value("stream_icon").toString(),
            s.value("url").toString(),
            QString::number(rank + 1)};
}

void LiveScreenModel::recordHistory() {
    if (m_previewMode != FullScreen || m_preview.isEmpty() || m_playlistId.isEmpty()) {
        // Leaving full screen forgets the last record, so returning to the same channel moves it
        // to the front of the history again.
        m_recorded.clear();
        return;
    }
    const QString id = m_preview.id;
    // The provider is part of the key, since two providers may use the same channel id.
    const QString what = m_playlistId + u'\n' + id;
    if (what == m_recorded)
        return;
    m_recorded = what;
    QVariantMap channel = m_preview.toHistoryEntry();
    // A channel opened from the history brings its number from the provider's whole list; others
    // get their place in the current category, if they are in it.
    if (channel.value(u"number"_s).toString().isEmpty()) {
        const int row = m_rows.rowOfKey(id);
        if (row >= 0)
            channel.insert(u"number"_s, QString::number(row + 1));
    }
    ChannelHistory store(m_settings);
    QVariantList list = store.record(m_playlistId, channel);
    if (!m_settings) { // without a store the list lives here only
        // Keeps the newest first and each channel once: with A, B, C in the list, recording C
        // gives C, A, B. Beyond the limit the oldest entries drop out.
        list = m_history;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const QVariant& e) { return e.toMap().value(u"channelId"_s) == id; }),
                   list.end());
        list.prepend(QVariantMap{{u"playlistId"_s, m_playlistId},
                                 {u"channelId"_s, id},
                                 {u"name"_s, channel.value(u"name"_s)},
                                 {u"number"_s, channel.value(u"number"_s)}});
        while (list.size() > ChannelHistory::limit)
            list.removeLast();
    }
    m_history = list;
    emit historyChanged();
}

void LiveScreenModel::loadHistory() {
    m_history = m_playlistId.isEmpty() || !m_settings ? QVariantList()
                                                      : ChannelHistory(m_settings).read(m_playlistId);
    // Without this the call below could take the channel as already recorded and leave it out of
    // the list just read.
    m_recorded.clear();
    emit historyChanged();
    recordHistory(); // a change of provider while full screen records the channel there
}

void LiveScreenModel::clearHistory() {
    if (m_settings && !m_playlistId.isEmpty())
        ChannelHistory(m_settings).clear(m_playlistId);
    // m_recorded stays as it is, so the channel now in full screen does not come back into the
    // emptied list by itself.
    m_history.clear();
    emit historyChanged();
}

bool LiveScreenModel::openChannel(const QVariantMap& request) {
    const QVariantMap found = resolveOpen(request);
    if (found.isEmpty())
        return false;
    // The receiver has to set provider and category during this emit, because the next line looks
    // for the channel in the rows they produce.
    emit selectRequested(found.value(u"playlistId"_s).toString(), found.value(u"categoryId"_s).toString());
    previewOpened(found.value(u"channelKey"_s).toString());
    // A reminder's "Watch now" asks for the channel full screen.
    if (request.value(u"fullscreen"_s).toBool() && !m_preview.isEmpty())
        setPreviewMode(FullScreen);
    return true;
}

// Turns a request into provider, category and channel key without changing the selection. An empty
// map means an unknown kind or no matching channel.
QVariantMap LiveScreenModel::resolveOpen(const QVariantMap& request) const {
    const QString kind = request.value(u"kind"_s).toString();
    if (kind != QLatin1String("channel") && kind != QLatin1String("programme"))
        return {};
    const QString playlistId = request.value(u"playlistId"_s).toString();
    const QString key = request.value(u"streamId"_s).toString();
    const QJsonArray streams = m_data.byPlaylist.value(playlistId).streams;
    // A programme may name only its guide channel.
    const QString guideId = request.value(u"epgChannelId"_s).toString();
    for (qsizetype i = 0; i < streams.size(); ++i) {
        const QJsonObject s = streams.at(i).toObject();
        const QString own = catalog::channelKey(s, i);
        // A given key decides alone. Without one the guide channel id is compared, and the first
        // stream that has it wins; with both empty, nothing matches.
        if (key.isEmpty() ? guideId.isEmpty() || GuideRowsModel::guideIdOf(s, own) != guideId : own != key)
            continue;
        // A channel whose category the user hid can still be shown under Favorites.
        QString categoryId = idText(s.value("category_id"));
        const auto list = categories(playlistId);
        const bool listed =
            std::any_of(list.begin(), list.end(), [&](const auto& c) { return c.id == categoryId; });
        // If the channel is no favourite either, its own category id is returned although the
        // provider's list does not show it.
        if (!listed && m_data.favorites.value(playlistId).contains(own))
            categoryId = favoritesCategoryId;
        return {{u"playlistId"_s, playlistId}, {u"categoryId"_s, categoryId}, {u"channelKey"_s, own}};
    }
    return {};
}

} // namespace kelora
