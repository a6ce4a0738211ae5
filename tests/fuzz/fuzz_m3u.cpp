// Playlists: the parse, the probe's count and the catalogue section agree with each other, and
// cutting the playlist into parts (as big playlists are) never changes the result.
#include "fuzz_check.h"
#include "provider/m3u.h"

#include <QSet>

using namespace kelora;

namespace {

bool sameEntry(const M3uEntry& a, const M3uEntry& b) {
    return a.stream_id == b.stream_id && a.name == b.name && a.url == b.url &&
           a.category_name == b.category_name && a.stream_icon == b.stream_icon &&
           a.epg_channel_id == b.epg_channel_id && a.options() == b.options();
}

bool sameResult(const M3uParseResult& a, const M3uParseResult& b) {
    if (a.entries.size() != b.entries.size() || a.categories.size() != b.categories.size())
        return false;
    for (qsizetype i = 0; i < a.entries.size(); ++i)
        if (!sameEntry(a.entries[i], b.entries[i]))
            return false;
    for (qsizetype i = 0; i < a.categories.size(); ++i)
        if (a.categories[i].category_name != b.categories[i].category_name ||
            a.categories[i].count != b.categories[i].count)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString base = QStringLiteral("http://panel.example.test/lists/main.m3u");
    const M3uParseResult one = parseM3u(text, base);

    // One of the part counts big playlists get, chosen by the input so that all of them are tried.
    const int parts = 2 + int(size % 3);
    FUZZ_CHECK(sameResult(one, parseM3uInParts(text, base, parts)));

    const M3uProbeResult probe = m3uCount(text);
    FUZZ_CHECK(probe.channels == one.entries.size());
    FUZZ_CHECK(probe.categories.value_or(0) == one.categories.size());
    FUZZ_CHECK(!probe.categories || *probe.categories > 0);

    QSet<QString> names;
    qsizetype counted = 0;
    for (const M3uCategory& c : one.categories) {
        FUZZ_CHECK(c.count > 0);
        FUZZ_CHECK(!names.contains(c.category_name));
        names.insert(c.category_name);
        counted += c.count;
    }
    FUZZ_CHECK(counted == one.entries.size());
    for (qsizetype i = 0; i < one.entries.size(); ++i) {
        const M3uEntry& e = one.entries[i];
        FUZZ_CHECK(e.stream_id == i + 1);
        FUZZ_CHECK(!e.url.isEmpty());
        FUZZ_CHECK(names.contains(e.category_name));
        // The headers kept as the stored URL's suffix read back whole.
        const StreamHeaders& headers = e.options().headers;
        if (!headers.isEmpty())
            FUZZ_CHECK(splitStreamUrl(joinStreamUrl(e.url, headers)).headers == headers);
    }

    const CatalogSection section = m3uCatalogSection(one);
    FUZZ_CHECK(section.streams.size() == one.entries.size());
    FUZZ_CHECK(section.categories.size() == one.categories.size());
    return 0;
}
