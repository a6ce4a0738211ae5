/*
 * Runs the app's own window through a scripted visit and saves pictures of it, with the process
 * exit status as the result. Control passes from start() through run() to steps(), which chains
 * coroutines that each return false at the first failure. The small helpers below them find an
 * item by object name, send mouse and key events straight to the window, then poll until the
 * expected item or text appears. The order of steps matters, because each one begins on the screen
 * the previous one left.
 */
#include "screenshot_tour.h"

#include "ui/navigation/main_shell.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickItem>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <qcorotimer.h>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

using namespace std::chrono_literals;

namespace kelora {

namespace {
// Depth-first search in which a parent is tested before its children and the first match wins, so
// of two visible items with one name the earlier in child order is used. A hidden item ends the
// search of its whole branch. Visibility here is the item's flag: something transparent or
// scrolled out of sight still counts as found.
QQuickItem* findVisible(QQuickItem* root, const QString& name) {
    if (!root || !root->isVisible())
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findVisible(child, name))
            return found;
    return nullptr;
}
} // namespace

ScreenshotTour::ScreenshotTour(QQuickWindow* window, const QString& outDir)
    : m_window(window), m_out(outDir) {}

void ScreenshotTour::start() {
    // Starting from a zero timer puts run() inside the event loop. QCoreApplication::exit has no
    // effect before the loop runs, so a failure found at once would otherwise not end the program.
    // Connecting to this ties the continuation to the tour's lifetime.
    QTimer::singleShot(0, this, [this] { QCoro::connect(run(), this, [] {}); });
}

QCoro::Task<void> ScreenshotTour::run() {
    // Creates the output directory itself, with missing parents, and also succeeds when it is
    // already there.
    if (!m_out.mkpath(u"."_s)) {
        std::fprintf(stderr, "screenshot tour: cannot create %s\n", qPrintable(m_out.path()));
        QCoreApplication::exit(1);
        co_return;
    }
    const bool ok = co_await steps();
    QCoreApplication::exit(ok ? 0 : 1);
}

QCoro::Task<bool> ScreenshotTour::steps() {
    // With the demo provider (scripts/screenshots) the app opens signed in to the demo account:
    // the signed-in screens come first, then a sign-out leads to the landing page.
    if (!co_await until([this] { return item("landing") || item("mainShell"); }, "the first screen"))
        co_return false;
    // Read once, before the sign-out below changes the answer: it selects the signed-in steps here
    // and later decides whether a new account is made at the end.
    const bool signedIn = item("mainShell") != nullptr;
    if (signedIn) {
        // The operators short-circuit, so these parts run strictly in this order and the first
        // false skips the rest.
        if (!co_await mainFrame() || !co_await playerSteps() || !co_await liveSteps() ||
            !co_await providerSteps() || !co_await vodSteps() || !co_await searchSteps() ||
            !co_await settingsSteps() || !co_await recordingSteps())
            co_return false;
        // The sign-out entry can be hidden with the sidebar, and click() finds visible items only.
        if (!item("nav:logout"))
            click("openMenu");
        if (!co_await untilShowing("nav:logout"))
            co_return false;
        click("nav:logout");
    }

    if (!co_await untilShowing("landing") || !co_await shoot("01-landing"))
        co_return false;

    click("landingSignIn");
    if (!co_await untilShowing("auth") || !co_await shoot("02-sign-in"))
        co_return false;

    type("authEmail", u"viewer@example.com"_s);
    type("authPassword", u"not the password"_s);
    press(Qt::Key_Return);
    if (!co_await untilShowing("authError") || !co_await shoot("03-sign-in-error"))
        co_return false;

    click("authSwitch");
    if (!co_await until([this] { return text("authTitle") == "Create Account"; }, "the sign-up view"))
        co_return false;
    // The current time in milliseconds gives each run an address of its own. The same address
    // serves the rejected form here and the real sign-up at the end, so this first attempt must
    // not create the account.
    const QString email = u"tour-%1@example.com"_s.arg(QDateTime::currentMSecsSinceEpoch());
    type("authEmail", email);
    type("authPassword", u"short12"_s);
    type("authConfirm", u"short12"_s);
    press(Qt::Key_Return);
    if (!co_await untilShowing("authError") || !co_await shoot("04-sign-up-error"))
        co_return false;

    click("authSwitch");
    click("authForgot");
    if (!co_await until([this] { return text("authTitle") == "Reset Password"; }, "the reset view"))
        co_return false;
    // A host without a dot passes the form but not the account server.
    type("authEmail", u"viewer@localhost"_s);
    press(Qt::Key_Return);
    if (!co_await untilShowing("authError") || !co_await shoot("05-reset-password-error"))
        co_return false;
    // A run that began signed in ends here, on the reset form, without registering anything.
    if (signedIn)
        co_return true;

    // Without the demo: a fresh account, which has no playlists yet.
    const QString password = u"tour password 1"_s;
    // Two switches are needed from the reset view: the first returns to signing in, the second
    // opens the sign-up form, which has the authConfirm field typed into below.
    click("authSwitch");
    click("authSwitch");
    type("authEmail", email);
    type("authPassword", password);
    type("authConfirm", password);
    press(Qt::Key_Return);
    if (!co_await untilShowing("noPlaylists") || !co_await shoot("06-no-playlists"))
        co_return false;
    // Signing out removes the tour's device record again.
    click("formLogout");
    // Waiting for the sign-in form lets the sign-out finish before run() ends the process.
    co_return co_await untilShowing("auth");
}

