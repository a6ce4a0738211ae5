/*
 * Turns raw catalogue JSON into the items, categories, sort options and seasons that the screens
 * work with. makeItem picks the movie or series reader, which derives the display texts and keeps
 * the record, then adds a collation key made from the accent-free title. sortItems orders by those
 * keys or by numbers that sortNumber reads back out of the display texts, so the wording of a
 * duration and the patterns in durationMinutes have to agree. The shared state is constant tables,
 * patterns and one collator per thread, which lets the screen model build items on its compute
 * pool.
 */
#include "vod_items.h"

#include "catalog/records.h"

#include <QCollator>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace kelora::vod {

namespace {
// The same field may arrive as text or as a number; both come out as text, and other types as
// empty. Nothing is trimmed, so callers that need it do so themselves.
QString text(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return catalog::textOf(v);
    return {};
}

// Blank entries are skipped because firstOf only tests for emptiness: a string of spaces returned
// here would win over the cover.
QString firstBackdrop(const QJsonObject& o) {
    const QJsonValue v = o.value("backdrop_path"_L1);
    if (v.isArray()) {
        for (const QJsonValue& e : v.toArray())
            if (e.isString() && !e.toString().trimmed().isEmpty())
                return e.toString();
    } else if (v.isString() && !v.toString().trimmed().isEmpty()) {
        return v.toString();
    }
    return {};
}

QString firstOf(std::initializer_list<QString> values) {
    for (const QString& v : values)
        if (!v.isEmpty())
            return v;
    return {};
}

// Takes the first 19xx or 20xx found anywhere, so "2019-05-03" and "03.05.2019" both give "2019".
QString firstYear(const QString& s) {
    static const QRegularExpression year(u"(19|20)\\d\\d"_s);
    const auto m = year.match(s);
    return m.hasMatch() ? m.captured(0) : QString();
}

// Lower case without accents, so that the title modes ignore both.
QString folded(const QString& title) {
    // Form D splits an accented letter into its base letter and combining marks, so dropping the
    // marks turns "É" into "E", then "e". A letter that has no such split, like "ø", stays.
    const QString nfd = title.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(nfd.size());
    for (const QChar c : nfd)
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c);
    return out.toLower();
}

