#pragma once

#include "kinds.h"
#include "result.h"
#include "settings_store.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace kelora {

// The sidebar of the Movies or the Series page as stored: the selection, the expanded providers and
// the list's offset. An empty id is stored as null.
struct VodSidebarState {
    Q_GADGET
    Q_PROPERTY(QString selectedPlaylistId MEMBER selectedPlaylistId)
    Q_PROPERTY(QString selectedCategoryId MEMBER selectedCategoryId)
    Q_PROPERTY(QStringList expandedPlaylistIds MEMBER expandedPlaylistIds)
    Q_PROPERTY(double accordionScrollTop MEMBER accordionScrollTop)
public:
    QString selectedPlaylistId;
    QString selectedCategoryId;
    QStringList expandedPlaylistIds;
    double accordionScrollTop = 0;

    bool operator==(const VodSidebarState&) const = default;
    QJsonObject toJson() const;
    // Each field of the wrong type takes its default.
    static VodSidebarState fromJson(const QJsonObject& o);
};

// The program's settings, one typed property per settings-store key; nothing else reads or writes
// the store. Reads go to the store every time (another process may have written since); a write
// through a property stores the value and notifies, and answers whether the value reached the file.
// A stored value of the wrong shape reads as the property's default. The data directory is the
// owner's choice: the app and kelora-cli pass the user's, tests their temporary one.
class Settings : public QObject {
    Q_OBJECT
    // {url, username} of the stream proxy; the password lives in the credential store. Undefined
    // when the entry is missing or is not JSON.
    Q_PROPERTY(QJsonValue proxyConfig READ proxyConfig WRITE setProxyConfig NOTIFY proxyConfigChanged FINAL)
    // This installation's device id; empty when missing or not text.
    Q_PROPERTY(QString deviceId READ deviceId WRITE setDeviceId NOTIFY deviceIdChanged FINAL)
    // The account server's base URL chosen in the settings; empty when missing or not text.
    Q_PROPERTY(QString accountServerUrl READ accountServerUrl WRITE setAccountServerUrl NOTIFY
                   accountServerUrlChanged FINAL)
    // The main shell's navigation state (page, live selection, expanded providers, accordion
    // offset, the Movies and Series selections); empty when missing, not JSON or not an object.
    Q_PROPERTY(QJsonObject shellState READ shellState WRITE setShellState NOTIFY shellStateChanged FINAL)
    // Where movies and series stopped: records keyed "{playlistId}:{type}:{itemId}"; empty when
    // missing, not JSON or not an object.
    Q_PROPERTY(
        QJsonObject playbackState READ playbackState WRITE setPlaybackState NOTIFY playbackStateChanged FINAL)
    // The live player's engine: "auto", "native" or "streamkit"; "auto" for anything else.
    Q_PROPERTY(
        QString playbackEngine READ playbackEngine WRITE setPlaybackEngine NOTIFY playbackEngineChanged FINAL)
    // Whether players may decode on the graphics card; on unless stored as false.
    Q_PROPERTY(bool hardwareDecoding READ hardwareDecoding WRITE setHardwareDecoding NOTIFY
                   hardwareDecodingChanged FINAL)
    // The recently watched live channels: provider id to its entries, newest first (the live
    // screen's ChannelHistory keeps the rules); empty when missing, not JSON or not an object.
    Q_PROPERTY(QJsonObject channelHistory READ channelHistory WRITE setChannelHistory NOTIFY
                   channelHistoryChanged FINAL)
    // The Movies and Series pages' sort modes: one of sortModeIds, else "title_asc".
    Q_PROPERTY(
        QString moviesSortMode READ moviesSortMode WRITE setMoviesSortMode NOTIFY moviesSortModeChanged FINAL)
    Q_PROPERTY(
        QString seriesSortMode READ seriesSortMode WRITE setSeriesSortMode NOTIFY seriesSortModeChanged FINAL)
    // The Movies and Series pages' sidebars; all defaults when missing or not a JSON object.
    Q_PROPERTY(VodSidebarState moviesSidebarState READ moviesSidebarState WRITE setMoviesSidebarState NOTIFY
                   moviesSidebarStateChanged FINAL)
    Q_PROPERTY(VodSidebarState seriesSidebarState READ seriesSidebarState WRITE setSeriesSidebarState NOTIFY
                   seriesSidebarStateChanged FINAL)
    // Minutes before a programme starts that its reminder shows: 0 to 60, 2 when missing or out of
    // range.
    Q_PROPERTY(int reminderLeadMinutes READ reminderLeadMinutes WRITE setReminderLeadMinutes NOTIFY
                   reminderLeadMinutesChanged FINAL)
    // Programme reminders: provider id to its list of reminders (the Reminders service keeps the
    // rules); empty when missing, not JSON or not an object.
    Q_PROPERTY(QJsonObject reminders READ reminders WRITE setReminders NOTIFY remindersChanged FINAL)
    // How far back the full-screen live player keeps a channel: minutes (1 to 120, 30 when missing
    // or out of range) and the most its buffer file may take on disk, in MiB (64 to 65536, 1024).
    Q_PROPERTY(int timeShiftMinutes READ timeShiftMinutes WRITE setTimeShiftMinutes NOTIFY
                   timeShiftMinutesChanged FINAL)
    Q_PROPERTY(int timeShiftSizeMiB READ timeShiftSizeMiB WRITE setTimeShiftSizeMiB NOTIFY
                   timeShiftSizeMiBChanged FINAL)
    // Minutes a guide-timed recording starts before its programme and goes on after it: 0 to 30,
    // 1 when missing or out of range.
    Q_PROPERTY(int recordingStartEarlyMinutes READ recordingStartEarlyMinutes WRITE
                   setRecordingStartEarlyMinutes NOTIFY recordingMarginsChanged FINAL)
    Q_PROPERTY(int recordingStopLateMinutes READ recordingStopLateMinutes WRITE setRecordingStopLateMinutes
                   NOTIFY recordingMarginsChanged FINAL)
public:
    // The stored key names; they never change, so that every earlier settings file reads as it is.
    static constexpr const char* proxyConfigKey = "kelora_proxy_config";
    static constexpr const char* deviceIdKey = "androidtv_device_id";
    static constexpr const char* accountServerUrlKey = "kelora_account_server_url";
    static constexpr const char* shellStateKey = "kelora_sidebar_state";
    static constexpr const char* playbackStateKey = "kelora_playback_state";
    static constexpr const char* playbackEngineKey = "kelora_playback_engine";
    static constexpr const char* hardwareDecodingKey = "kelora_hardware_decoding";
    static constexpr const char* channelHistoryKey = "kelora_live_channel_history";
    static constexpr const char* moviesSortModeKey = "kelora_movies_sort_mode";
    static constexpr const char* seriesSortModeKey = "kelora_series_sort_mode";
    static constexpr const char* moviesSidebarStateKey = "kelora_movies_sidebar_state";
    static constexpr const char* seriesSidebarStateKey = "kelora_series_sidebar_state";
    static constexpr const char* reminderLeadMinutesKey = "kelora_reminder_lead_minutes";
    static constexpr const char* remindersKey = "kelora_reminders";
    static constexpr int defaultReminderLeadMinutes = 2;
    static constexpr int maxReminderLeadMinutes = 60;
    static constexpr const char* timeShiftMinutesKey = "kelora_timeshift_minutes";
    static constexpr const char* timeShiftSizeKey = "kelora_timeshift_size_mib";
    static constexpr int defaultTimeShiftMinutes = 30;
    static constexpr int minTimeShiftMinutes = 1;
    static constexpr int maxTimeShiftMinutes = 120;
    static constexpr int defaultTimeShiftSizeMiB = 1024;
    static constexpr int minTimeShiftSizeMiB = 64;
    static constexpr int maxTimeShiftSizeMiB = 65536;
    static constexpr const char* recordingStartEarlyKey = "kelora_recording_start_early_minutes";
    static constexpr const char* recordingStopLateKey = "kelora_recording_stop_late_minutes";
    static constexpr int defaultRecordingMarginMinutes = 1;
    static constexpr int maxRecordingMarginMinutes = 30;