QCoro::Task<bool> ScreenshotTour::mainFrame() {
    // The cached catalogue shows first: the caption names the provider and category.
    if (!co_await untilShowing("frame") ||
        !co_await until([this] { return text("frameCaption").contains(QChar(0x00b7)); },
                        "the live selection") ||
        !co_await shoot("07-main-sidebar-closed"))
        co_return false;

    // Only the Movies and Series pages ask for the narrow rail; the tour asks the shell directly.
    QObject* shell = item("mainShell")->property("shell").value<QObject*>();
    // Called by name through the meta-object, so the argument type must match the method's
    // signature exactly. State 1 is the icon rail.
    QMetaObject::invokeMethod(shell, "setSidebarState", Q_ARG(int, 1));
    if (!co_await untilShowing("navRail") || !co_await shoot("08-main-sidebar-icons"))
        co_return false;

    click("openMenu"); // state 1 closes
    click("openMenu"); // and opens expanded
    if (!co_await untilShowing("navColumn") || !co_await shoot("09-main-sidebar-open"))
        co_return false;

    click("nav:movies");
    if (!co_await untilShowing("page:movies") || !co_await shoot("10-movies-placeholder"))
        co_return false;

    // Goes back to the TV page first, so the About dialog is shot over that page and the following
    // steps start from it.
    click("nav:tv");
    click("nav:about");
    if (!co_await untilShowing("dialogClose") || !co_await shoot("06-about"))
        co_return false;
    press(Qt::Key_Escape);
    co_return co_await until([this] { return !item("dialogClose"); }, "the closed About dialog");
}

// Checks at once and then every 50 ms, at most 400 times (20000 / 50). Sleeping returns to the
// event loop, which is what lets the app make progress meanwhile. The arguments are taken by value
// so that the coroutine keeps them across suspensions. The window is tested before each call of
// the condition, so conditions may use m_window directly; a closed window gives false without a
// message.
QCoro::Task<bool> ScreenshotTour::until(std::function<bool()> condition, QString what) {
    for (int waited = 0; waited < 20000; waited += 50) {
        if (!m_window)
            co_return false;
        if (condition())
            co_return true;
        co_await QCoro::sleepFor(50ms);
    }
    std::fprintf(stderr, "screenshot tour: %s did not show\n", qPrintable(what));
    co_return false;
}

QCoro::Task<bool> ScreenshotTour::untilShowing(QString objectName) {
    co_return co_await until([this, objectName] { return item(objectName) != nullptr; }, objectName);
}

QCoro::Task<bool> ScreenshotTour::chooseNav(QString objectName) {
    if (!item(objectName))
        click(u"openMenu"_s);
    if (!co_await untilShowing(objectName))
        co_return false;
    co_return click(objectName);
}

void ScreenshotTour::showPage(const QString& page, int sidebarState) {
    QQuickItem* main = item(u"mainShell"_s);
    auto* shell = main ? main->property("shell").value<MainShell*>() : nullptr;
    if (!shell)
        return;
    // An id that names no page falls back to the guide. A negative sidebar state leaves the
    // sidebar as it is.
    shell->showPage(pageFromId(page).value_or(Page::Guide));
    if (sidebarState >= 0)
        shell->setSidebarState(sidebarState);
}

