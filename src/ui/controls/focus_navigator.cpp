/*
 * Moves keyboard focus within a container and back to a keyed item. cycle() steps through the list
 * that focusables() gathers afresh on each call, while returnFocus() waits for a frame and then
 * looks the key up with FocusKey::find().
 */
#include "focus_navigator.h"

#include "focus_key.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace kelora {

namespace {
// A hidden or disabled item drops its whole subtree. A focusable item comes before its children,
// which are still searched.
void collect(QQuickItem* item, QList<QQuickItem*>& out) {
    if (!item->isVisible() || !item->isEnabled())
        return;
    if (item->activeFocusOnTab())
        out.append(item);
    for (QQuickItem* child : item->childItems())
        collect(child, out);
}
} // namespace

QList<QQuickItem*> FocusNavigator::focusables(QQuickItem* scope) {
    QList<QQuickItem*> out;
    // Starts at the children, so the scope itself is never in the list.
    if (scope)
        for (QQuickItem* child : scope->childItems())
            collect(child, out);
    return out;
}

bool FocusNavigator::cycle(QQuickItem* scope, bool forward) {
    const QList<QQuickItem*> items = focusables(scope);
    if (items.isEmpty())
        return false;
    QQuickItem* focused = scope->window() ? scope->window()->activeFocusItem() : nullptr;
    // The focus may sit inside a control (a text field's editor); count the control.
    qsizetype at = -1;
    for (QQuickItem* item = focused; item && at < 0; item = item->parentItem())
        at = items.indexOf(item);
    // With three items and focus on the last, forward gives 3, clamped to 2. Without a current
    // item, index 0 is taken in both directions.
    qsizetype next = 0;
    if (at >= 0)
        next = std::clamp<qsizetype>(at + (forward ? 1 : -1), 0, items.size() - 1);
    items.at(next)->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

QString FocusNavigator::keyOf(QQuickItem* item) const {
    return FocusKey::keyOf(item);
}

QString FocusNavigator::focusedKey(QQuickItem* anyItem) const {
    QQuickWindow* window = anyItem ? anyItem->window() : nullptr;
    return window ? FocusKey::keyOf(window->activeFocusItem()) : QString();
}

void FocusNavigator::returnFocus(QQuickItem* anyItem, const QString& key) {
    QQuickWindow* window = anyItem ? anyItem->window() : nullptr;
    if (!window || key.isEmpty())
        return;
    // Wait for the frame that no longer shows the pop-up: the element may only now be back.
    auto connection = std::make_shared<QMetaObject::Connection>();
    // The window may be destroyed before the lambda runs.
    QPointer<QQuickWindow> guard(window);
    *connection = connect(window, &QQuickWindow::frameSwapped, this, [guard, key, connection] {
        // Makes this a one-time handler. The handle is shared because it is assigned only after
        // the lambda has been created.
        QObject::disconnect(*connection);
        if (!guard)
            return;
        if (QQuickItem* target = FocusKey::find(guard->contentItem(), key))
            target->forceActiveFocus(Qt::OtherFocusReason);
    });
    // Schedules a frame; an idle window might otherwise not swap one.
    window->update();
}

} // namespace kelora
