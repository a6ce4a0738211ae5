#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace kelora {

namespace ShellPages {
Q_NAMESPACE
QML_NAMED_ELEMENT(Page)

// The pages of the signed-in window.
enum class Page { Guide, Search, Movies, Series, Settings, Playlists, Devices, Downloads };
Q_ENUM_NS(Page)

// The text the stored shell state and the pages' object names use ("epg", "search", ...).
QString pageId(Page page);
// The page of a stored text; "about" (once stored while About showed over the guide) is the guide.
std::optional<Page> pageFromId(const QString& id);
// The page drawn as the live TV screen, with the accordion in the sidebar.
inline bool isLive(Page page) {
    return page == Page::Guide;
}

} // namespace ShellPages

using ShellPages::Page;
using ShellPages::pageFromId;
using ShellPages::pageId;

} // namespace kelora
