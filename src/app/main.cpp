/*
 * Starts the program and owns its long-lived services as locals of main. Options are read first,
 * then the HTTP client, settings, session and desktop services are set up, and last the QML engine
 * loads the window that uses them. The window is then tied back to the services, the session
 * refresh begins and the event loop runs. The order of the locals matters: they are destroyed in
 * reverse, so what a later one points to is still there.
 */
#include "account/account_client.h"
#include "account/session_controller.h"
#include "account/session_store.h"
#include "desktop/media_session.h"
#include "desktop/mpris_service.h"
#include "desktop/notifications.h"
#include "desktop/reminders.h"
#include "desktop/screen_awake.h"
#include "downloads/picture_access.h"
#include "first_frame_probe.h"
#include "guide_rows_probe.h"
#include "host/demo_host.h"
#include "host/host_bridge.h"
#include "host/http_client.h"
#include "platform/app_options.h"
#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "platform/diagnostics.h"
#include "platform/process_memory.h"
#include "platform/settings.h"
#include "platform/version.h"
#include "player/media_engine.h"
#include "provider/transport.h"
#include "quick_host_window.h"
#include "recording/recording_service.h"
#include "screenshot_tour.h"
#include "ui/controls/settings_singleton.h"

#include <QCommandLineParser>
#include <QCoroQml>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickWindow>
#include <QStyleHints>
#include <QTextStream>
#include <clocale>
#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

// Refers to each statically linked QML plugin by name; without such a reference the linker may
// drop it and its import would fail at run time.
Q_IMPORT_QML_PLUGIN(Kelora_CorePlugin)
Q_IMPORT_QML_PLUGIN(Kelora_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Kelora_BrowsePlugin)
Q_IMPORT_QML_PLUGIN(Kelora_NavigationPlugin)
Q_IMPORT_QML_PLUGIN(Kelora_ProvidersPlugin)
Q_IMPORT_QML_PLUGIN(Kelora_VodPlugin)
Q_IMPORT_QML_PLUGIN(Kelora_SearchPlugin)
Q_IMPORT_QML_PLUGIN(Kelora_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Kelora_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Kelora_PlayerPlugin)
Q_IMPORT_QML_PLUGIN(Kelora_LivePlugin)

