#pragma once

#include "platform/result.h"
#include "provider_record.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace kelora {

using Qt::Literals::StringLiterals::operator""_s;

// Programme guides in the XMLTV format: the guide URL of a provider, its download, and a streaming
// parse that keeps the programmes running now or starting within the next 24 hours.

namespace guide_text {
inline const QString unreachable = u"Cannot reach EPG guide URL. Check the XMLTV link and try again."_s;
inline const QString invalid = u"Invalid XMLTV format"_s;
inline const QString tooLarge = u"EPG guide is larger than 512 MB. Check the XMLTV link and try again."_s;
} // namespace guide_text

// One programme. Times are whole seconds since 1970-01-01 UTC; an empty description or icon means
// the field is absent.
struct Programme {
    QString channel_id;
    qint64 start = 0;
    qint64 stop = 0;
    QString title; // "Unknown" when missing or blank
    QString description;
    QString icon;

    // {channel_id, start, stop, title[, description][, icon]}
    QJsonObject toJson() const;
    static Programme fromJson(const QJsonObject& o);
};

// The user's guide URL (trimmed `epg_url`), else an M3U playlist's own, else the Xtream panel's
// xmltv.php with the credentials, else none. The result of an Xtream provider carries its
// credentials: never log it.
std::optional<QString> guideUrlOf(const ProviderRecord& provider);

// Whether the address guideUrlOf gives is the playlist's own word (its header's guide, also when
// the add form copied it into `epg_url`) on a host other than the playlist's: it is then fetched
// only from outside addresses (HttpRequest::outsideAddressesOnly).
bool guideIsPlaylistsWord(const ProviderRecord& provider);

// "YYYYMMDDhhmmss +hhmm" (also YYYYMMDDhhmm, YYYYMMDDhh and YYYYMMDD, with or without the zone,
// which defaults to UTC; the zone may be "+hh:mm", "+hh" or a name such as BST or CEST) as seconds
// since the epoch; none when the text is not such a time.
std::optional<qint64> parseXmltvTime(std::string_view text);
std::optional<qint64> parseXmltvTime(const QString& text);

// Parses a whole guide. Fails with guide_text::invalid when the text is not well-formed XML. No
// external DTD or entity is ever loaded; entity expansion is capped. Big guides are parsed in
// parallel parts (the result is the same as one pass).
Result<QList<Programme>> parseXmltv(const char* data, qsizetype size, qint64 now);
// The same keeping the programmes with stop > now and start <= horizon.
Result<QList<Programme>> parseXmltv(const char* data, qsizetype size, qint64 now, qint64 horizon);
inline Result<QList<Programme>> parseXmltv(const QByteArray& xml, qint64 now) {
    return parseXmltv(xml.constData(), xml.size(), now);
}
// The parallel path of parseXmltv on its own, cut into up to `parts` parts whatever the guide's
// size: the programmes when the parts settle the parse, none when a whole pass has to decide.
std::optional<QList<Programme>> parseXmltvInParts(const char* data, qsizetype size, qint64 now, int parts);

// Reads a guide as it arrives, keeping the programmes with stop > from and start <= to. Limits
// memory whatever the input: title and description text is cut at 64 KiB, and a single token the
// parser would have to hold beyond 32 MiB fails the read as malformed.
class XmltvReader {
public:
    static constexpr size_t maxTextBytes = 64 * 1024;
    static constexpr int maxHeldBytes = 32 * 1024 * 1024;
    using Channels = QSet<QByteArray>; // channel ids as UTF-8

    // With `channels`, only their programmes are kept, and the others are never parsed.
    XmltvReader(qint64 from, qint64 to, std::shared_ptr<const Channels> channels = {});
    ~XmltvReader();
    XmltvReader(const XmltvReader&) = delete;
    XmltvReader& operator=(const XmltvReader&) = delete;

    // False once the text is not well-formed XML (then and ever after). `final` marks the end.
    bool feed(const char* data, size_t size, bool final = false);
    bool finish() { return feed(nullptr, 0, true); }
    // The programmes completed since the last call, in document order.
    QList<Programme> take();

private:
    struct State;
    std::unique_ptr<State> d;
};

// Where a download hands the programmes of a wider window than the next 24 hours: in batches, in
// document order, on the download's worker thread.
struct GuideSink {
    qint64 from = 0; // keep programmes with stop > from ...
    qint64 to = 0;   // ... and start <= to
    // Only these channels' programmes are read (for the list as well); all without.
    std::shared_ptr<const XmltvReader::Channels> channels;
    std::function<void(QList<Programme>&&)> write;
};

// Downloads (inside the host: the native client, read as it arrives) and parses a guide, plain or
// gzip, on a worker thread; logs "[epg] {n} programs cached". `now` (seconds) defaults to the
// current time. With a sink, the programmes of its window go there as well (of its channels only,
// when it names them). More than 512 MiB of programmes kept fails with guide_text::tooLarge, as
// does a body beyond GuideFeed's read bounds. With `outsideAddressesOnly` every
// connection the program makes for it must reach an outside address.
QCoro::Task<Result<QList<Programme>>> fetchGuide(QString guideUrl, QString providerId,
                                                 std::optional<qint64> now = std::nullopt,
                                                 std::shared_ptr<GuideSink> sink = {},
                                                 bool outsideAddressesOnly = false);

// A guide is stale without a last download time, with one that cannot be read, or with one at
// least 8 hours before `now`.
bool isGuideTimeStale(const std::optional<QString>& epgLastFetchedAt,
                      const QDateTime& now = QDateTime::currentDateTimeUtc());
// The same for a provider meta record (its `epg_last_fetched_at`), or none.
bool isGuideStale(const std::optional<QJsonObject>& meta,
                  const QDateTime& now = QDateTime::currentDateTimeUtc());

QJsonArray programmesToJson(const QList<Programme>& programmes);

} // namespace kelora
