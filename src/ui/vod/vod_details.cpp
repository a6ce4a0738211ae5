/*
 * Merges a catalogue entry with the provider's info for that one item into the texts a detail view
 * shows. movieDetails and seriesDetails take the "info" object out of the answer, let common fill
 * the fields both kinds share, then add their own duration and, for a movie, the codec facts. A
 * shared field prefers the info, then the catalogue entry, and stays empty when neither has it.
 * Nothing is kept between calls, and missing or mistyped JSON turns into empty objects and texts,
 * so an empty answer still gives details from the catalogue entry alone.
 */
#include "vod_details.h"

#include "catalog/records.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QUrl>
#include <cmath>

using namespace Qt::StringLiterals;

namespace kelora::vod {

namespace {
// Picks the first key, in list order, that holds something usable. Null, booleans, blank strings
// and empty arrays are passed over, so with an empty "plot" and a filled "description" the
// description is returned.
QJsonValue member(const QJsonObject& o, std::initializer_list<const char*> keys) {
    for (const char* k : keys) {
        const QJsonValue v = o.value(QLatin1String(k));
        if ((v.isString() && !v.toString().trimmed().isEmpty()) || v.isDouble() || v.isObject() ||
            (v.isArray() && !v.toArray().isEmpty()))
            return v;
    }
    return {};
}

QString firstText(std::initializer_list<QString> values) {
    for (const QString& v : values)
        if (!v.isEmpty())
            return v;
    return {};
}

// A picture may come as one address or as a list. From a list the first element that
// providerAddress accepts wins; a list without one gives an empty string, so firstText moves on to
// the catalogue's picture.
QString firstAddress(const QJsonValue& v) {
    if (v.isArray()) {
        for (const QJsonValue& e : v.toArray())
            if (const QString a = providerAddress(e); !a.isEmpty())
                return a;
        return {};
    }
    return providerAddress(v);
}

std::optional<double> number(const QJsonValue& v) {
    if (v.isDouble())
        return v.toDouble();
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

// "H264 1920×1080" from the panel's video facts.
QString videoFacts(const QJsonValue& v) {
    const QJsonObject o = v.toObject();
    QStringList parts;
    if (const QString codec = providerText(o.value("codec_name"_L1), 20); !codec.isEmpty())
        parts << codec.toUpper();
    const auto w = number(o.value("width"_L1)), h = number(o.value("height"_L1));
    // Both sides are checked before the casts, so a lone dimension or a value too large for qint64
    // adds nothing.
    if (w && h && *w > 0 && *h > 0 && *w < 100000 && *h < 100000)
        parts << u"%1×%2"_s.arg(qint64(*w)).arg(qint64(*h));
    return parts.join(u' ');
}

// "AAC 5.1" or "AAC 2 ch" from the panel's audio facts.
QString audioFacts(const QJsonValue& v) {
    const QJsonObject o = v.toObject();
    QStringList parts;
    if (const QString codec = providerText(o.value("codec_name"_L1), 20); !codec.isEmpty())
        parts << codec.toUpper();
    if (const QString layout = providerText(o.value("channel_layout"_L1), 20); !layout.isEmpty())
        parts << layout;
    else if (const auto ch = number(o.value("channels"_L1)); ch && *ch > 0 && *ch < 100)
        parts << u"%1 ch"_s.arg(qint64(*ch));
    return parts.join(u' ');
}
} // namespace

QString trailerAddress(const QJsonObject& info) {
    for (const char* key : {"youtube_trailer", "trailer"}) {
        const QJsonValue v = info.value(QLatin1String(key));
        if (!v.isString())
            continue;
        const QString t = v.toString().trimmed();
        // An address contains ":" and "/", which this pattern excludes, so it cannot be mistaken
        // for an id and goes on to providerAddress.
        static const QRegularExpression youtubeId(u"^[A-Za-z0-9_-]{6,32}$"_s);
        if (youtubeId.match(t).hasMatch())
            return u"https://www.youtube.com/watch?v="_s + t;
        if (const QString a = providerAddress(t); !a.isEmpty())
            return a;
    }
    return {};
}

QString durationFromInfo(const QJsonObject& info) {
    // Under 60 seconds the division would round down to 0 minutes, so such a value falls through
    // to the clock text. 6300 seconds gives 105 minutes.
    if (const auto secs = number(info.value("duration_secs"_L1)); secs && *secs >= 60 && *secs < 1e7)
        return movieDuration(std::floor(*secs / 60));
    const QString clock = info.value("duration"_L1).toString().trimmed();
    static const QRegularExpression hms(u"^(\\d{1,3}):(\\d{2})(?::(\\d{2}))?$"_s);
    if (const auto m = hms.match(clock); m.hasMatch()) {
        // Two parts are minutes and seconds, three are hours, minutes and seconds: "45:30" gives
        // 45, while "01:45:30" gives 1 * 60 + 45 = 105. Seconds are dropped.
        const int minutes = m.captured(3).isEmpty() ? m.captured(1).toInt()
                                                    : m.captured(1).toInt() * 60 + m.captured(2).toInt();
        return minutes > 0 ? movieDuration(minutes) : QString();
    }
    if (const QJsonValue rt = member(info, {"episode_run_time", "runtime"}); !rt.isUndefined()) {
        const QString d = movieDuration(rt);
        // movieDuration returns text it cannot read as a number unchanged, so the length is
        // checked here; longer text is dropped, not cut.
        return d.size() <= maxShortText ? d : QString();
    }
    return {};
}

// Absent fields stay in the map as empty strings, so the view finds the same keys for each item.
QVariantMap Details::toMap() const {
    return {{u"plot"_s, plot},      {u"genre"_s, genre},       {u"director"_s, director},
            {u"cast"_s, cast},      {u"released"_s, released}, {u"duration"_s, duration},
            {u"rating"_s, rating},  {u"age"_s, age},           {u"video"_s, video},
            {u"audio"_s, audio},    {u"poster"_s, poster},     {u"backdrop"_s, backdrop},
            {u"trailer"_s, trailer}};
}

namespace {
// The fields movies and series share: the info first, the catalogue entry where the info is silent.
Details common(const VodItem& item, const QJsonObject& info) {
    const QJsonObject& r = item.record;
    Details d;
    // Each source is searched through all keys before the next one is tried, so a "description" in
    // the info beats a "plot" in the record.
    const auto pick = [&](std::initializer_list<const char*> keys, int max = maxShortText) {
        return firstText({providerText(member(info, keys), max), providerText(member(r, keys), max)});
    };
    d.plot = pick({"plot", "description"}, maxLongText);
    d.genre = pick({"genre"});
    d.director = pick({"director"});
    d.cast = pick({"cast", "actors"}, maxLongText / 2);
    d.released = pick({"releasedate", "releaseDate", "release_date"});
    d.rating = firstText({providerText(member(info, {"rating"}), 20), item.rating.left(20)});
    // A zero rating is shown as none. The test comes after the fallback, so a zero in the info
    // also hides the catalogue's rating.
    if (d.rating == "0"_L1 || d.rating == "0.0"_L1)
        d.rating.clear();
    d.age = pick({"age", "mpaa_rating", "certification"}, 20);
    d.poster = firstText(
        {firstAddress(member(info, {"movie_image", "cover_big", "cover"})), providerAddress(item.poster)});
    d.backdrop = firstText({firstAddress(member(info, {"backdrop_path"})), providerAddress(item.backdrop)});
    d.trailer = firstText({trailerAddress(info), trailerAddress(r)});
    return d;
}
} // namespace

Details movieDetails(const VodItem& item, const QJsonObject& vodInfo) {
    const QJsonObject info = vodInfo.value("info"_L1).toObject();
    Details d = common(item, info);
    d.duration = firstText({durationFromInfo(info), item.duration.left(maxShortText)});
    d.video = videoFacts(info.value("video"_L1));
    d.audio = audioFacts(info.value("audio"_L1));
    return d;
}

Details seriesDetails(const VodItem& item, const QJsonObject& seriesInfo) {
    const QJsonObject info = seriesInfo.value("info"_L1).toObject();
    Details d = common(item, info);
    const QJsonValue runTime = member(info, {"episode_run_time"});
    // The run time of a series is per episode, so it goes through seriesDuration: 45 becomes "45m
    // episodes".
    d.duration = firstText({runTime.isUndefined() ? QString() : seriesDuration(runTime).left(maxShortText),
                            item.duration.left(maxShortText)});
    return d;
}

// Seasons without a readable number or a usable picture are left out, so callers must expect
// missing keys. When a number occurs twice, the later entry with a poster replaces the earlier
// one.
QHash<int, QString> seasonPosters(const QJsonObject& seriesInfo) {
    QHash<int, QString> posters;
    for (const QJsonValue& v : seriesInfo.value("seasons"_L1).toArray()) {
        const QJsonObject s = v.toObject();
        const auto n = number(s.value("season_number"_L1));
        if (!n || *n < 0 || *n > 100000)
            continue;
        const QString poster = firstAddress(member(s, {"cover_big", "cover", "cover_tmdb"}));
        if (!poster.isEmpty())
            posters.insert(int(*n), poster);
    }
    return posters;
}

} // namespace kelora::vod
