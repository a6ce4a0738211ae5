/*
 * Turns found channels, guide programmes and catalogue entries into rows that can be shown and
 * opened, without copying them. Each source shares ownership of its name lists and reads an entry
 * by position when asked, so a position has meaning only in the list it was found in. The provider
 * id is not kept here: the caller passes it in when an identity or an open request is built. The
 * classes stay local and are reached through the three factory functions, while a small table
 * supplies the sections' fixed texts.
 */
#include "search_results.h"

#include "platform/clock_text.h"

#include "catalog/records.h"
#include "platform/provider_text.h"

#include <QDateTime>
#include <QJsonObject>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace kelora::search {

namespace {

// The name must be a Latin-1 literal. A missing field reaches catalog::textOf as an undefined
// value.
QString field(const QJsonObject& o, const char* name) {
    return catalog::textOf(o.value(QLatin1String(name)));
}

// The text of `stream_id`, else `series_id`, else `name`.
QString keyOf(const QJsonObject& stream) {
    // The first field that is present and not null wins, so the order is part of the identity:
    // with stream_id null and series_id 7, the key is the text of 7 and the name is not looked at.
    for (const char* name : {"stream_id", "series_id", "name"}) {
        const QJsonValue v = stream.value(QLatin1String(name));
        if (!v.isUndefined() && !v.isNull())
            return catalog::textOf(v);
    }
    return {};
}

// The category's name where it is known, else its id.
QString categoryText(const CategoryNames& names, const QString& id) {
    // The map may be null, which is the factories' default, and a category with an empty name
    // counts as unknown. With "12" mapped to "News" the result is "News"; with "12" mapped to an
    // empty name it is "12".
    if (names)
        if (const auto it = names->constFind(id); it != names->constEnd() && !it->isEmpty())
            return *it;
    return id;
}

// Reads the stream objects as they were received. The channel list must not be null; the category
// names may be.
class ChannelSource final : public ResultSource {
public:
    ChannelSource(std::shared_ptr<const ChannelNames> channels, CategoryNames categories)
        : m_channels(std::move(channels)), m_categories(std::move(categories)) {}
    QString title(quint32 i) const override { return field(at(i), "name"); }
    QString meta(quint32 i) const override { return categoryText(m_categories, field(at(i), "category_id")); }
    QString picture(quint32 i) const override {
        return providerAddress(at(i).value(QLatin1String("stream_icon")));
    }
    QString itemId(const QString& playlistId, quint32 i) const override {
        // Passing both values to one arg call fills the markers in a single pass, so a "%1" inside
        // an id or key stays as it is.
        return u"channel-%1-%2"_s.arg(playlistId, keyOf(at(i)));
    }
    QVariantMap openRequest(const QString& playlistId, quint32 i) const override {
        const QJsonObject stream = at(i);
        // streamId comes from keyOf, as does the end of itemId, so both point to the same stream.
        return {{u"kind"_s, u"channel"_s},
                {u"playlistId"_s, playlistId},
                {u"streamId"_s, keyOf(stream)},
                {u"categoryId"_s, field(stream, "category_id")},
                {u"name"_s, field(stream, "name")}};
    }

private:
    QJsonObject at(quint32 i) const { return m_channels->streams.at(i).toObject(); }
    std::shared_ptr<const ChannelNames> m_channels;
    CategoryNames m_categories;
};

// The guide list is required, but the channel list may be null: it serves only to find the channel
// a programme opens on.
class ProgramSource final : public ResultSource {
public:
    ProgramSource(std::shared_ptr<const GuideNames> guide, std::shared_ptr<const ChannelNames> channels)
        : m_guide(std::move(guide)), m_channels(std::move(channels)) {
        // Worked out once and kept for the life of the source, from the same locale that clock
        // uses.
        m_format = clockFormat(m_locale);
    }
    QString title(quint32 i) const override { return field(at(i), "title"); }
    QString meta(quint32 i) const override {
        // Only times are shown, without dates, so with a 24-hour format a programme running past
        // midnight reads like 23:30 – 00:15.
        const QJsonObject p = at(i);
        return clock(p.value(QLatin1String("start"))) + u" \u2013 "_s + clock(p.value(QLatin1String("stop")));
    }
    QString itemId(const QString& playlistId, quint32 i) const override {
        const QJsonObject p = at(i);
        // One channel has many programmes, so the times belong to the identity, as in
        // "program-p1-c7-1000-4600".
        return u"program-%1-%2-%3-%4"_s.arg(playlistId, field(p, "channel_id"), field(p, "start"),
                                            field(p, "stop"));
    }
    QVariantMap openRequest(const QString& playlistId, quint32 i) const override {
        const QJsonObject p = at(i);
        // Start and stop go in as variants of the raw JSON values, so numbers stay numbers, unlike
        // their text form in itemId.
        QVariantMap request{{u"kind"_s, u"programme"_s},
                            {u"playlistId"_s, playlistId},
                            {u"epgChannelId"_s, field(p, "channel_id")},
                            {u"start"_s, p.value(QLatin1String("start")).toVariant()},
                            {u"stop"_s, p.value(QLatin1String("stop")).toVariant()},
                            {u"title"_s, field(p, "title")}};
        // Without a channel list, or when no channel has this guide id, the request lacks
        // streamId, categoryId and name, and its receiver has to cope with that.
        if (!m_channels)
            return request;
        const auto channel = m_channels->byGuideId.constFind(field(p, "channel_id"));
        if (channel != m_channels->byGuideId.constEnd()) {
            // byGuideId holds positions in streams, so the two must come from the same
            // ChannelNames.
            const QJsonObject stream = m_channels->streams.at(*channel).toObject();
            request.insert(u"streamId"_s, keyOf(stream));
            request.insert(u"categoryId"_s, field(stream, "category_id"));
            request.insert(u"name"_s, field(stream, "name"));
        }
        return request;
    }

private:
    QJsonObject at(quint32 i) const { return m_guide->programs.at(i).toObject(); }
    QString clock(const QJsonValue& seconds) const {
        // The value is seconds since the epoch, shown in the computer's time zone. A double holds
        // whole seconds exactly far beyond any real date.
        const QDateTime t = QDateTime::fromSecsSinceEpoch(qint64(seconds.toDouble())).toLocalTime();
        return m_locale.toString(t.time(), m_format);
    }
    std::shared_ptr<const GuideNames> m_guide;
    std::shared_ptr<const ChannelNames> m_channels;
    QLocale m_locale;
    QString m_format;
};

// Holds no pictures, so picture stays empty and the results model falls back to posters added
// later under the same itemId.
class CatalogSource final : public ResultSource {
public:
    CatalogSource(Section section, std::shared_ptr<const catalog::SearchNames> names,
                  CategoryNames categories)
        : m_movie(section == Section::Movies), m_names(std::move(names)),
          m_categories(std::move(categories)) {}
    QString title(quint32 i) const override { return m_names->name(i); }
    QString meta(quint32 i) const override {
        return categoryText(m_categories, catalog::textOf(m_names->categoryId(i)));
    }
    QString key(quint32 i) const override { return m_names->key(i); }
    QString itemId(const QString& playlistId, quint32 i) const override {
        // The prefix keeps a movie and a series with equal keys apart: key 42 of p1 gives
        // "movie-p1-42" or "series-p1-42". A section other than Movies is treated as Series.
        return (m_movie ? u"movie-%1-%2"_s : u"series-%1-%2"_s).arg(playlistId, m_names->key(i));
    }
    QVariantMap openRequest(const QString& playlistId, quint32 i) const override {
        return {{u"kind"_s, m_movie ? u"movie"_s : u"series"_s},
                {u"playlistId"_s, playlistId},
                {u"streamId"_s, m_names->key(i)},
                {u"categoryId"_s, catalog::textOf(m_names->categoryId(i))},
                {u"name"_s, m_names->name(i)}};
    }

private:
    bool m_movie;
    std::shared_ptr<const catalog::SearchNames> m_names;
    CategoryNames m_categories;
};

} // namespace

