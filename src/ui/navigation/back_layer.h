#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("main_shell.h")

namespace kelora {

class MainShell;

// The one thing a page tells the shell's Back rule (Escape, Backspace, a remote's Back): that it
// shows a layer of its own above itself (a detail view, a player, a form) which Back closes
// first. While `open`, the shell's back() emits closeRequested() on the layer opened last and
// does nothing else; the page closes the layer there. A page whose layer takes Escape itself
// (a focused control that accepts the key) needs no BackLayer for it.
//
//   BackLayer { shell: root.shell; open: detail.visible; onCloseRequested: detail.close() }
class BackLayer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(kelora::MainShell* shell READ shell WRITE setShell NOTIFY shellChanged FINAL)
    Q_PROPERTY(bool open READ isOpen WRITE setOpen NOTIFY openChanged FINAL)
public:
    explicit BackLayer(QObject* parent = nullptr);
    ~BackLayer() override;

    MainShell* shell() const { return m_shell; }
    void setShell(MainShell* shell);
    bool isOpen() const { return m_open; }
    void setOpen(bool open);

signals:
    void shellChanged();
    void openChanged();
    void closeRequested();

private:
    QPointer<MainShell> m_shell;
    bool m_open = false;
};

} // namespace kelora
