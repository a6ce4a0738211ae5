// The screenshot tour's steps for the live TV screen: the guide with the preview playing, the
// channel menu, the broadcast overlay with its recent channels, the guide moved to tomorrow and to
// yesterday with its catch-up marks, a past programme playing again, and the keyboard's guide and
// full screen with a channel number being typed.
#include "loader/main_data_model.h"
#include "player/media_engine.h"
#include "screenshot_tour.h"
#include "ui/navigation/main_shell.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariant>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace kelora {

// Walks the live screen in a fixed order: preview, channel menu, reminders, full screen, then
// catch-up and keyboard. Each part closes what it opened and waits for it to be gone, so that the
// next one finds the plain guide.
QCoro::Task<bool> ScreenshotTour::liveSteps() {
    if (!co_await untilShowing(u"guideGrid"_s))
        co_return false;
    // Looked up after the grid shows, since item() finds only what is visible at that moment.
    QQuickItem* screen = item(u"page:epg"_s);
    // The sidebar closes: the guide gets the width (Back would open it when it is shut).
    auto* frameShell =
        screen ? qobject_cast<MainShell*>(screen->property("shell").value<QObject*>()) : nullptr;
    // Escape is sent only for an open or icon sidebar (state 1 or 2).
    if (frameShell && frameShell->sidebarState() > 0)
        press(Qt::Key_Escape);
    QObject* model = screen ? screen->property("model").value<QObject*>() : nullptr;
    if (!model) {
        std::fprintf(stderr, "screenshot tour: no live screen model\n");
        co_return false;
    }
    // Both conditions are needed: channels can be listed before their guide data is ready.
    if (!co_await until(
            [model] {
                return model->property("channelCount").toInt() > 0 && model->property("guideReady").toBool();
            },
            u"the guide rows"_s))
        co_return false;

    // The first row's object name carries its channel id.
    const auto firstRow = [this]() -> QString {
        // Asks for the row anew on each call, as a list view may not have created its first
        // delegate yet, or may have replaced it. The result is empty in that case. The name rather
        // than the item is returned because click() searches by name.
        QQuickItem* list = item(u"guideRows"_s);
        QQuickItem* row = nullptr;
        if (list)
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, 0));
        return row ? row->objectName() : QString();
    };
    // The first click on the row starts its preview; the second, further down, relies on that
    // channel being the one previewed.
    if (!co_await until([&] { return !firstRow().isEmpty(); }, u"the first row"_s) || !click(firstRow()))
        co_return false;
    // Any link from player to model to engine can still be missing, which counts as not playing
    // yet and is tried again. The state is read as a number through the property system, so the
    // enum value is cast to compare.
    if (!co_await until(
            [this] {
                QQuickItem* player = item(u"previewPlayer"_s);
                QObject* playerModel = player ? player->property("model").value<QObject*>() : nullptr;
                QObject* engine = playerModel ? playerModel->property("engine").value<QObject*>() : nullptr;
                return engine && engine->property("state").toInt() == int(MediaEngine::State::Playing);
            },
            u"the preview"_s) ||
        !co_await shoot(u"20-live-guide"_s))
        co_return false;

    click(u"channelNumber"_s);
    if (!co_await untilShowing(u"actionMenu"_s) || !co_await shoot(u"21-channel-menu"_s))
        co_return false;
    // The menu must be gone before the reminder steps, or it would still cover the guide they work
    // on.
    press(Qt::Key_Escape);
    if (!co_await until([this] { return !item(u"actionMenu"_s); }, u"the closed channel menu"_s) ||
        !co_await reminderSteps())
        co_return false;

    // The previewing channel chosen again goes full screen.
    if (!click(firstRow()) || !co_await untilShowing(u"overlayHistory"_s))
        co_return false;
    // The overlay appears before its stream is known. A resolution in the badge shows that the
    // stream has delivered something to report.
    if (!co_await until(
            [this] {
                QQuickItem* overlay = item(u"broadcastOverlay"_s);
                QObject* overlayModel = overlay ? overlay->property("model").value<QObject*>() : nullptr;
                return overlayModel && !overlayModel->property("resolutionBadge").toString().isEmpty();
            },
            u"the full-screen stream"_s))
        co_return false;
    click(u"overlayHistory"_s);
    if (!co_await untilShowing(u"recentChannels"_s) || !co_await shoot(u"22-broadcast-history"_s))
        co_return false;
    // One Escape is expected to take down the whole overlay, with the recent channels in it.
    press(Qt::Key_Escape);
    if (!co_await until([this] { return !item(u"broadcastOverlay"_s); }, u"the guide again"_s))
        co_return false;
    // The keyboard part runs only when catch-up succeeded, because that is when the earlier
    // playlist and category have been selected again.
    co_return co_await catchupSteps() && co_await keyboardSteps();
}

