#pragma once

#include <QCoroTask>
#include <QDir>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <functional>

class QQuickItem;

namespace kelora {

// `kelora --screenshot-tour DIR`: drives the running app through its screens the way a user
// would (clicks and typed keys on named controls) and saves one PNG per screen into DIR, then
// quits with status 0, or 1 when a screen did not show up. The account server must be reachable.
// Started signed in to an account with providers (scripts/screenshots seeds the demo account),
// it shows the main frame first and then signs out; started signed out, it ends with a fresh
// account's empty frame.
// To add a screen: add its steps and a shoot("NN-name") to run().
class ScreenshotTour : public QObject {
    Q_OBJECT
public:
    ScreenshotTour(QQuickWindow* window, const QString& outDir);
    void start();

private:
    QCoro::Task<void> run();
    QCoro::Task<bool> steps();
    // The signed-in frame: sidebar closed, narrow, expanded; a placeholder page; About.
    QCoro::Task<bool> mainFrame();
    // The players over the demo provider's media (screenshot_tour_player.cpp); skipped without it.
    QCoro::Task<bool> playerSteps();
    // Each area's screens, in files of their own (screenshot_tour_<area>.cpp), numbered by area:
    // live TV 20-29, providers and devices 30-39, movies and series 40-49, search 50-54,
    // settings 55-59.
    QCoro::Task<bool> liveSteps();
    QCoro::Task<bool> providerSteps();
    QCoro::Task<bool> vodSteps();
    QCoro::Task<bool> chooseDemoPanel();
    QCoro::Task<bool> seedContinueWatching();
    QCoro::Task<bool> movieDetailWithEveryField();
    QCoro::Task<bool> unreachableProvider();
    QCoro::Task<bool> searchSteps();
    QCoro::Task<bool> catchupSteps();
    QCoro::Task<bool> keyboardSteps();
    QCoro::Task<bool> settingsSteps();
    // The guide with a reminder set and the reminder's toast (screenshot_tour_reminders.cpp).
    QCoro::Task<bool> reminderSteps();
    // The Downloads page with a recording running (screenshot_tour_recording.cpp).
    QCoro::Task<bool> recordingSteps();

    // Waits (up to 20 s) until `condition` holds; false and a message naming `what` otherwise.
    QCoro::Task<bool> until(std::function<bool()> condition, QString what);
    QCoro::Task<bool> untilShowing(QString objectName);
    // Chooses a navigation entry ("nav:movies"), opening the sidebar first when it is shut.
    QCoro::Task<bool> chooseNav(QString objectName);
    // Switches the frame to a page directly, as a page's own link would, and sets the sidebar's
    // state (0 shut, 1 icons, 2 open) when one is given.
    void showPage(const QString& page, int sidebarState = -1);
    // Lets animations settle, then saves the window as DIR/{name}.png.
    QCoro::Task<bool> shoot(QString name);
    QCoro::Task<void> measureIdle(QString name);

    // The visible item with this object name, searched through the window and its pop-ups.
    QQuickItem* item(const QString& objectName) const;
    QString text(const QString& objectName) const;
    bool click(const QString& objectName);
    bool type(const QString& objectName, const QString& text);
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {});

    QPointer<QQuickWindow> m_window;
    QDir m_out;
};

} // namespace kelora
