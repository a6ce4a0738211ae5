/*
 * Translates between pages and their stored ids through one table that both directions scan, so an
 * id written by pageId() reads back as the same page.
 */
#include "page.h"

#include <array>
#include <utility>

namespace kelora::ShellPages {

namespace {
// The size is fixed at 8, so a further page needs a higher count and its own row; without a row
// pageId() would store it as "epg".
constexpr std::array<std::pair<Page, const char*>, 8> ids{{{Page::Guide, "epg"},
                                                           {Page::Search, "search"},
                                                           {Page::Movies, "movies"},
                                                           {Page::Series, "series"},
                                                           {Page::Settings, "settings"},
                                                           {Page::Playlists, "playlists"},
                                                           {Page::Devices, "devices"},
                                                           {Page::Downloads, "downloads"}}};
} // namespace

QString pageId(Page page) {
    for (const auto& [p, id] : ids)
        if (p == page)
            return QString::fromLatin1(id);
    return QStringLiteral("epg");
}

std::optional<Page> pageFromId(const QString& id) {
    for (const auto& [p, text] : ids)
        if (id == QLatin1String(text))
            return p;
    if (id == QLatin1String("about"))
        return Page::Guide;
    // Unknown or empty text gives no page and leaves the fallback to the caller.
    return std::nullopt;
}

} // namespace kelora::ShellPages