int main(int argc, char* argv[]) {
    kelora::configureProcessMemory();
    QCoreApplication::setApplicationName(QString::fromLatin1(kelora::app::productName));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kelora::app::version));
    QCoreApplication::setOrganizationDomain(u"tovin.com"_s);
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kelora::app::identifier));
    // The video item renders through OpenGL.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    // The graphics API has to be chosen before the first window exists. The locale and style hints
    // come after this line, because constructing the application sets the locale from the
    // environment.
    QGuiApplication app(argc, argv);
    // The kit's text fields draw their own caret, which rests after a while; the toolkit's own
    // would blink (and redraw the window) as long as a field has focus.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    std::setlocale(LC_NUMERIC, "C"); // libmpv needs C number formatting
    QGuiApplication::setWindowIcon(QIcon(u":/Kelora/Controls/logo.svg"_s));

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kelora::app::productName));
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption server(u"account-server"_s,
                              u"Base URL of the account server (also KELORA_ACCOUNT_SERVER)."_s, u"url"_s);
    QCommandLineOption tour(u"screenshot-tour"_s,
                            u"Step through the screens, save one PNG each into DIR, then quit."_s, u"dir"_s);
    QCommandLineOption firstFrame(u"exit-after-first-frame"_s,
                                  u"Print when the first screen past the session check is "
                                  "drawn (milliseconds since 1970), then quit."_s);
    QCommandLineOption guideRows(u"exit-after-guide-rows"_s,
                                 u"Print when the first channel rows of the guide are drawn "
                                 "(milliseconds since 1970), then quit."_s);
    QCommandLineOption signIn(u"sign-in"_s,
                              u"Sign in to this account at start, unless it is the one already signed in; "
                              "the password is the first line of standard input."_s,
                              u"e-mail"_s);
    parser.addOptions({server, tour, firstFrame, guideRows, signIn});
    // Ends the process itself for help, version or an unknown option, so none of the services
    // below is started then.
    parser.process(app);
    if (parser.isSet(server))
        kelora::AppOptions::setAccountServer(parser.value(server));
    // Read before the window opens; a password never goes on the command line.
    const QString signInEmail = parser.value(signIn);
    // Standard input is touched only with the sign-in option; otherwise a start from a terminal
    // would wait here for a line.
    const QString signInPassword = signInEmail.isEmpty() ? QString() : QTextStream(stdin).readLine();

    if (const kelora::Status ready = kelora::HttpClient::init(); !ready) {
        std::fprintf(stderr, "kelora: fatal: cannot start the HTTP client: %s\n", qPrintable(ready.error()));
        return 1;
    }

    if (const auto missing = kelora::CredentialStore::unavailable())
        kelora::diag::warn("native-auth", *missing); // then on, signed out, without repeating it

    // Declared ahead of the engine and the host window, so it outlives both; the window is taken
    // from it again after the event loop.
    kelora::HostBridge bridge;
    // Outlives the engine that uses it.
    kelora::PictureAccessFactory qmlNetwork(kelora::AppPaths::imageCacheDir());
    kelora::Settings settings(kelora::AppPaths::dataDir());
    kelora::setProxySettings(&settings);
    kelora::SettingsSingleton::setInstance(&settings);
    // Run once by hand and then on each change, as the signal does not report the value the
    // settings start with.
    const auto applyHardwareDecoding = [&settings] {
        kelora::MediaEngine::setHardwareDecoding(settings.hardwareDecoding());
    };
    applyHardwareDecoding();
    QObject::connect(&settings, &kelora::Settings::hardwareDecodingChanged, &settings, applyHardwareDecoding);
    kelora::SessionStore sessionStore;
    // The client gets a plain pointer to the session store, which is therefore declared before it.
    // The account server option has already been applied when the base URL is resolved.
    kelora::SessionController session(std::make_shared<kelora::AccountClient>(
                                          &sessionStore, kelora::AccountClient::resolveBaseUrl(settings)),
                                      settings);

    // The desktop's interfaces: media controls, the screen kept awake while a video plays, and
    // programme reminders. Made before any player or screen, which find them as they start.
    kelora::MediaSession mediaSession;
    const QString imageCache = kelora::AppPaths::imageCacheDir();
    // The cache folder is captured by value, so the callback, which looks up a picture's cached
    // file by its URL, depends on no other local.
    kelora::MprisService mpris(
        &mediaSession, QDBusConnection::sessionBus(),
        [imageCache](const QString& url) { return kelora::cachedArtFile(imageCache, url); });
    kelora::ScreenAwake screenAwake(&mediaSession, QDBusConnection::sessionBus(),
                                    QDBusConnection::systemBus());
    kelora::DesktopNotifications notifications(QDBusConnection::sessionBus());
    kelora::ReminderService reminders(&settings, &notifications);
    // Recordings run whatever page shows; a channel that plays takes one of its provider's
    // connections, a local file none.
    kelora::RecordingService recordings(&settings);
    // Returns 1 only if a player exists, it plays from the playlist asked about, its state is open
    // and its URL is not a local file. While a channel of playlist A plays, A gives 1 and B gives
    // 0. The media session is captured by reference and outlives the recordings.
    recordings.setPlayingConnections([&mediaSession](const QString& playlistId) {
        const kelora::MediaEngine* engine = mediaSession.engine();
        if (!engine || mediaSession.info().playlistId != playlistId)
            return 0;
        const auto state = engine->state();
        // Every state but these three counts as holding a connection, so a state added to the
        // engine later counts too unless it is listed here.
        const bool open = state != kelora::MediaEngine::State::Idle &&
                          state != kelora::MediaEngine::State::Failed &&
                          state != kelora::MediaEngine::State::Ended;
        return open && !engine->url().startsWith(u"file:"_s) ? 1 : 0;
    });

    QCoro::Qml::registerTypes(); // tasks that view models hand to QML
    QQmlApplicationEngine engine;
    // The factory, import path and initial properties must be set before load(), which creates the
    // objects that need them.
    engine.setNetworkAccessManagerFactory(&qmlNetwork);
    engine.addImportPath(u"qrc:/"_s);
    engine.setInitialProperties(
        {{u"session"_s, QVariant::fromValue(&session)}, {u"host"_s, QVariant::fromValue(&bridge)}});
    engine.load(QUrl(u"qrc:/Kelora/Shell/Main.qml"_s));
    // A failed load leaves no root objects, and a root of another type makes the cast null; both
    // end in the error below.
    auto* window =
        engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window) {
        std::fprintf(stderr, "kelora: fatal: the main window could not be created\n");
        return 1;
    }
    const auto raise = [window] {
        // showNormal() would also undo a maximised window, so it is kept for one that is minimised
        // or hidden.
        if (window->visibility() == QWindow::Minimized || !window->isVisible())
            window->showNormal();
        window->raise();
        window->requestActivate();
    };
    // The window is the context object, so these connections go when it does and the lambda never
    // runs with a dead pointer.
    QObject::connect(&mediaSession, &kelora::MediaSession::raiseRequested, window, raise);
    QObject::connect(&reminders, &kelora::ReminderService::watchRequested, window, raise);
    reminders.setWindowFocused([window] { return window->isActive(); });
    auto hostWindow = std::make_unique<kelora::QuickHostWindow>(window);
    bridge.setWindow(hostWindow.get());
    // The refresh starts here, and what it awaits goes on in the event loop below. E-mail and
    // password are empty without the sign-in option. The empty callback ignores the outcome.
    QCoro::connect(session.refresh(signInEmail, signInPassword), &session, [] {});

    std::unique_ptr<kelora::ScreenshotTour> screenshotTour;
    if (parser.isSet(tour)) {
        screenshotTour = std::make_unique<kelora::ScreenshotTour>(window, parser.value(tour));
        screenshotTour->start();
    }
    // The probes and the tour are declared outside their conditions so that they live until the
    // event loop has ended. They come after the load because they work on the finished window.
    std::unique_ptr<kelora::FirstFrameProbe> probe;
    if (parser.isSet(firstFrame))
        probe = std::make_unique<kelora::FirstFrameProbe>(window);
    std::unique_ptr<kelora::GuideRowsProbe> rowsProbe;
    if (parser.isSet(guideRows))
        rowsProbe = std::make_unique<kelora::GuideRowsProbe>(window);

    const int rc = app.exec();
    // The host window is destroyed before the bridge, which must not keep a pointer to it.
    bridge.setWindow(nullptr);
    return rc;
}
