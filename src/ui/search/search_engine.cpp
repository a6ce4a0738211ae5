#include "search_engine.h"

#include "platform/async.h"

namespace kelora::search {

namespace {

struct LiveOutcome {
    std::optional<ResultGroup> channels;
    std::optional<ResultGroup> programs;
};

std::optional<ResultGroup> group(const ProviderInput& input, std::shared_ptr<const ResultSource> source,
                                 std::vector<quint32> items) {
    if (items.empty())
        return std::nullopt;
    return ResultGroup{input.playlistId, input.playlistName, std::move(source), std::move(items)};
}

LiveOutcome searchLive(const ProviderInput& input, const QByteArray& needle, bool channels, bool programs) {
    LiveOutcome out;
    const auto names = channelNames(input.playlistId, input.streams);
    if (channels)
        out.channels = group(input, channelSource(names), names->names.find(needle));
    if (programs) {
        const auto guide = guideNames(input.playlistId, input.programs);
        out.programs = group(input, programSource(guide, names), guide->find(needle));
    }
    return out;
}

QCoro::Task<Result<catalog::NameMatches>> noNames() {
    co_return Result<catalog::NameMatches>::ok({});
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
    LiveOutcome live;
    if (channels || programs)
        live = co_await runOn(Pool::Compute, [input, needle, channels, programs] {
            return searchLive(input, needle, channels, programs);
        });
    const auto movieMatches = co_await std::move(movies);
    const auto seriesMatches = co_await std::move(series);

    ProviderOutcome out;
    out.ok = movieMatches.isOk() && seriesMatches.isOk();
    if (!out.ok)
        co_return out;
    out.groups[int(Section::Channels)] = std::move(live.channels);
    out.groups[int(Section::Programs)] = std::move(live.programs);
    for (const auto& [section, matches] : {std::pair{Section::Movies, &movieMatches.value()},
                                           std::pair{Section::Series, &seriesMatches.value()}})
        if (matches->names)
            out.groups[int(section)] =
                group(input, catalogSource(section, matches->names), std::move(matches->items));
    co_return out;
}

void prepareProvider(ProviderInput input) {
    (void)startOn(Pool::Compute, [input] {
        const auto names = channelNames(input.playlistId, input.streams);
        (void)guideNames(input.playlistId, input.programs);
        Q_UNUSED(names);
    });
}

} // namespace kelora::search
