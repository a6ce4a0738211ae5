// The screenshot tour's steps for the live TV screen: the guide with the preview playing, the
// channel menu, and the broadcast overlay with its recent channels.
#include "screenshot_tour.h"

#include <QQuickItem>
#include <QVariant>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace kelora {

QCoro::Task<bool> ScreenshotTour::liveSteps() {
    if (!co_await untilShowing(u"guideGrid"_s))
        co_return false;
    QQuickItem* screen = item(u"page:epg"_s);
    QObject* model = screen ? screen->property("model").value<QObject*>() : nullptr;
    if (!model) {
        std::fprintf(stderr, "screenshot tour: no live screen model\n");
        co_return false;
    }
    if (!co_await until(
            [model] {
                return model->property("channelCount").toInt() > 0 && model->property("guideReady").toBool();
            },
            u"the guide rows"_s))
        co_return false;

    // The first row's object name carries its channel id.
    const auto firstRow = [this]() -> QString {
        QQuickItem* list = item(u"guideRows"_s);
        QQuickItem* row = nullptr;
        if (list)
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, 0));
        return row ? row->objectName() : QString();
    };
    if (!co_await until([&] { return !firstRow().isEmpty(); }, u"the first row"_s) || !click(firstRow()))
        co_return false;
    if (!co_await until(
            [this] {
                QQuickItem* player = item(u"previewPlayer"_s);
                QObject* playerModel = player ? player->property("model").value<QObject*>() : nullptr;
                return playerModel && !playerModel->property("loading").toBool();
            },
            u"the preview"_s) ||
        !co_await shoot(u"20-live-guide"_s))
        co_return false;

    click(u"channelNumber"_s);
    if (!co_await untilShowing(u"actionMenu"_s) || !co_await shoot(u"21-channel-menu"_s))
        co_return false;
    press(Qt::Key_Escape);
    if (!co_await until([this] { return !item(u"actionMenu"_s); }, u"the closed channel menu"_s))
        co_return false;

    // The previewing channel chosen again goes full screen.
    if (!click(firstRow()) || !co_await untilShowing(u"overlayHistory"_s))
        co_return false;
    click(u"overlayHistory"_s);
    if (!co_await untilShowing(u"recentChannels"_s) || !co_await shoot(u"22-broadcast-history"_s))
        co_return false;
    press(Qt::Key_Escape);
    co_return co_await until([this] { return !item(u"broadcastOverlay"_s); }, u"the guide again"_s);
}

} // namespace kelora
