/*
 * Keeps one position in a list of items and moves keyboard focus along with it. QML fills the list
 * through the static callbacks, which find their object in `list->object`; key presses reach
 * `setIndex` or `activate` through `handleKey`.
 */
#include "keyboard_highlight.h"

#include <algorithm>

namespace kelora {

QQmlListProperty<QQuickItem> KeyboardHighlight::items() {
    return {this, nullptr, &append, &countOf, &at, &clear};
}

void KeyboardHighlight::append(QQmlListProperty<QQuickItem>* list, QQuickItem* item) {
    auto* self = static_cast<KeyboardHighlight*>(list->object);
    self->m_items.append(item);
    emit self->itemsChanged();
    // The new item may be the one at the index, which was null until now.
    emit self->currentChanged();
}

qsizetype KeyboardHighlight::countOf(QQmlListProperty<QQuickItem>* list) {
    return static_cast<KeyboardHighlight*>(list->object)->m_items.size();
}

QQuickItem* KeyboardHighlight::at(QQmlListProperty<QQuickItem>* list, qsizetype i) {
    return static_cast<KeyboardHighlight*>(list->object)->m_items.value(i);
}

void KeyboardHighlight::clear(QQmlListProperty<QQuickItem>* list) {
    auto* self = static_cast<KeyboardHighlight*>(list->object);
    // The index is kept, so a list filled again highlights the same place.
    self->m_items.clear();
    emit self->itemsChanged();
    emit self->currentChanged();
}

void KeyboardHighlight::setIndex(int index) {
    // With three items, Down at index 2 asks for 3 and stays at 2; an empty list gives 0.
    index = std::clamp(index, 0, std::max(0, count() - 1));
    if (index != m_index) {
        m_index = index;
        emit indexChanged();
        emit currentChanged();
    }
    // Runs even when the index did not change, so focus that had wandered off comes back to the
    // item.
    if (QQuickItem* item = m_items.value(m_index))
        item->forceActiveFocus(Qt::TabFocusReason);
}

bool KeyboardHighlight::handleKey(int key) {
    switch (key) {
    case Qt::Key_Up:
        setIndex(m_index - 1);
        return true;
    case Qt::Key_Down:
        setIndex(m_index + 1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        activate();
        return true;
    default:
        return false;
    }
}

void KeyboardHighlight::activate() {
    QQuickItem* item = m_items.value(m_index);
    if (!item || !item->isEnabled())
        return;
    // Only a `clicked` without parameters matches; an item lacking it still gets `activated`.
    if (item->metaObject()->indexOfSignal("clicked()") >= 0)
        QMetaObject::invokeMethod(item, "clicked");
    emit activated(m_index);
}

} // namespace kelora
