/*
 * Maps typed settings onto JSON entries in a SettingsStore. Getters keep no copy: they ask the
 * store again on each call and fall back to a default when the stored value has the wrong shape,
 * range or name. Setters with a limited range or set of names first replace a value outside it by
 * the default, then all go through change, which compares, writes and emits the notify signal. The
 * Movies and Series pages share their code and differ only in the key and signal picked from the
 * content type.
 */
#include "settings.h"

#include "app_paths.h"

#include <QJsonArray>
#include <cmath>

using namespace Qt::StringLiterals;

namespace kelora {

// An empty id becomes null, which is what a default-constructed QJsonValue holds. fromJson reads
// null back as an empty string, so ids survive the round trip.
QJsonObject VodSidebarState::toJson() const {
    const auto idOrNull = [](const QString& id) { return id.isEmpty() ? QJsonValue() : QJsonValue(id); };
    return {
        {"selectedPlaylistId", idOrNull(selectedPlaylistId)},
        {"selectedCategoryId", idOrNull(selectedCategoryId)},
        {"expandedPlaylistIds", QJsonArray::fromStringList(expandedPlaylistIds)},
        {"accordionScrollTop", accordionScrollTop},
    };
}

VodSidebarState VodSidebarState::fromJson(const QJsonObject& o) {
    VodSidebarState s;
    s.selectedPlaylistId = o.value("selectedPlaylistId").toString();
    s.selectedCategoryId = o.value("selectedCategoryId").toString();
    // Elements that are not strings are skipped one by one, so a bad one does not cost the rest of
    // the list.
    for (const QJsonValue& v : o.value("expandedPlaylistIds").toArray())
        if (v.isString())
            s.expandedPlaylistIds << v.toString();
    s.accordionScrollTop = o.value("accordionScrollTop").toDouble(0);
    return s;
}

namespace {
// Any type other than Series lands on the Movies entry, here and in sidebarStateKey.
const char* sortModeKey(ContentType type) {
    return type == ContentType::Series ? Settings::seriesSortModeKey : Settings::moviesSortModeKey;
}
const char* sidebarStateKey(ContentType type) {
    return type == ContentType::Series ? Settings::seriesSidebarStateKey : Settings::moviesSidebarStateKey;
}
} // namespace

// The order matters: the first id is the fallback in sortMode and setSortMode, so a new mode must
// not be put before it.
const QStringList& Settings::sortModeIds() {
    static const QStringList ids = {u"title_asc"_s,   u"title_desc"_s, u"year_desc"_s,     u"year_asc"_s,
                                    u"rating_desc"_s, u"rating_asc"_s, u"duration_desc"_s, u"duration_asc"_s};
    return ids;
}

Settings::Settings(const QString& dataDir, QObject* parent)
    : QObject(parent), m_store(std::make_shared<SettingsStore>(AppPaths::settingsFile(dataDir))) {}

Settings::Settings(std::shared_ptr<SettingsStore> store, QObject* parent)
    : QObject(parent), m_store(std::move(store)) {}

// Strict, unlike looseText: text stored without JSON quotes does not parse as a string and reads
// as empty.
QString Settings::text(const char* key) const {
    const auto stored = m_store->getJson(QLatin1String(key));
    return stored && stored->isString() ? stored->toString() : QString();
}

// Works on the raw entry instead of parsed JSON, so native gives the same result with or without
// quotes around it; escapes inside the quotes stay undecoded. The size check keeps a lone quote
// mark, which both starts and ends the text, from counting as a pair.
QString Settings::looseText(const char* key) const {
    QString value = m_store->get(QLatin1String(key)).value_or(QString()).trimmed();
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        value = value.mid(1, value.size() - 2);
    return value;
}

QJsonObject Settings::object(const char* key) const {
    return m_store->getJson(QLatin1String(key)).value_or(QJsonValue()).toObject();
}

// Writes and notifies unless the entry already holds the value; an undefined value removes the
// entry.
Status Settings::change(const char* key, const QJsonValue& value, void (Settings::*changed)()) {
    const QString name = QLatin1String(key);
    // Removal looks at the raw entry, because one that is not valid JSON still exists and has to
    // go. Otherwise parsed values are compared, so spacing in the stored text makes no difference.
    // An unreadable entry equals nothing and is rewritten: a bare native does not parse, so
    // setting "native" replaces it with the quoted form.
    if (value.isUndefined() ? !m_store->get(name) : m_store->getJson(name) == value)
        return okStatus();
    // The store is written before the signal goes out, so a slot that reads the property sees the
    // new value. The signal is sent whatever the outcome; a failed write shows only in the
    // returned Status.
    const Status written = value.isUndefined() ? m_store->remove(name) : m_store->setJson(name, value);
    (this->*changed)(); // the notify signal
    return written;
}

// Undefined, not null, stands for a missing or unreadable entry. Handing Undefined to
// setProxyConfig removes the entry.
QJsonValue Settings::proxyConfig() const {
    return m_store->getJson(QLatin1String(proxyConfigKey)).value_or(QJsonValue(QJsonValue::Undefined));
}

Status Settings::setProxyConfig(const QJsonValue& config) {
    return change(proxyConfigKey, config, &Settings::proxyConfigChanged);
}

QString Settings::deviceId() const {
    return text(deviceIdKey);
}

// An empty id is stored as an empty JSON string; it does not remove the entry.
Status Settings::setDeviceId(const QString& id) {
    return change(deviceIdKey, id, &Settings::deviceIdChanged);
}

QString Settings::accountServerUrl() const {
    return text(accountServerUrlKey);
}

Status Settings::setAccountServerUrl(const QString& url) {
    return change(accountServerUrlKey, url, &Settings::accountServerUrlChanged);
}

QJsonObject Settings::shellState() const {
    return object(shellStateKey);
}

Status Settings::setShellState(const QJsonObject& state) {
    return change(shellStateKey, state, &Settings::shellStateChanged);
}

QJsonObject Settings::playbackState() const {
    return object(playbackStateKey);
}

Status Settings::setPlaybackState(const QJsonObject& state) {
    return change(playbackStateKey, state, &Settings::playbackStateChanged);
}

QString Settings::playbackEngine() const {
    // Plain text as well as a JSON string: the entry predates this property.
    const QString value = looseText(playbackEngineKey);
    if (value == QLatin1String("native") || value == QLatin1String("streamkit"))
        return value;
    return u"auto"_s;
}

Status Settings::setPlaybackEngine(const QString& engine) {
    const bool known = engine == QLatin1String("native") || engine == QLatin1String("streamkit");
    return change(playbackEngineKey, known ? engine : u"auto"_s, &Settings::playbackEngineChanged);
}

bool Settings::hardwareDecoding() const {
    // Two defaults are needed: value_or covers a missing or unparsable entry, toBool(true) one
    // that holds another type, such as the number 0, which therefore reads as on.
    return m_store->getJson(QLatin1String(hardwareDecodingKey)).value_or(QJsonValue(true)).toBool(true);
}

Status Settings::setHardwareDecoding(bool on) {
    return change(hardwareDecodingKey, on, &Settings::hardwareDecodingChanged);
}

QJsonObject Settings::channelHistory() const {
    return object(channelHistoryKey);
}

Status Settings::setChannelHistory(const QJsonObject& history) {
    return change(channelHistoryKey, history, &Settings::channelHistoryChanged);
}

QString Settings::sortMode(ContentType type) const {
    // Written as a JSON string; plain text reads the same.
    const QString mode = looseText(sortModeKey(type));
    return sortModeIds().contains(mode) ? mode : sortModeIds().first();
}

Status Settings::setSortMode(ContentType type, const QString& mode) {
    const QString known = sortModeIds().contains(mode) ? mode : sortModeIds().first();
    // The key and the signal are chosen by the same test on type and must stay paired, or
    // listeners of the wrong page would be notified.
    return change(sortModeKey(type), known,
                  type == ContentType::Series ? &Settings::seriesSortModeChanged
                                              : &Settings::moviesSortModeChanged);
}

std::optional<VodSidebarState> Settings::sidebarState(ContentType type) const {
    const auto stored = m_store->getJson(QLatin1String(sidebarStateKey(type)));
    // Nullopt lets a caller tell an absent entry from a stored sidebar whose fields are all
    // default; the two page properties drop that difference.
    if (!stored || !stored->isObject())
        return std::nullopt;
    return VodSidebarState::fromJson(stored->toObject());
}

Status Settings::setSidebarState(ContentType type, const VodSidebarState& state) {
    return change(sidebarStateKey(type), state.toJson(),
                  type == ContentType::Series ? &Settings::seriesSidebarStateChanged
                                              : &Settings::moviesSidebarStateChanged);
}

int Settings::reminderLeadMinutes() const {
    const auto stored = m_store->getJson(QLatin1String(reminderLeadMinutesKey));
    if (!stored || !stored->isDouble())
        return defaultReminderLeadMinutes;
    const double minutes = stored->toDouble();
    // The range is checked before the cast, so a huge stored number never reaches int. 15 is kept,
    // while -1, 2.5 and 61 all read as 2.
    if (minutes < 0 || minutes > maxReminderLeadMinutes || minutes != std::floor(minutes))
        return defaultReminderLeadMinutes;
    return int(minutes);
}

Status Settings::setReminderLeadMinutes(int minutes) {
    // Out-of-range input takes the default, not the nearest limit: 90 stores 2, not 60.
    const int kept = minutes < 0 || minutes > maxReminderLeadMinutes ? defaultReminderLeadMinutes : minutes;
    return change(reminderLeadMinutesKey, kept, &Settings::reminderLeadMinutesChanged);
}

// Both limits are inclusive and a fraction is refused, not rounded: with 1 to 120 and fallback 30,
// 120 stays 120 while 0 and 45.5 give 30.
int Settings::wholeNumber(const char* key, int lowest, int highest, int fallback) const {
    const auto stored = m_store->getJson(QLatin1String(key));
    if (!stored || !stored->isDouble())
        return fallback;
    const double n = stored->toDouble();
    if (n < lowest || n > highest || n != std::floor(n))
        return fallback;
    return int(n);
}

int Settings::timeShiftMinutes() const {
    return wholeNumber(timeShiftMinutesKey, minTimeShiftMinutes, maxTimeShiftMinutes,
                       defaultTimeShiftMinutes);
}

Status Settings::setTimeShiftMinutes(int minutes) {
    // These are the limits the getter uses, so whatever is stored here reads back unchanged; 0
    // stores 30.
    const bool inRange = minutes >= minTimeShiftMinutes && minutes <= maxTimeShiftMinutes;
    return change(timeShiftMinutesKey, inRange ? minutes : defaultTimeShiftMinutes,
                  &Settings::timeShiftMinutesChanged);
}

int Settings::timeShiftSizeMiB() const {
    return wholeNumber(timeShiftSizeKey, minTimeShiftSizeMiB, maxTimeShiftSizeMiB, defaultTimeShiftSizeMiB);
}

Status Settings::setTimeShiftSizeMiB(int mib) {
    // A size of 32 is below the minimum of 64 and stores 1024.
    const bool inRange = mib >= minTimeShiftSizeMiB && mib <= maxTimeShiftSizeMiB;
    return change(timeShiftSizeKey, inRange ? mib : defaultTimeShiftSizeMiB,
                  &Settings::timeShiftSizeMiBChanged);
}

QJsonObject Settings::reminders() const {
    return object(remindersKey);
}

Status Settings::setReminders(const QJsonObject& reminders) {
    return change(remindersKey, reminders, &Settings::remindersChanged);
}

int Settings::recordingMargin(const char* key) const {
    const auto stored = m_store->getJson(QLatin1String(key));
    if (!stored || !stored->isDouble())
        return defaultRecordingMarginMinutes;
    const double minutes = stored->toDouble();
    if (minutes < 0 || minutes > maxRecordingMarginMinutes || minutes != std::floor(minutes))
        return defaultRecordingMarginMinutes;
    return int(minutes);
}

Status Settings::setRecordingMargin(const char* key, int minutes) {
    const int kept =
        minutes < 0 || minutes > maxRecordingMarginMinutes ? defaultRecordingMarginMinutes : minutes;
    // Both margins share one signal, so a listener has to read both again to learn which one
    // moved.
    return change(key, kept, &Settings::recordingMarginsChanged);
}

} // namespace kelora
