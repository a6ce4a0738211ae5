// The screenshot tour's steps for the search page.
#include "screenshot_tour.h"

#include <QQuickItem>

using namespace Qt::StringLiterals;

namespace kelora {

// Walks the search page through shots 50 to 54, waiting before each shot for the items it should
// show. The steps build on one another: one typed query feeds the results, then the opened
// sections, then one opened group, and last a search with the movies filter clicked. The first
// wait or shot that fails ends the walk with false.
QCoro::Task<bool> ScreenshotTour::searchSteps() {
    showPage(u"search"_s);
    if (!co_await untilShowing("searchField") || !co_await shoot("50-search-start"))
        co_return false;

    // "wild" is in the demo's channel, guide, movie and series names alike.
    type("searchField", u"wild"_s);
    press(Qt::Key_Return);
    if (!co_await untilShowing("searchSection:series") || !co_await shoot("51-search-results"))
        co_return false;

    for (const char* section : {"channels", "programs", "movies", "series"})
        if (!click(u"searchSection:"_s + QLatin1String(section)))
            co_return false;
    if (!co_await until(
            [this] { return item("searchSection:series") && item("searchGroup:series:Kelora Demo TV"); },
            "the open sections") ||
        !co_await shoot("52-search-sections-open"))
        co_return false;

    click("searchGroup:channels:Kelora Demo TV");
    press(Qt::Key_Down);
    if (!co_await until([this] { return text("searchMessage").isEmpty() && item("searchSection:programs"); },
                        "the open group") ||
        !co_await shoot("53-search-group-open"))
        co_return false;

    // The filter is clicked before the button, so that the new search already runs with it.
    click("searchFilter:movies");
    click("searchButton");
    co_return co_await untilShowing("searchEmpty:movies") && co_await shoot("54-search-movies-off");
}

} // namespace kelora
