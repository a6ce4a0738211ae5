#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kelora {

// One key press as a window listener sees it. `name` is the key's standard name ("Escape",
// "Enter", "Backspace", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", else the key's text).
// A handler that sets `accepted` keeps the key's default action (the focused control's own
// handling) from happening; other listeners still receive it.
class KeyPress : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int key MEMBER m_key CONSTANT FINAL)
    Q_PROPERTY(QString name MEMBER m_name CONSTANT FINAL)
    // The modifier keys held (Qt.ShiftModifier, ...), for the few keys that need them (Shift+Tab).
    Q_PROPERTY(int modifiers MEMBER m_modifiers CONSTANT FINAL)
    Q_PROPERTY(bool accepted MEMBER m_accepted FINAL)
public:
    KeyPress(int key, QString name, int modifiers = 0)
        : m_key(key), m_name(std::move(name)), m_modifiers(modifiers) {}
    static QString nameOf(int key, const QString& text);
    bool accepted() const { return m_accepted; }

private:
    int m_key;
    QString m_name;
    int m_modifiers;
    bool m_accepted = false;
};

// A key-down listener on the whole window, installed while it is shown and `active`. Listeners are
// called in the order they were created; an `ahead` listener is called before all others and
// keys it accepts reach no other listener. A `fallback` listener hears a key only after the
// focused control had it, and only when neither a listener nor a control took it (the Back rule). With
// `ignoreTextFields`, keys typed into a text field are not reported. With `within`, only keys pressed while
// focus is inside that item are reported; they reach the listener before the focused control (a text field's
// cursor keys too).
class KeyListener : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active MEMBER m_active NOTIFY activeChanged FINAL)
    Q_PROPERTY(bool ahead MEMBER m_ahead NOTIFY aheadChanged FINAL)
    Q_PROPERTY(bool fallback MEMBER m_fallback NOTIFY fallbackChanged FINAL)
    Q_PROPERTY(bool ignoreTextFields MEMBER m_ignoreTextFields NOTIFY ignoreTextFieldsChanged FINAL)
    Q_PROPERTY(QQuickItem* within MEMBER m_within NOTIFY withinChanged FINAL)
public:
    explicit KeyListener(QQuickItem* parent = nullptr);
    ~KeyListener() override;

    bool listening() const { return m_active && isVisible() && window(); }
    bool ahead() const { return m_ahead; }
    bool fallback() const { return m_fallback; }
    bool ignoresTextFields() const { return m_ignoreTextFields; }
    // Whether a key pressed while `focused` has focus is this listener's.
    bool covers(QQuickItem* focused) const;

signals:
    void pressed(kelora::KeyPress* event);
    void activeChanged();
    void aheadChanged();
    void fallbackChanged();
    void ignoreTextFieldsChanged();
    void withinChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    void attach(QQuickWindow* window);
    void detach();

    bool m_active = true;
    bool m_ahead = false;
    bool m_fallback = false;
    bool m_ignoreTextFields = false;
    QPointer<QQuickItem> m_within;
    QPointer<QQuickWindow> m_window;
};

} // namespace kelora
