// What the app keeps in its settings file between runs: the navigation state, resume positions and
// the channel history. The file is the user's to edit and survives version changes, so any text
// under those keys must read without harm, and what the app writes back must read as written.
#include "fuzz_check.h"
#include "platform/settings.h"
#include "platform/settings_store.h"
#include "player/playback_state.h"
#include "ui/live/channel_history.h"
#include "ui/navigation/shell_state.h"

#include <QSet>

using namespace kelora;

namespace {

// In memory: a file written several times per input would make this target a hundred times slower,
// and the readers under test see the same text either way. The input goes in as stored text.
std::shared_ptr<SettingsStore> memoryStore() {
    static const auto s = std::make_shared<SettingsStore>(QString());
    return s;
}
SettingsStore& store() {
    return *memoryStore();
}
Settings& settings() {
    static Settings s{memoryStore()};
    return s;
}

void checkShellState(const QString& text) {
    FUZZ_CHECK(store().set(QLatin1String(Settings::shellStateKey), text));
    const ShellState loaded = ShellState::load(settings().shellState());
    // Written back over the same record, the state reads as it was.
    FUZZ_CHECK(settings().setShellState(loaded.mergedOver(settings().shellState())));
    FUZZ_CHECK(ShellState::load(settings().shellState()) == loaded);

    const QList<ShellState::Provider> providers = {
        {QStringLiteral("p1"), QStringList{QStringLiteral("10"), QStringLiteral("11")}},
        {QStringLiteral("p2"), std::nullopt}};
    const ShellState restored = ShellState::restore(loaded, providers);
    FUZZ_CHECK(pageFromId(pageId(restored.currentPage)) == restored.currentPage);
    FUZZ_CHECK(restored.selectedPlaylistId == QStringLiteral("p1") ||
               restored.selectedPlaylistId == QStringLiteral("p2"));
    for (const QString& id : restored.expandedPlaylistIds)
        FUZZ_CHECK(id == QLatin1String("p1") || id == QLatin1String("p2"));
    FUZZ_CHECK(restored.accordionScrollTop == 0);
}

void checkPlayback(const QString& text) {
    FUZZ_CHECK(store().set(QLatin1String(Settings::playbackStateKey), text));
    PlaybackStateStore playback(settings());
    playback.setClock([] { return QStringLiteral("2030-01-01T00:00:00.000Z"); });
    const QString provider = QStringLiteral("p1");
    for (const ContentType type : {ContentType::Vod, ContentType::Series}) {
        for (const PlaybackRecord& r : playback.listRecentPlayback(provider, type)) {
            FUZZ_CHECK(r.playlistId == provider && r.type == type);
            (void)r.toJson();
            (void)playback.getPlaybackState(provider, type, r.itemId);
        }
    }
    // Playing something always leaves a readable record of it, whatever was stored before.
    playback.markPlaybackStarted({provider, ContentType::Series, QStringLiteral("9"), QStringLiteral("Show"),
                                  std::nullopt, QStringLiteral("e1"), std::nullopt, 1.0, 2.0});
    const auto saved = playback.savePlaybackPosition(provider, ContentType::Series, QStringLiteral("9"), 120,
                                                     3600, QStringLiteral("e1"));
    FUZZ_CHECK(saved && saved->positionSeconds == 120);
    const auto read = playback.getPlaybackState(provider, ContentType::Series, QStringLiteral("9"));
    FUZZ_CHECK(read && read->title == QLatin1String("Show") && read->positionSeconds == 120);
    const QList<PlaybackRecord> recent = playback.listRecentPlayback(provider, ContentType::Series);
    FUZZ_CHECK(!recent.isEmpty() && recent.first().lastPlayedAt == QLatin1String("2030-01-01T00:00:00.000Z"));
}

void checkHistory(const QString& text) {
    FUZZ_CHECK(store().set(QLatin1String(Settings::channelHistoryKey), text));
    ChannelHistory history(&settings());
    const QString provider = QStringLiteral("p1");
    const auto check = [](const QVariantList& entries) {
        FUZZ_CHECK(entries.size() <= ChannelHistory::limit);
        QSet<QString> ids;
        for (const QVariant& e : entries) {
            const QString id = e.toMap().value(QStringLiteral("channelId")).toString();
            FUZZ_CHECK(!id.isEmpty());
            ids.insert(id);
        }
        return ids.size();
    };
    check(history.read(provider));
    const QVariantList after = history.record(provider, {{QStringLiteral("id"), QStringLiteral("101")},
                                                         {QStringLiteral("name"), QStringLiteral("One")}});
    FUZZ_CHECK(!after.isEmpty());
    FUZZ_CHECK(after.first().toMap().value(QStringLiteral("channelId")).toString() == QLatin1String("101"));
    FUZZ_CHECK(history.read(provider) == after);
    // The channel just played is there once.
    qsizetype seen = 0;
    for (const QVariant& e : after)
        seen += e.toMap().value(QStringLiteral("channelId")).toString() == QLatin1String("101");
    FUZZ_CHECK(seen == 1);
    check(after);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    checkShellState(text);
    checkPlayback(text);
    checkHistory(text);
    return 0;
}
