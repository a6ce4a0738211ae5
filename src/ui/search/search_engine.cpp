/*
 * Searches one provider and gathers the matches into a group per section. searchProvider() starts
 * the movie, series and category reads together, scans channels and programmes on the compute pool
 * once the live category names are there, then awaits the rest and builds the outcome.
 * prepareProvider() fills the same caches the live scan uses, so a later search over unchanged
 * lists skips the folding.
 */
#include "search_engine.h"

#include "catalog/provider_data.h"
#include "catalog/records.h"
#include "platform/async.h"
#include "platform/provider_text.h"

#include <tuple>

namespace kelora::search {

namespace {

struct LiveOutcome {
    std::optional<ResultGroup> channels;
    std::optional<ResultGroup> programs;
};

// No matches means no group at all, which keeps empty sections out of the outcome.
std::optional<ResultGroup> group(const ProviderInput& input, std::shared_ptr<const ResultSource> source,
                                 std::vector<quint32> items) {
    if (items.empty())
        return std::nullopt;
    return ResultGroup{input.playlistId, input.playlistName, std::move(source), std::move(items)};
}

LiveOutcome searchLive(const ProviderInput& input, const QByteArray& needle, bool channels, bool programs,
                       CategoryNames categories) {
    LiveOutcome out;
    // Needed even when only programmes are searched, because the programme source takes the
    // channel names too.
    const auto names = channelNames(input.playlistId, input.streams);
    if (channels)
        out.channels = group(input, channelSource(names, std::move(categories)), names->names.find(needle));
    if (programs) {
        const auto guide = guideNames(input.playlistId, input.programs);
        out.programs = group(input, programSource(guide, names), guide->find(needle));
    }
    return out;
}

// Stands in for the read of a disabled section: it succeeds without matches, so it cannot make the
// provider fail.
QCoro::Task<Result<catalog::NameMatches>> noNames() {
    co_return Result<catalog::NameMatches>::ok({});
}

// The names of a provider's categories of one type, by id.
QCoro::Task<CategoryNames> categoryNames(QString playlistId, ContentType type) {
    const QJsonArray categories = co_await catalog::getCategories(playlistId, type);
    auto names = std::make_shared<QHash<QString, QString>>();
    for (const QJsonValue& v : categories) {
        const QJsonObject c = v.toObject();
        // A later category with the same id replaces the earlier name.
        names->insert(catalog::textOf(c.value(QLatin1String("category_id"))),
                      providerText(c.value(QLatin1String("category_name"))));
    }
    co_return names;
}

} // namespace

QCoro::Task<ProviderOutcome> searchProvider(ProviderInput input, QByteArray needle, SectionFilters enabled) {
    const bool channels = enabled[int(Section::Channels)];
    const bool programs = enabled[int(Section::Programs)];
    // Tasks start at once, so the catalogue reads and the live scan run side by side.
    auto movies = enabled[int(Section::Movies)]
                      ? catalog::searchNames(input.playlistId, ContentType::Vod, needle)
                      : noNames();
    auto series = enabled[int(Section::Series)]
                      ? catalog::searchNames(input.playlistId, ContentType::Series, needle)
                      : noNames();
    auto liveNames = categoryNames(input.playlistId, ContentType::Live);
    auto movieNames = categoryNames(input.playlistId, ContentType::Vod);
    auto seriesNames = categoryNames(input.playlistId, ContentType::Series);
    // Awaited first because the live scan takes these names; the other reads are already under
    // way.
    const CategoryNames liveCategories = co_await std::move(liveNames);
    LiveOutcome live;
    if (channels || programs)
        live = co_await runOn(Pool::Compute, [input, needle, channels, programs, liveCategories] {
            // The lambda works on its own copies, so the compute thread shares no locals with this
            // coroutine.
            return searchLive(input, needle, channels, programs, liveCategories);
        });
    const auto movieMatches = co_await std::move(movies);
    const auto seriesMatches = co_await std::move(series);
    const CategoryNames movieCategories = co_await std::move(movieNames);
    const CategoryNames seriesCategories = co_await std::move(seriesNames);

    ProviderOutcome out;
    // One failed read fails the whole provider: the outcome then goes back without groups, even if
    // the live scan found matches.
    out.ok = movieMatches.isOk() && seriesMatches.isOk();
    if (!out.ok)
        co_return out;
    out.groups[int(Section::Channels)] = std::move(live.channels);
    out.groups[int(Section::Programs)] = std::move(live.programs);
    // The tuples point into the two match results, which stay alive until the coroutine ends. A
    // section whose matches carry no names adds no group.
    for (const auto& [section, matches, categories] :
         {std::tuple{Section::Movies, &movieMatches.value(), movieCategories},
          std::tuple{Section::Series, &seriesMatches.value(), seriesCategories}})
        if (matches->names)
            out.groups[int(section)] =
                group(input, catalogSource(section, matches->names, categories), std::move(matches->items));
    co_return out;
}

void prepareProvider(ProviderInput input) {
    (void)startOn(Pool::Compute, [input] {
        // The returned forms are dropped here; what counts is that the caches now hold them. Lists
        // already prepared cost just a lookup.
        const auto names = channelNames(input.playlistId, input.streams);
        (void)guideNames(input.playlistId, input.programs);
        Q_UNUSED(names);
    });
}

} // namespace kelora::search
