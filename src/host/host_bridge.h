#pragma once

#include "command_args.h"
#include "platform/result.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <functional>

namespace kelora {

class HostWindow;
using CommandResult = Result<QJsonValue>;

struct ArgSpec {
    QString key;
    args::Kind kind = args::Kind::Text;
    bool required = true;
};

struct CommandSpec {
    enum class Runs {
        MainThread, // answers before the next UI event
        Worker,     // on the io pool
        LongWorker, // on the transfer pool, so that hour-long downloads never starve fetches
    };
    QString name;
    QList<ArgSpec> args;
    Runs runs = Runs::Worker;
    std::function<CommandResult(const QJsonObject& args)> body;
};

// Opens a URL or file with another program; `with` names the program or is empty for the default.
using Opener = std::function<bool(const QUrl& target, const QString& with)>;

// The command bridge between the UI and the native side: named commands with JSON arguments and
// results or error texts, a permitted-operation set, host events and the shell operations.
// A new bridge knows the fetch and shell families; other families register themselves
// (DownloadManager::registerCommands).
class HostBridge : public QObject {
    Q_OBJECT
public:
    using EventHandler = std::function<void(const QJsonObject& event)>;

    explicit HostBridge(QObject* parent = nullptr);
    ~HostBridge() override;

    void setWindow(HostWindow* window) { m_window = window; }
    HostWindow* window() const { return m_window; }
    void setOpener(Opener opener) { m_opener = std::move(opener); }
    void registerCommand(CommandSpec spec);

    QCoro::Task<CommandResult> invoke(QString name, QJsonObject args = {});
    // Hands a stream to the user's external player (the `open_stream` command); a failure is
    // logged without the address, which may hold the provider's login.
    Q_INVOKABLE void openStream(const QString& url, const QString& title = QString());

    // Subscribes to a host event until `context` (the bridge itself when none is given) is
    // destroyed or the connection is disconnected. Each delivery gets {"event": name, "payload":
    // value} on the bridge's thread.
    QMetaObject::Connection listen(const QString& event, EventHandler handler);
    QMetaObject::Connection listen(const QString& event, const QObject* context, EventHandler handler);
    // May be called from any thread.
    void emitEvent(const QString& event, const QJsonValue& payload);

    static QString appVersion();
    // The file: URL under which a file below the downloads folder plays; fails outside that scope.
    static Result<QString> localFileUrl(const QString& path);

signals:
    // Every host event, as listeners receive it.
    void hostEvent(const QString& event, const QJsonObject& message);

private:
    void registerShellCommands();
    CommandResult runShellOperation(const QString& name, const QJsonObject& args);
    CommandResult openPath(const QJsonObject& args);
    CommandResult openUrl(const QJsonObject& args);
    CommandResult openStreamCommand(const QJsonObject& args);
    CommandResult revealItems(const QJsonObject& args);

    QHash<QString, CommandSpec> m_commands;
    HostWindow* m_window = nullptr;
    Opener m_opener;
};

} // namespace kelora