    // The sort modes a Movies or Series page may store; the first is the default.
    static const QStringList& sortModeIds();

    explicit Settings(const QString& dataDir, QObject* parent = nullptr);
    // Settings over a store the caller holds as well (an empty file name keeps it in memory).
    explicit Settings(std::shared_ptr<SettingsStore> store, QObject* parent = nullptr);

    QJsonValue proxyConfig() const;
    Status setProxyConfig(const QJsonValue& config);
    QString deviceId() const;
    Status setDeviceId(const QString& id);
    QString accountServerUrl() const;
    Status setAccountServerUrl(const QString& url);
    QJsonObject shellState() const;
    Status setShellState(const QJsonObject& state);
    QJsonObject playbackState() const;
    Status setPlaybackState(const QJsonObject& state);
    QString playbackEngine() const;
    Status setPlaybackEngine(const QString& engine);
    bool hardwareDecoding() const;
    Status setHardwareDecoding(bool on);
    QJsonObject channelHistory() const;
    Status setChannelHistory(const QJsonObject& history);
    QString moviesSortMode() const { return sortMode(ContentType::Vod); }
    Status setMoviesSortMode(const QString& mode) { return setSortMode(ContentType::Vod, mode); }
    QString seriesSortMode() const { return sortMode(ContentType::Series); }
    Status setSeriesSortMode(const QString& mode) { return setSortMode(ContentType::Series, mode); }
    VodSidebarState moviesSidebarState() const {
        return sidebarState(ContentType::Vod).value_or(VodSidebarState());
    }
    Status setMoviesSidebarState(const VodSidebarState& state) {
        return setSidebarState(ContentType::Vod, state);
    }
    VodSidebarState seriesSidebarState() const {
        return sidebarState(ContentType::Series).value_or(VodSidebarState());
    }
    Status setSeriesSidebarState(const VodSidebarState& state) {
        return setSidebarState(ContentType::Series, state);
    }

