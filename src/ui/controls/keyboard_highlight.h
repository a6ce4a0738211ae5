#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlListProperty>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace kelora {

// The keyboard highlight of a list screen: an index into the screen's actionable elements, apart
// from pointer hover. Up and Down move it within the list (no wrap-around) and move focus with it;
// Enter performs the highlighted element's action as a click would, unless it is disabled.
// The index survives while the screen lives. `items: [addButton, firstRow, …]` lists the elements.
class KeyboardHighlight : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQmlListProperty<QQuickItem> items READ items NOTIFY itemsChanged FINAL)
    Q_PROPERTY(int count READ count NOTIFY itemsChanged FINAL)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY indexChanged FINAL)
    // The highlighted element, for the highlight style (`highlighted: list.current === this`).
    Q_PROPERTY(QQuickItem* current READ current NOTIFY currentChanged FINAL)
public:
    using QObject::QObject;

    QQmlListProperty<QQuickItem> items();
    int count() const { return int(m_items.size()); }
    int index() const { return m_index; }
    QQuickItem* current() const { return m_items.value(m_index); }
    // Clamped into the list; moves focus to the element.
    void setIndex(int index);

    // Handles ArrowUp, ArrowDown and Enter/Return; true for those keys (even at an end of the
    // list, so that the key's default action stays off), false for any other key.
    Q_INVOKABLE bool handleKey(int key);
    // Enter on the highlighted element: its `clicked` signal, then `activated`.
    Q_INVOKABLE void activate();

signals:
    void itemsChanged();
    void indexChanged();
    void currentChanged();
    void activated(int index);

private:
    static void append(QQmlListProperty<QQuickItem>* list, QQuickItem* item);
    static qsizetype countOf(QQmlListProperty<QQuickItem>* list);
    static QQuickItem* at(QQmlListProperty<QQuickItem>* list, qsizetype i);
    static void clear(QQmlListProperty<QQuickItem>* list);

    QList<QPointer<QQuickItem>> m_items;
    int m_index = 0;
};

} // namespace kelora
