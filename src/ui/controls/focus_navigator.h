#pragma once

#include <QList>
#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kelora {

// Keyboard focus moves that screens share: cycling through the focusable controls of a container
// with the arrow keys, and giving focus back to a keyed element after a pop-up has closed.
// Focusable means marked (reachable with Tab), visible and enabled.
class FocusNavigator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // The focusable items below `scope`, in document order.
    static QList<QQuickItem*> focusables(QQuickItem* scope);

    // Moves focus to the next (or previous) focusable item inside `scope`, stopping at the first
    // and the last; when none of them has focus the first one receives it. False when nothing
    // inside `scope` can take focus.
    Q_INVOKABLE bool cycle(QQuickItem* scope, bool forward);
    // The focus key that `item` (or its nearest keyed ancestor) carries; empty if none.
    Q_INVOKABLE QString keyOf(QQuickItem* item) const;
    // The focus key of the element that has keyboard focus in `anyItem`'s window.
    Q_INVOKABLE QString focusedKey(QQuickItem* anyItem) const;
    // On the next drawn frame of `anyItem`'s window, gives focus to the element carrying `key`
    // if it still exists; otherwise focus stays where it is.
    Q_INVOKABLE void returnFocus(QQuickItem* anyItem, const QString& key);
};

} // namespace kelora
