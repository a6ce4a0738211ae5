#include "demo_network_access.h"
#include "downloads/download_manager.h"
#include "host/demo_host.h"
#include "host/host_bridge.h"
#include "host/http_client.h"
#include "platform/app_options.h"
#include "platform/app_paths.h"
#include "provider/transport.h"
#include "quick_host_window.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExtensionPlugin>
#include <QQuickWindow>
#include <clocale>
#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(Kelora_ShellPlugin)

int main(int argc, char* argv[]) {
    QCoreApplication::setApplicationName(QString::fromLatin1(kelora::app::productName));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kelora::app::version));
    QCoreApplication::setOrganizationDomain(QStringLiteral("tovin.com"));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kelora::app::identifier));
    // The video item renders through OpenGL.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // libmpv needs C number formatting

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kelora::app::productName));
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption server(QStringLiteral("account-server"),
                              QStringLiteral("Base URL of the account server (also KELORA_ACCOUNT_SERVER)."),
                              QStringLiteral("url"));
    parser.addOption(server);
    parser.process(app);
    if (parser.isSet(server))
        kelora::AppOptions::setAccountServer(parser.value(server));

    if (const QString err = kelora::HttpClient::initError(); !err.isEmpty()) {
        std::fprintf(stderr, "kelora: fatal: cannot start the HTTP client: %s\n", qPrintable(err));
        return 1;
    }

    kelora::HostBridge bridge;
    kelora::DownloadManager::registerCommands(bridge);
    kelora::setHostBridge(&bridge);               // provider requests go through this window's bridge
    kelora::DemoNetworkAccessFactory demoNetwork; // outlives the engine that uses it
    QQmlApplicationEngine engine;
    if (kelora::demo_host::address())
        engine.setNetworkAccessManagerFactory(&demoNetwork); // ./run --demo: images from the demo provider
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/Kelora/Shell/Main.qml")));
    auto* window =
        engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window) {
        std::fprintf(stderr, "kelora: fatal: the main window could not be created\n");
        return 1;
    }
    auto hostWindow = std::make_unique<kelora::QuickHostWindow>(window);
    bridge.setWindow(hostWindow.get());
    const int rc = app.exec();
    bridge.setWindow(nullptr);
    return rc;
}