namespace {
// Plain pointers to literals let the table be constexpr; a QString is made only when a text is
// asked for.
struct SectionText {
    const char16_t* type;
    const char16_t* label;
    const char16_t* icon;
};
// In the order of Section.
constexpr SectionText sectionTexts[sectionCount]{{u"channels", u"TV Channels", u"tv"},
                                                 {u"programs", u"Programs (EPG)", u"list"},
                                                 {u"movies", u"Movies", u"film"},
                                                 {u"series", u"Series", u"monitor"}};
// Uses the enum value as the index, so Section::Movies, which is 2, reads the third row. A new
// section needs its row at the matching place and a larger sectionCount.
const SectionText& texts(Section s) {
    return sectionTexts[static_cast<int>(s)];
}
} // namespace

QString sectionType(Section s) {
    return QString::fromUtf16(texts(s).type);
}

QString sectionLabel(Section s) {
    return QString::fromUtf16(texts(s).label);
}

QString sectionIcon(Section s) {
    return QString::fromUtf16(texts(s).icon);
}

std::shared_ptr<const ResultSource> channelSource(std::shared_ptr<const ChannelNames> channels,
                                                  CategoryNames categories) {
    return std::make_shared<ChannelSource>(std::move(channels), std::move(categories));
}

std::shared_ptr<const ResultSource> programSource(std::shared_ptr<const GuideNames> guide,
                                                  std::shared_ptr<const ChannelNames> channels) {
    return std::make_shared<ProgramSource>(std::move(guide), std::move(channels));
}

std::shared_ptr<const ResultSource>
catalogSource(Section section, std::shared_ptr<const catalog::SearchNames> names, CategoryNames categories) {
    return std::make_shared<CatalogSource>(section, std::move(names), std::move(categories));
}

} // namespace kelora::search