QCoro::Task<bool> ScreenshotTour::keyboardSteps() {
    QQuickItem* screen = item(u"page:epg"_s);
    QQuickItem* grid = item(u"guideGrid"_s);
    QObject* model = screen ? screen->property("model").value<QObject*>() : nullptr;
    // More than four channels are required so that the walk below has somewhere to go; with five
    // it moves down two rows. The wait also covers the reload after catch-up changed the
    // selection.
    if (!model || !grid ||
        !co_await until([model] { return model->property("channelCount").toInt() > 4; },
                        u"the guide's channels"_s))
        co_return false;
    // The keyboard walks to the middle of the list.
    QMetaObject::invokeMethod(grid, "focusRow");
    // Home puts the start at the first row wherever focus was before, so the number of steps down
    // fixes the end row. Integer division takes 40 channels to 20 steps.
    press(Qt::Key_Home);
    const int middle = model->property("channelCount").toInt() / 2;
    for (int i = 0; i < middle; ++i)
        press(Qt::Key_Down);
    // Focus must sit on a channel row itself, recognised by its name prefix, before the picture is
    // taken. until() has checked m_window just before this runs.
    if (!co_await until(
            [this] {
                QQuickItem* focused = m_window->activeFocusItem();
                return focused && focused->objectName().startsWith(u"channelRow:"_s);
            },
            u"the focused row"_s) ||
        !co_await shoot(u"26-guide-keyboard"_s))
        co_return false;

    // Full screen, and a channel number typed on the remote.
    press(Qt::Key_Return);
    // As with the mouse, the first Return previews the focused channel and the second takes it to
    // full screen.
    press(Qt::Key_Return);
    if (!co_await untilShowing(u"broadcastOverlay"_s))
        co_return false;
    // The digit is sent both as key and as text, as a real keyboard would do.
    press(Qt::Key_1, Qt::NoModifier, u"1"_s);
    press(Qt::Key_2, Qt::NoModifier, u"2"_s);
    if (!co_await untilShowing(u"typedNumber"_s) || !co_await shoot(u"27-full-screen-number"_s))
        co_return false;
    // The model empties typedNumber once the entry is over. Escape waits for that, so it meets the
    // overlay with no number pending.
    if (!co_await until([model] { return model->property("typedNumber").toString().isEmpty(); },
                        u"the typed number taken"_s))
        co_return false;
    press(Qt::Key_Escape);
    co_return co_await until([this] { return !item(u"broadcastOverlay"_s); },
                             u"the guide after full screen"_s);
}

namespace {
// A programme block with the catch-up mark, drawn inside the guide's rows; null without one.
QQuickItem* visibleCatchup(QQuickItem* list) {
    if (!list)
        return nullptr;
    // The area in which a block counts, in scene coordinates, without the leftmost 200 pixels of
    // the list. A list 1000 wide at x 0 gives x from 200 to 1000.
    const QRectF view = list->mapRectToScene(QRectF(200, 0, list->width() - 200, list->height()));
    // A std::function, because a lambda held in auto could not call itself by name here.
    std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* at) -> QQuickItem* {
        for (QQuickItem* child : at->childItems()) {
            if (!child->isVisible())
                continue;
            if (child->objectName().startsWith(u"programme:"_s) && child->property("catchup").toBool() &&
                child->width() > 120) {
                const QRectF r = child->mapRectToScene(QRectF(0, 0, child->width(), child->height()));
                // The centre must be in view because catchupSteps() clicks there, and a point 40
                // pixels in from the left edge must be too. With the area starting at x 200, a 300
                // wide block at x 180 passes (220 and 330), while one at x 150 fails (190).
                if (view.contains(r.center()) && view.contains(r.topLeft() + QPointF(40, 0)))
                    return child;
            }
            if (QQuickItem* found = find(child))
                return found;
        }
        return nullptr;
    };
    return find(list);
}
} // namespace