QCoro::Task<bool> ScreenshotTour::shoot(QString name) {
    co_await QCoro::sleepFor(600ms); // focus, hover and fade animations
    // The window may have been closed during the sleep, so it is tested again before grabbing.
    if (!m_window)
        co_return false;
    const QString file = m_out.filePath(name + u".png"_s);
    // The .png suffix selects the image format, and a grab that yields an empty image fails here
    // too, since it cannot be saved.
    if (!m_window->grabWindow().save(file)) {
        std::fprintf(stderr, "screenshot tour: cannot write %s\n", qPrintable(file));
        co_return false;
    }
    std::printf("%s\n", qPrintable(file));
    std::fflush(stdout);
    co_await measureIdle(name);
    co_return true;
}

// With KELORA_TOUR_IDLE_SECONDS set, the process's CPU time while the screen just shot stays at
// rest, as a share of one core (bench/idle).
QCoro::Task<void> ScreenshotTour::measureIdle(QString name) {
    const int seconds = qEnvironmentVariableIntValue("KELORA_TOUR_IDLE_SECONDS");
    if (seconds <= 0)
        co_return;
    // User plus system time of the whole process, all threads included, in microseconds.
    const auto cpu = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 + usage.ru_utime.tv_usec +
               usage.ru_stime.tv_usec;
    };
    // Frames drawn tell whether the window redraws at rest, whatever else costs CPU.
    auto frames = std::make_shared<std::atomic<int>>(0);
    QMetaObject::Connection counting;
    // With a threaded render loop frameSwapped is emitted on the render thread. The direct
    // connection counts there without waking the main thread, hence the atomic, and the shared
    // pointer keeps the counter alive for as long as the lambda exists.
    if (m_window)
        counting = connect(
            m_window, &QQuickWindow::frameSwapped, m_window, [frames] { ++*frames; }, Qt::DirectConnection);
    QElapsedTimer wall;
    wall.start();
    const double before = cpu();
    // In two halves: a page still settling (pictures arriving) draws in the first only.
    co_await QCoro::sleepFor(std::chrono::milliseconds(seconds * 500));
    const int firstHalf = frames->load();
    co_await QCoro::sleepFor(std::chrono::milliseconds(seconds * 500));
    const double used = cpu() - before;
    disconnect(counting);
    // Microseconds / 1e3 gives milliseconds, divided by the elapsed milliseconds. With 10 seconds
    // set, 250000 µs of CPU over 10000 ms prints 2.5%. Several busy threads can push the figure
    // above 100%.
    std::printf("idle %s %.1f%% %d+%d frames\n", qPrintable(name), used / 1e3 / double(wall.elapsed()) * 100,
                firstHalf, frames->load() - firstHalf);
    std::fflush(stdout);
}

QQuickItem* ScreenshotTour::item(const QString& objectName) const {
    return m_window ? findVisible(m_window->contentItem(), objectName) : nullptr;
}

QString ScreenshotTour::text(const QString& objectName) const {
    QQuickItem* found = item(objectName);
    return found ? found->property("text").toString() : QString();
}

bool ScreenshotTour::click(const QString& objectName) {
    QQuickItem* target = item(objectName);
    if (!target) {
        std::fprintf(stderr, "screenshot tour: no %s to click\n", qPrintable(objectName));
        return false;
    }
    // The item's centre in scene coordinates: an unscaled 100 by 40 item at (200, 300) is clicked
    // at (250, 320). It is computed before any event is sent, because a handler may destroy the
    // target.
    const QPointF at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    const QPointF global = m_window->mapToGlobal(at);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // On release the left button is the cause of the event but no longer held, so the held set
        // is empty. sendEvent delivers synchronously: the handlers have run when click() returns,
        // though what they start may still need a wait.
        QMouseEvent event(type, at, at, global, Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QGuiApplication::sendEvent(m_window, &event);
    }
    // Move the pointer away so that no hover look lingers in the next shot.
    QMouseEvent away(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), m_window->mapToGlobal(QPointF(1, 1)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QGuiApplication::sendEvent(m_window, &away);
    return true;
}

bool ScreenshotTour::type(const QString& objectName, const QString& text) {
    if (!click(objectName))
        return false;
    for (const QChar c : text) {
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            // The click above gives the field focus. The key code stays 0 and the character
            // travels as the event's text, which is what a text field inserts.
            QKeyEvent event(type, 0, Qt::NoModifier, QString(c));
            QGuiApplication::sendEvent(m_window, &event);
        }
    }
    return true;
}

void ScreenshotTour::press(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        // The window passes the key to the item with active focus, so callers must have put focus
        // in the right place. Handlers that read characters need the text argument; the key code
        // alone leaves it empty.
        QKeyEvent event(type, key, modifiers, text);
        QGuiApplication::sendEvent(m_window, &event);
    }
}

} // namespace kelora
