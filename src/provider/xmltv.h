#pragma once

#include "platform/result.h"
#include "provider_record.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>
#include <string_view>

namespace kelora {

using Qt::Literals::StringLiterals::operator""_s;

// Programme guides in the XMLTV format: the guide URL of a provider, its download, and a streaming
// parse that keeps the programmes running now or starting within the next 24 hours.

namespace guide_text {
inline const QString unreachable = u"Cannot reach EPG guide URL. Check the XMLTV link and try again."_s;
inline const QString invalid = u"Invalid XMLTV format"_s;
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

// The user's guide URL (trimmed `epg_url`), else the Xtream panel's xmltv.php with the
// credentials, else none. The result of an Xtream provider carries its credentials: never log it.
std::optional<QString> guideUrlOf(const ProviderRecord& provider);

// "YYYYMMDDhhmmss +hhmm" (also YYYYMMDDhhmm and YYYYMMDDhh, with or without the offset, which
// defaults to UTC) as seconds since the epoch; none when the text is not such a time.
std::optional<qint64> parseXmltvTime(std::string_view text);
std::optional<qint64> parseXmltvTime(const QString& text);

// Parses a whole guide. Fails with guide_text::invalid when the text is not well-formed XML. No
// external DTD or entity is ever loaded; entity expansion is capped. Big guides are parsed in
// parallel parts (the result is the same as one pass).
Result<QList<Programme>> parseXmltv(const char* data, qsizetype size, qint64 now);
inline Result<QList<Programme>> parseXmltv(const QByteArray& xml, qint64 now) {
    return parseXmltv(xml.constData(), xml.size(), now);
}
// The parallel path of parseXmltv on its own, cut into up to `parts` parts whatever the guide's
// size: the programmes when the parts settle the parse, none when a whole pass has to decide.
std::optional<QList<Programme>> parseXmltvInParts(const char* data, qsizetype size, qint64 now, int parts);

// Downloads (inside the host: the native fetch) and parses a guide on a worker thread; logs
// "[epg] {n} programs cached". `now` (seconds) defaults to the current time.
QCoro::Task<Result<QList<Programme>>> fetchGuide(QString guideUrl, QString providerId,
                                                 std::optional<qint64> now = std::nullopt);

// A guide is stale without a last download time, with one that cannot be read, or with one at
// least 8 hours before `now`.
bool isGuideTimeStale(const std::optional<QString>& epgLastFetchedAt,
                      const QDateTime& now = QDateTime::currentDateTimeUtc());
// The same for a provider meta record (its `epg_last_fetched_at`), or none.
bool isGuideStale(const std::optional<QJsonObject>& meta,
                  const QDateTime& now = QDateTime::currentDateTimeUtc());

QJsonArray programmesToJson(const QList<Programme>& programmes);

} // namespace kelora
