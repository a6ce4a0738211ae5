/*
 * Filters key presses at the window and offers each to the registered listeners before Qt hands it
 * to the focused item. A listener joins the dispatcher of its window when the item enters a scene
 * and leaves it on a scene change or destruction. A press goes to the `ahead` listeners, then to
 * the ordinary ones, then, if a fallback is listening, to the focused control and last to the
 * fallbacks. Returning true from the filter is what keeps the control from getting the key.
 */
#include "key_listener.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {

bool isTextField(QObject* item) {
    return item && (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"));
}

// One per window: sees key presses before the focused item and hands them to the listeners.
class KeyDispatcher : public QObject {
public:
    explicit KeyDispatcher(QQuickWindow* window) : QObject(window), m_window(window) {
        setObjectName(name());
        window->installEventFilter(this);
    }
    // Found by name: the class has no meta-object of its own to search by.
    static QString name() { return u"kelora-key-dispatcher"_s; }
    // The dispatcher is made on first use and is a child of the window, so it goes with the
    // window. The cast relies on no other direct child bearing this name.
    static KeyDispatcher* of(QQuickWindow* window) {
        QObject* found = window->findChild<QObject*>(name(), Qt::FindDirectChildrenOnly);
        return found ? static_cast<KeyDispatcher*>(found) : new KeyDispatcher(window);
    }
    void add(KeyListener* l) {
        if (!m_listeners.contains(l))
            m_listeners.append(l);
    }
    void remove(KeyListener* l) { m_listeners.removeAll(l); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // `m_delivering` lets the press sent below pass through this same filter; without it the
        // filter would call itself endlessly.
        if (watched != m_window || event->type() != QEvent::KeyPress || m_delivering)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        QQuickItem* focused = m_window->activeFocusItem();
        // A copy: a handler may hide a screen and so remove listeners.
        const QList<QPointer<KeyListener>> listeners = m_listeners;
        bool accepted = false;
        for (const bool aheadPass : {true, false}) {
            accepted = notify(listeners, key, focused,
                              [aheadPass](const KeyListener* l) {
                                  // A listener with both flags set counts as a fallback only.
                                  return !l->fallback() && l->ahead() == aheadPass;
                              }) ||
                       accepted;
            // Leaving here keeps a key taken by an `ahead` listener from the second pass.
            if (aheadPass && accepted)
                break;
        }
        if (accepted)
            return true;
        const bool anyFallback = std::any_of(listeners.begin(), listeners.end(), [&](const auto& l) {
            return l && l->fallback() && l->listening();
        });
        // With no fallback waiting, Qt's normal delivery is enough and the outcome need not be
        // known.
        if (!anyFallback)
            return false;
        // The focused control first: deliver the key now, and see whether anything took it.
        m_delivering = true;
        // Events start out accepted, so the flag is cleared first; otherwise an untouched key
        // would look taken.
        key->setAccepted(false);
        QCoreApplication::sendEvent(m_window, key);
        m_delivering = false;
        if (!key->isAccepted())
            notify(listeners, key, focused, [](const KeyListener* l) { return l->fallback(); });
        // The control has already had the key through sendEvent; returning false would deliver it
        // twice.
        return true;
    }

    template <typename Which>
    static bool notify(const QList<QPointer<KeyListener>>& listeners, QKeyEvent* key, QQuickItem* focused,
                       Which which) {
        const bool inTextField = isTextField(focused);
        bool accepted = false;
        for (const QPointer<KeyListener>& l : listeners) {
            // The pointer is null when an earlier handler has deleted that listener.
            if (!l || !which(l.get()) || !l->listening() || !l->covers(focused))
                continue;
            if (inTextField && l->ignoresTextFields())
                continue;
            // Each listener gets its own KeyPress, so one handler's `accepted` is not seen by the
            // next.
            KeyPress press(key->key(), KeyPress::nameOf(key->key(), key->text()), key->modifiers().toInt());
            // The object lives on the stack, so the QML engine must not take it over and delete
            // it.
            QQmlEngine::setObjectOwnership(&press, QQmlEngine::CppOwnership);
            emit l->pressed(&press);
            accepted = accepted || press.accepted();
        }
        return accepted;
    }

private:
    QQuickWindow* m_window;
    QList<QPointer<KeyListener>> m_listeners;
    bool m_delivering = false;
};

} // namespace

QString KeyPress::nameOf(int key, const QString& text) {
    switch (key) {
    case Qt::Key_Escape:
        return u"Escape"_s;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return u"Enter"_s;
    case Qt::Key_Backspace:
        return u"Backspace"_s;
    case Qt::Key_Up:
        return u"ArrowUp"_s;
    case Qt::Key_Down:
        return u"ArrowDown"_s;
    case Qt::Key_Left:
        return u"ArrowLeft"_s;
    case Qt::Key_Right:
        return u"ArrowRight"_s;
    default:
        return text;
    }
}

KeyListener::KeyListener(QQuickItem* parent) : QQuickItem(parent) {}

KeyListener::~KeyListener() {
    detach();
}

bool KeyListener::covers(QQuickItem* focused) const {
    if (!m_within)
        return true;
    // Walks up the parents, so focus on a descendant counts as well as on the item itself. With no
    // focused item the loop does not run and the answer is false.
    for (QQuickItem* item = focused; item; item = item->parentItem())
        if (item == m_within)
            return true;
    return false;
}

void KeyListener::itemChange(ItemChange change, const ItemChangeData& data) {
    if (change == ItemSceneChange)
        attach(data.window);
    QQuickItem::itemChange(change, data);
}

void KeyListener::attach(QQuickWindow* window) {
    // Leaving the old window first keeps a listener from being registered with two; a null window,
    // on leaving the scene, ends there.
    detach();
    m_window = window;
    if (window)
        KeyDispatcher::of(window)->add(this);
}

void KeyListener::detach() {
    if (m_window)
        KeyDispatcher::of(m_window)->remove(this);
    m_window = nullptr;
}

} // namespace kelora
