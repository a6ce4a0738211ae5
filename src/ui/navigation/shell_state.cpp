/*
 * Reads the navigation state from JSON in two steps and writes it back. load() checks only the
 * types of the fields; restore() then checks the live selection and the expanded ids against the
 * current providers. mergedOver() lays the state over the record stored before. A missing id is an
 * empty optional in memory and null in the record.
 */
#include "shell_state.h"

#include <QJsonArray>
#include <QSet>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
std::optional<QString> textOrNull(const QJsonValue& v) {
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}
QJsonValue toJson(const std::optional<QString>& v) {
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}
} // namespace

SectionState SectionState::fromJson(const QJsonValue& value) {
    const QJsonObject o = value.toObject();
    return {textOrNull(o.value("selectedPlaylistId")), textOrNull(o.value("selectedCategoryId"))};
}

QJsonObject SectionState::toJson() const {
    // The kelora:: prefix is needed: inside this member the name toJson finds the member itself
    // and hides the free function.
    return {{"selectedPlaylistId", kelora::toJson(selectedPlaylistId)},
            {"selectedCategoryId", kelora::toJson(selectedCategoryId)}};
}

ShellState ShellState::load(const QJsonObject& o) {
    ShellState s;
    // A value that is not text becomes an empty string, which matches no id and so ends as Guide.
    s.currentPage = pageFromId(o.value("currentPage").toString()).value_or(Page::Guide);
    s.selectedPlaylistId = textOrNull(o.value("selectedPlaylistId"));
    s.selectedCategoryId = textOrNull(o.value("selectedCategoryId"));
    for (const QJsonValue& id : o.value("expandedPlaylistIds").toArray())
        if (id.isString())
            s.expandedPlaylistIds << id.toString();
    if (o.value("accordionScrollTop").isDouble())
        s.accordionScrollTop = o.value("accordionScrollTop").toDouble();
    s.moviesSectionState = SectionState::fromJson(o.value("moviesSectionState"));
    s.seriesSectionState = SectionState::fromJson(o.value("seriesSectionState"));
    return s;
}

ShellState ShellState::restore(const ShellState& stored, const QList<Provider>& providers) {
    ShellState s;
    s.currentPage = stored.currentPage;

    // Points into providers, so it holds only while that list is unchanged. It stays null only
    // when the list is empty, and then both selections stay empty too.
    const Provider* selected = nullptr;
    for (const Provider& p : providers)
        if (stored.selectedPlaylistId && p.id == *stored.selectedPlaylistId)
            selected = &p;
    if (!selected && !providers.isEmpty())
        selected = &providers.first();

    if (selected) {
        s.selectedPlaylistId = selected->id;
        // An empty optional means not loaded, an empty list means loaded without categories. With
        // "b" stored and "a", "c" loaded, the result is "a"; with an empty list nothing is
        // selected.
        if (!selected->categoryIds)
            s.selectedCategoryId = stored.selectedCategoryId; // still loading: keep it
        else if (stored.selectedCategoryId && selected->categoryIds->contains(*stored.selectedCategoryId))
            s.selectedCategoryId = stored.selectedCategoryId;
        else if (!selected->categoryIds->isEmpty())
            s.selectedCategoryId = selected->categoryIds->first();
    }

    // The outer loop runs over the stored ids, so their order is kept rather than that of the
    // providers.
    for (const QString& id : stored.expandedPlaylistIds)
        for (const Provider& p : providers)
            if (p.id == id) {
                s.expandedPlaylistIds << id;
                break;
            }
    s.accordionScrollTop = 0; // the list always starts at the top after a restart
    s.moviesSectionState = stored.moviesSectionState;
    s.seriesSectionState = stored.seriesSectionState;
    return s;
}

QJsonObject ShellState::mergedOver(const QJsonObject& stored) const {
    QJsonObject o = stored;
    o.insert("currentPage", pageId(currentPage));
    o.insert("selectedPlaylistId", toJson(selectedPlaylistId));
    o.insert("selectedCategoryId", toJson(selectedCategoryId));
    o.insert("expandedPlaylistIds", QJsonArray::fromStringList(expandedPlaylistIds));
    o.insert("accordionScrollTop", accordionScrollTop);
    const auto mergeSection = [&o](const char* field, const SectionState& section) {
        // Starts from the section already in the record, so that its unknown keys survive as well;
        // a section that is not an object starts empty.
        QJsonObject merged = o.value(QLatin1String(field)).toObject();
        const QJsonObject fields = section.toJson();
        for (auto it = fields.begin(); it != fields.end(); ++it)
            merged.insert(it.key(), it.value());
        o.insert(QLatin1String(field), merged);
    };
    mergeSection("moviesSectionState", moviesSectionState);
    mergeSection("seriesSectionState", seriesSectionState);
    return o;
}

} // namespace kelora