    int reminderLeadMinutes() const;
    Status setReminderLeadMinutes(int minutes);
    QJsonObject reminders() const;
    Status setReminders(const QJsonObject& reminders);
    int timeShiftMinutes() const;
    Status setTimeShiftMinutes(int minutes);
    int timeShiftSizeMiB() const;
    Status setTimeShiftSizeMiB(int mib);
    int recordingStartEarlyMinutes() const { return recordingMargin(recordingStartEarlyKey); }
    Status setRecordingStartEarlyMinutes(int minutes) {
        return setRecordingMargin(recordingStartEarlyKey, minutes);
    }
    int recordingStopLateMinutes() const { return recordingMargin(recordingStopLateKey); }
    Status setRecordingStopLateMinutes(int minutes) {
        return setRecordingMargin(recordingStopLateKey, minutes);
    }

    // The Movies (Vod) or Series page's entries by content type.
    QString sortMode(ContentType type) const;
    // An unknown mode stores the default.
    Status setSortMode(ContentType type, const QString& mode);
    // None when nothing is stored or the text is not a JSON object.
    std::optional<VodSidebarState> sidebarState(ContentType type) const;
    Status setSidebarState(ContentType type, const VodSidebarState& state);

signals:
    void proxyConfigChanged();
    void deviceIdChanged();
    void accountServerUrlChanged();
    void shellStateChanged();
    void playbackStateChanged();
    void playbackEngineChanged();
    void hardwareDecodingChanged();
    void channelHistoryChanged();
    void moviesSortModeChanged();
    void seriesSortModeChanged();
    void moviesSidebarStateChanged();
    void seriesSidebarStateChanged();
    void reminderLeadMinutesChanged();
    void remindersChanged();
    void timeShiftMinutesChanged();
    void timeShiftSizeMiBChanged();
    void recordingMarginsChanged();

private:
    QString text(const char* key) const;
    // A JSON string, or the same text unquoted (entries older than their property).
    QString looseText(const char* key) const;
    QJsonObject object(const char* key) const;
    // A whole number stored under `key` within [lowest, highest], else `fallback`.
    int wholeNumber(const char* key, int lowest, int highest, int fallback) const;
    Status change(const char* key, const QJsonValue& value, void (Settings::*changed)());
    int recordingMargin(const char* key) const;
    Status setRecordingMargin(const char* key, int minutes);

    std::shared_ptr<SettingsStore> m_store;
};

} // namespace kelora

Q_DECLARE_METATYPE(kelora::VodSidebarState)
