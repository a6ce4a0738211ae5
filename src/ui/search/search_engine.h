#pragma once

#include "search_results.h"

#include <QCoroTask>
#include <QJsonArray>
#include <array>
#include <optional>

// One provider's part of a search: its channels and programmes from the loader's memory, its
// movies and series from the catalogue, all off the UI thread and at the same time.
namespace kelora::search {

struct ProviderInput {
    QString playlistId;
    QString playlistName;
    QJsonArray streams;  // live channels
    QJsonArray programs; // programme guide
};

struct ProviderOutcome {
    // False when the movies or series could not be read.
    bool ok = true;
    // A group per enabled section with at least one match.
    std::array<std::optional<ResultGroup>, sectionCount> groups;
};

using SectionFilters = std::array<bool, sectionCount>;

// `needle` is the folded query (catalog::searchNeedle), never empty.
QCoro::Task<ProviderOutcome> searchProvider(ProviderInput input, QByteArray needle, SectionFilters enabled);

// Folds the provider's live lists ahead of the first search, in the background.
void prepareProvider(ProviderInput input);

} // namespace kelora::search
