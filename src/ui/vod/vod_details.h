#pragma once

#include "platform/provider_text.h"
#include "vod_items.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariantMap>

namespace kelora::vod {

// What a detail view shows of a movie or series, merged from its catalogue entry and, for a
// panel, the info it answers for that one item. Every text is the provider's, shown as plain
// text and cut to a bounded length.
struct Details {
    QString plot, genre, director, cast, released, duration, rating, age, video, audio;
    QString poster, backdrop;
    QString trailer; // the address a "Trailer" opens; empty without one

    // {plot, genre, ..., trailer} as the view binds them.
    QVariantMap toMap() const;
    bool operator==(const Details&) const = default;
};

inline constexpr int maxShortText = 200;
inline constexpr int maxLongText = 2000;

using kelora::providerAddress;
using kelora::providerText;
// The trailer of an info object: a YouTube id becomes its watch page; an http(s) address stays.
QString trailerAddress(const QJsonObject& info);
// "1h 45m" from seconds, "HH:MM:SS" or minutes; empty when none is readable.
QString durationFromInfo(const QJsonObject& info);

// A movie: its catalogue record and `get_vod_info`'s answer (empty for an M3U entry).
Details movieDetails(const VodItem& item, const QJsonObject& vodInfo);
// A series: its catalogue record and `get_series_info`'s answer (empty when not read).
Details seriesDetails(const VodItem& item, const QJsonObject& seriesInfo);
// The poster of each season number from `get_series_info`'s "seasons".
QHash<int, QString> seasonPosters(const QJsonObject& seriesInfo);

} // namespace kelora::vod
