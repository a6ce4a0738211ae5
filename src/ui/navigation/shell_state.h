#pragma once

#include "page.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kelora {

using Qt::Literals::StringLiterals::operator""_s;

// The selection of the Movies or of the Series page.
struct SectionState {
    std::optional<QString> selectedPlaylistId;
    std::optional<QString> selectedCategoryId;

    // Each field is kept if it is text or null, else null; anything but an object gives both null.
    static SectionState fromJson(const QJsonValue& value);
    QJsonObject toJson() const;
    bool operator==(const SectionState&) const = default;
};

// The navigation state a signed-in user finds again after a restart, as kept in Settings::shellState.
struct ShellState {
    Page currentPage = Page::Guide; // stored as its pageId()
    std::optional<QString> selectedPlaylistId;
    std::optional<QString> selectedCategoryId;
    QStringList expandedPlaylistIds;
    double accordionScrollTop = 0;
    SectionState moviesSectionState;
    SectionState seriesSectionState;

    bool operator==(const ShellState&) const = default;

    // The stored record as a state, field by field defaults for mistyped fields (an empty record
    // stands for a missing or unreadable entry).
    static ShellState load(const QJsonObject& stored);

    // What a provider of the current list offers to the restore: its id and, once loaded, the
    // ids of its live categories.
    struct Provider {
        QString id;
        std::optional<QStringList> categoryIds;
    };
    // The stored state checked against the current providers: a known page, a current provider
    // (else the first), a loaded category (else the first; kept while categories are loading),
    // only current providers expanded, and the list scrolled to the top.
    static ShellState restore(const ShellState& stored, const QList<Provider>& providers);

    // The whole record merged over the stored one (fields of the stored record that this version
    // does not know are kept), to store.
    QJsonObject mergedOver(const QJsonObject& stored) const;
};

} // namespace kelora