QCollator& titleCollator() {
    // Keys made on different threads end up in one list and are compared there, so each thread's
    // collator is set up in the same way.
    thread_local QCollator collator = [] {
        QCollator c{QLocale()};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

// A run time as the provider sent it; empty when absent or blank.
QString runTimeText(const QJsonValue& runTime) {
    if (runTime.isUndefined() || runTime.isNull())
        return {};
    const QString raw = runTime.isDouble() ? catalog::textOf(runTime) : runTime.toString();
    return raw.trimmed().isEmpty() ? QString() : raw;
}
} // namespace

QString movieDuration(const QJsonValue& runTime) {
    const QString raw = runTimeText(runTime);
    if (raw.isEmpty())
        return {};
    bool ok = false;
    const double n = raw.trimmed().toDouble(&ok);
    // A number no run time can be (or one past int) is shown as sent.
    if (!ok || n <= 0 || n >= 1e6)
        return raw;
    // The fraction is dropped first. Then 105 gives 105 / 60 = 1 and 105 % 60 = 45, so "1h 45m",
    // and 120 gives "2h 0m".
    const int minutes = static_cast<int>(n);
    if (minutes >= 60)
        return u"%1h %2m"_s.arg(minutes / 60).arg(minutes % 60);
    return u"%1m"_s.arg(minutes);
}

QString seriesDuration(const QJsonValue& runTime) {
    const QString raw = runTimeText(runTime);
    if (raw.isEmpty())
        return {};
    bool ok = false;
    // Only whole numbers above zero are reworded; "45.5" or "45 min" comes back as sent.
    const int n = raw.trimmed().toInt(&ok);
    return ok && n > 0 ? u"%1m episodes"_s.arg(n) : raw;
}

VodItem movieItem(const QJsonObject& r) {
    VodItem item;
    item.record = r;
    // Favourites, history and downloads are matched by this id, so another order of keys would cut
    // items off from their stored records. The name comes last, for entries without an id.
    item.id = firstOf({text(r, "stream_id"), text(r, "series_id"), text(r, "name")});
    item.title = text(r, "name").trimmed();
    item.poster = firstOf({text(r, "stream_icon"), text(r, "cover")});
    item.backdrop = firstOf({firstBackdrop(r), text(r, "cover"), text(r, "stream_icon")});
    static const QRegularExpression inName(u"\\(((?:19|20)\\d\\d)\\)"_s);
    const auto m = inName.match(text(r, "name"));
    // A bracketed year in the name wins over the release date, so "Example (1995)" gives 1995. The
    // brackets keep a title that is itself a number, like "2012", from being taken for its year.
    item.year = m.hasMatch() ? m.captured(1) : firstYear(text(r, "releaseDate"));
    item.duration = movieDuration(r.value("episode_run_time"_L1));
    item.rating = text(r, "rating");
    item.categoryId = text(r, "category_id");
    return item;
}

// Mirrors movieItem with the series' own keys tried first for id and poster. The year comes from
// the release date alone, and the duration is worded per episode.
VodItem seriesItem(const QJsonObject& r) {
    VodItem item;
    item.record = r;
    item.id = firstOf({text(r, "series_id"), text(r, "stream_id"), text(r, "name")});
    item.title = text(r, "name").trimmed();
    item.poster = firstOf({text(r, "cover"), text(r, "stream_icon")});
    item.backdrop = firstOf({firstBackdrop(r), text(r, "cover"), text(r, "stream_icon")});
    item.year = firstYear(text(r, "releaseDate"));
    item.duration = seriesDuration(r.value("episode_run_time"_L1));
    item.rating = text(r, "rating");
    item.categoryId = text(r, "category_id");
    return item;
}

VodItem makeItem(ContentType type, const QJsonObject& record) {
    VodItem item = type == ContentType::Series ? seriesItem(record) : movieItem(record);
    // The key is set here and not in the two readers, so an item taken directly from one of them
    // has none and sortItems compares its plain title.
    item.titleKey = titleCollator().sortKey(folded(item.title));
    return item;
}

// An element that is not an object becomes an item with empty fields, so the result keeps one item
// per record, in the same order.
QList<VodItem> makeItems(ContentType type, const QJsonArray& records) {
    QList<VodItem> out;
    out.reserve(records.size());
    for (const QJsonValue& v : records)
        out << makeItem(type, v.toObject());
    return out;
}

QList<CategoryDescriptor> descriptors(ContentType type, const QJsonArray& categories) {
    // These four exist even without provider categories, so callers may pass an empty array until
    // the real list is loaded. VodScreenModel compares the ids literally, so a renamed one would
    // lose its filter.
    QList<CategoryDescriptor> out = {
        {u"my-list"_s, u"My list"_s, u"special"_s},
        {u"history"_s, u"History"_s, u"special"_s},
        {u"downloaded"_s, u"Downloaded"_s, u"special"_s},
        {u"all"_s, type == ContentType::Series ? u"All series"_s : u"All movies"_s, u"all"_s},
    };
    for (const QJsonValue& v : categories) {
        const QJsonObject o = v.toObject();
        out << CategoryDescriptor{text(o, "category_id"), text(o, "category_name"), u"provider"_s};
    }
    return out;
}

const QList<SortOption>& sortOptions() {
    // Both lookups below walk this table. The ids are what the settings store, so changing one
    // makes sortModeFromId return nothing for a choice saved earlier.
    static const QList<SortOption> modes = {
        {SortMode::TitleAsc, u"title_asc"_s, u"Title: A → Z"_s},
        {SortMode::TitleDesc, u"title_desc"_s, u"Title: Z → A"_s},
        {SortMode::YearDesc, u"year_desc"_s, u"Year: Newest first"_s},
        {SortMode::YearAsc, u"year_asc"_s, u"Year: Oldest first"_s},
        {SortMode::RatingDesc, u"rating_desc"_s, u"Rating: Highest first"_s},
        {SortMode::RatingAsc, u"rating_asc"_s, u"Rating: Lowest first"_s},
        {SortMode::DurationDesc, u"duration_desc"_s, u"Duration: Longest first"_s},
        {SortMode::DurationAsc, u"duration_asc"_s, u"Duration: Shortest first"_s},
    };
    return modes;
}

std::optional<SortMode> sortModeFromId(const QString& id) {
    for (const SortOption& o : sortOptions())
        if (o.id == id)
            return o.mode;
    return std::nullopt;
}

QString sortModeId(SortMode mode) {
    for (const SortOption& o : sortOptions())
        if (o.mode == mode)
            return o.id;
    return u"title_asc"_s;
}

bool sortsByDuration(SortMode mode) {
    return mode == SortMode::DurationAsc || mode == SortMode::DurationDesc;
}

namespace {
// Drops everything but digits and dots before reading, so "★ 7.5" gives 7.5. Text without digits
// gives nullopt, which sortItems puts last.
std::optional<double> decimalOf(const QString& s) {
    QString kept;
    for (const QChar c : s)
        if (c.isDigit() || c == u'.')
            kept.append(c);
    static const QRegularExpression number(u"\\d+(\\.\\d+)?|\\.\\d+"_s);
    const auto m = number.match(kept);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = m.captured(0).toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}
} // namespace

std::optional<double> durationMinutes(const QString& duration) {
    const QString d = duration.toLower();
    if (d.trimmed().isEmpty())
        return std::nullopt;
    static const QRegularExpression hm(u"(\\d+(?:\\.\\d+)?)\\s*h(?:\\s*(\\d+(?:\\.\\d+)?)\\s*m)?"_s);
    static const QRegularExpression m(u"(\\d+(?:\\.\\d+)?)\\s*m"_s);
    // Hours have to be tried first: on "1h 45m" the minutes pattern alone would find 45, while
    // this gives 1 * 60 + 45 = 105. "45m episodes" falls to the minutes pattern and a bare "90" to
    // decimalOf.
    if (const auto match = hm.match(d); match.hasMatch())
        return match.captured(1).toDouble() * 60 +
               (match.captured(2).isEmpty() ? 0 : match.captured(2).toDouble());
    if (const auto match = m.match(d); match.hasMatch())
        return match.captured(1).toDouble();
    return decimalOf(d);
}

std::optional<double> sortNumber(const VodItem& item, SortMode mode) {
    switch (mode) {
    case SortMode::YearAsc:
    case SortMode::YearDesc: {
        const QString y = firstYear(item.year);
        return y.isEmpty() ? std::nullopt : std::optional<double>(y.toDouble());
    }
    case SortMode::RatingAsc:
    case SortMode::RatingDesc:
        return decimalOf(item.rating);
    case SortMode::DurationAsc:
    case SortMode::DurationDesc:
        return durationMinutes(item.duration);
    case SortMode::TitleAsc:
    case SortMode::TitleDesc:
        break;
    }
    return std::nullopt;
}

void sortItems(QList<VodItem>& items, SortMode mode) {
    const auto titleLess = [](const VodItem& a, const VodItem& b) {
        if (a.titleKey && b.titleKey)
            return a.titleKey->compare(*b.titleKey) < 0;
        return a.title < b.title;
    };
    if (mode == SortMode::TitleAsc) {
        std::stable_sort(items.begin(), items.end(), titleLess);
        return;
    }
    if (mode == SortMode::TitleDesc) {
        // The arguments are swapped instead of reversing an ascending result, so equal titles keep
        // their incoming order.
        std::stable_sort(items.begin(), items.end(),
                         [&](const VodItem& a, const VodItem& b) { return titleLess(b, a); });
        return;
    }
    const bool desc =
        mode == SortMode::YearDesc || mode == SortMode::RatingDesc || mode == SortMode::DurationDesc;
    // Each text is parsed once here and not on every comparison; the index leads back to the item
    // for the title test.
    QList<std::pair<std::optional<double>, qsizetype>> keyed;
    keyed.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        keyed.append({sortNumber(items[i], mode), i});
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        // This test stands before the direction is looked at, so items without a number come last
        // both ways. Ties, and pairs without numbers, go by title A to Z even in a descending
        // mode.
        if (a.first.has_value() != b.first.has_value())
            return a.first.has_value();
        if (a.first && *a.first != *b.first)
            return desc ? *a.first > *b.first : *a.first < *b.first;
        return titleLess(items[a.second], items[b.second]);
    });
    // Items are moved only after sorting, because the comparator still reads their titles. Each
    // index occurs once, so no item is moved twice.
    QList<VodItem> out;
    out.reserve(items.size());
    for (const auto& k : keyed)
        out << std::move(items[k.second]);
    items = std::move(out);
}