QCoro::Task<bool> ScreenshotTour::catchupSteps() {
    QQuickItem* screen = item(u"page:epg"_s);
    QObject* model = screen->property("model").value<QObject*>();
    // Catch-up lives on the panel: show its first category.
    auto* shell = qobject_cast<MainShell*>(screen->property("shell").value<QObject*>());
    // Kept so that the last step can put the selection back for keyboardSteps().
    const QString oldPlaylist = shell ? shell->selectedPlaylistId() : QString();
    const QString oldCategory = shell ? shell->selectedCategoryId() : QString();
    QString panel, category;
    // Takes the first Xtream playlist that has live categories. A playlist with no loaded data
    // gives an empty default entry and is passed over.
    if (shell && shell->dataModel())
        for (const ProviderMeta& p : shell->dataModel()->playlists()) {
            const auto data = shell->dataModel()->providerData().dataByPlaylist().value(p.id);
            if (p.type == ProviderType::Xtream && !data.categories.isEmpty()) {
                panel = p.id;
                // Going through QVariant accepts an id given as a JSON number or as a string: 7
                // and "7" both become "7". QJsonValue::toString() would return an empty string for
                // the number.
                category = data.categories.first().toObject().value(u"category_id"_s).toVariant().toString();
                break;
            }
        }
    if (panel.isEmpty()) {
        std::fprintf(stderr, "screenshot tour: no panel with live categories\n");
        co_return false;
    }
    shell->selectCategory(panel, category);
    // The playlist id is compared as well, since the previous playlist's rows and guide could
    // satisfy the other two conditions before the switch takes effect.
    if (!co_await until(
            [model, panel] {
                return model->property("playlistId").toString() == panel &&
                       model->property("channelCount").toInt() > 0 && model->property("guideReady").toBool();
            },
            u"the panel's guide"_s))
        co_return false;
    // A channel of the panel previews in the strip.
    QQuickItem* list = item(u"guideRows"_s);
    QQuickItem* first = nullptr;
    // The lambda fills in first, and short-circuiting ensures that it is set before its name is
    // read for the click.
    if (!co_await until(
            [&] {
                QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, first),
                                          Q_ARG(int, 0));
                return first != nullptr;
            },
            u"the panel's first row"_s) ||
        !click(first->objectName()) ||
        !co_await until(
            [this] {
                QQuickItem* player = item(u"previewPlayer"_s);
                QObject* playerModel = player ? player->property("model").value<QObject*>() : nullptr;
                QObject* engine = playerModel ? playerModel->property("engine").value<QObject*>() : nullptr;
                return engine && engine->property("state").toInt() == int(MediaEngine::State::Playing);
            },
            u"the panel's preview"_s))
        co_return false;
    // Builds a condition for until(), with copies of the model pointer and offset so that it
    // outlives this call. The offset can change before that day's programmes arrive, so readiness
    // is tested too.
    const auto dayShown = [model](int offset) {
        return [model, offset] {
            return model->property("dayOffset").toInt() == offset && model->property("guideReady").toBool();
        };
    };
    if (!click(u"nextDay"_s) || !co_await until(dayShown(1), u"tomorrow's guide"_s) ||
        !co_await shoot(u"23-guide-tomorrow"_s))
        co_return false;

    // Back past today to yesterday, with the keyboard.
    press(Qt::Key_PageUp, Qt::ControlModifier);
    // Two presses, since the guide stands at tomorrow: the offset goes from 1 to 0 to -1.
    press(Qt::Key_PageUp, Qt::ControlModifier);
    // Set inside the wait's condition, so it holds the block that ended the wait.
    QQuickItem* block = nullptr;
    if (!co_await until(dayShown(-1), u"yesterday's guide"_s) ||
        !co_await until([&] { return (block = visibleCatchup(item(u"guideRows"_s))) != nullptr; },
                        u"a programme with the catch-up mark"_s) ||
        !co_await shoot(u"24-guide-catchup"_s))
        co_return false;

    // The block was picked by its position on screen, so the click is sent to its own centre.
    // click() would search by name and could settle on another item.
    const QPointF at = block->mapToScene(QPointF(block->width() / 2, block->height() / 2));
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, at, m_window->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QGuiApplication::sendEvent(m_window, &event);
    }
    QObject* playerModel = nullptr;
    if (!co_await until(
            [&] {
                QQuickItem* player = item(u"catchupPlayer"_s);
                playerModel = player ? player->property("model").value<QObject*>() : nullptr;
                return playerModel && playerModel->property("started").toBool();
            },
            u"the catch-up player"_s))
        co_return false;
    // The controls and the caption show while the pointer moves over the player.
    QMetaObject::invokeMethod(playerModel, "revealBack");
    if (!co_await shoot(u"25-catchup-player"_s))
        co_return false;
    press(Qt::Key_Escape);
    // Focus goes back to the programme's row.
    if (!co_await until(
            [this] {
                // Both must hold: the player gone and focus on a channel row, so that the guide
                // receives the next key.
                QQuickItem* focused = m_window->activeFocusItem();
                return !item(u"catchupPlayer"_s) && focused &&
                       focused->objectName().startsWith(u"channelRow:"_s);
            },
            u"the guide's row after catch-up"_s))
        co_return false;
    // Ctrl+Home returns from yesterday to offset 0.
    press(Qt::Key_Home, Qt::ControlModifier);
    if (!co_await until(dayShown(0), u"the guide of now"_s))
        co_return false;
    // The shell is known to exist here, because a panel could be found only through it.
    shell->selectCategory(oldPlaylist, oldCategory);
    co_return true;
}

} // namespace kelora
