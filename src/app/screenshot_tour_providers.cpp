// The screenshot tour's steps for the providers, category manager and devices pages.
#include "screenshot_tour.h"

#include <QQuickItem>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

using namespace Qt::StringLiterals;

namespace kelora {

QCoro::Task<bool> ScreenshotTour::providerSteps() {
    QObject* shell = item("mainShell") ? item("mainShell")->property("shell").value<QObject*>() : nullptr;
    if (!shell)
        co_return true; // not signed in to the demo account
    showPage(u"playlists"_s);
    if (!co_await untilShowing("openPlaylist") || !co_await shoot("30-providers-list"))
        co_return false;

    // A playlist host that takes the connection and never answers holds the save at its check.
    auto silent = std::make_unique<QTcpServer>();
    if (!silent->listen(QHostAddress::LocalHost))
        co_return false;
    QList<QTcpSocket*> held;
    QObject::connect(silent.get(), &QTcpServer::newConnection, silent.get(), [&silent, &held] {
        while (QTcpSocket* socket = silent->nextPendingConnection())
            held.append(socket);
    });
    click("addPlaylist");
    type("nameField", u"Living room"_s);
    type("urlField", u"127.0.0.1:%1/living-room.m3u"_s.arg(silent->serverPort()));
    click("savePlaylist");
    if (!co_await untilShowing("saveProgress") || !co_await shoot("31-add-saving"))
        co_return false;
    // The host hangs up: the save fails with the fetch's message.
    for (QTcpSocket* socket : held)
        socket->abort();
    silent->close();
    if (!co_await untilShowing("saveError") || !co_await shoot("32-save-error"))
        co_return false;
    silent.reset();
    click("cancelForm");

    if (!co_await untilShowing("manageCategories"))
        co_return false;
    click("manageCategories");
    if (!co_await untilShowing("selectCategory"))
        co_return false;
    click("selectCategory");
    if (!co_await untilShowing("selectionToolbar") || !co_await shoot("33-categories-selection"))
        co_return false;
    click("pageBack");

    if (!co_await untilShowing("openPlaylist"))
        co_return false;
    showPage(u"devices"_s);
    if (!co_await untilShowing("renameDevice") || !co_await shoot("34-devices"))
        co_return false;
    showPage(u"epg"_s);
    co_return co_await untilShowing("frame");
}

} // namespace kelora