QList<Season> buildSeasons(const QJsonValue& episodes) {
    QList<Season> seasons;
    const QJsonObject byKey = episodes.toObject();
    for (auto it = byKey.begin(); it != byKey.end(); ++it) {
        Season s;
        bool ok = false;
        const int n = it.key().trimmed().toInt(&ok);
        // A key that is not a number becomes season 0 and keeps its text as the label, so
        // "Specials" sorts ahead of season 1 under its own name.
        s.season = ok ? n : 0;
        s.label = s.season > 0 ? u"Season %1"_s.arg(s.season) : it.key();
        const QJsonArray raw = it.value().toArray();
        for (qsizetype k = 0; k < raw.size(); ++k) {
            const QJsonObject e = raw[k].toObject();
            Episode ep;
            const QString numText = text(e, "episode_num");
            const int num = numText.trimmed().toInt();
            // A missing, unreadable or non-positive number is replaced by the place in the array:
            // the third entry becomes episode 3.
            ep.episodeNum = num > 0 ? num : static_cast<int>(k) + 1;
            ep.season = s.season;
            ep.id = text(e, "id");
            ep.title = text(e, "title").trimmed();
            if (ep.title.isEmpty())
                ep.title = u"Episode %1"_s.arg(ep.episodeNum);
            const QString ext = text(e, "container_extension").toLower();
            ep.extension = ext.isEmpty() ? u"mp4"_s : ext;
            const QJsonObject info = e.value("info"_L1).toObject();
            ep.duration = text(info, "duration");
            ep.plot = text(info, "plot");
            ep.image = text(info, "movie_image");
            ep.directSource = text(e, "direct_source");
            s.episodes << ep;
        }
        std::stable_sort(s.episodes.begin(), s.episodes.end(),
                         [](const Episode& a, const Episode& b) { return a.episodeNum < b.episodeNum; });
        if (!s.episodes.isEmpty())
            seasons << s;
    }
    // A QJsonObject iterates its keys in text order, where "10" comes before "2"; sorting by
    // number puts the seasons right.
    std::stable_sort(seasons.begin(), seasons.end(),
                     [](const Season& a, const Season& b) { return a.season < b.season; });
    return seasons;
}

} // namespace kelora::vod
