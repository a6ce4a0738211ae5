// The screenshot tour's steps for the settings page.
#include "screenshot_tour.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QQuickItem>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace kelora {

QCoro::Task<bool> ScreenshotTour::settingsSteps() {
    // Keyboard focus scrolls the page so that a control further down is on screen to click.
    const auto reveal = [this](const QString& objectName) {
        if (QQuickItem* target = item(objectName))
            target->forceActiveFocus(Qt::TabFocusReason);
    };

    if (!co_await chooseNav(u"nav:settings"_s) || !co_await untilShowing(u"page:settings"_s) ||
        !co_await until(
            [this] {
                return text(u"storageUsage"_s).contains(u"used of"_s) ||
                       text(u"storageUsage"_s).contains(u"cannot"_s);
            },
            u"the storage figures"_s) ||
        !co_await shoot(u"55-settings"_s))
        co_return false;

    // A proxy that is not there: Test says so, and nothing is saved.
    reveal(u"testProxy"_s);
    co_await QCoro::sleepFor(300ms);
    if (!type(u"proxyUrl"_s, u"http://127.0.0.1:9"_s) || !type(u"proxyUsername"_s, u"viewer"_s) ||
        !type(u"proxyPassword"_s, u"correct horse"_s))
        co_return false;
    click(u"testProxy"_s);
    if (!co_await until([this] { return !text(u"proxyMessage"_s).isEmpty(); },
                        u"the proxy test's answer"_s) ||
        !co_await shoot(u"56-settings-proxy-test"_s))
        co_return false;

    reveal(u"measureStorage"_s);
    co_await QCoro::sleepFor(300ms);
    co_return co_await shoot(u"57-settings-playback-storage"_s);
}

} // namespace kelora
