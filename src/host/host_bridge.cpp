/*
 * Runs named commands with JSON arguments and passes events to listeners. Commands are registered
 * in a table at construction; invoke looks one up, checks its arguments against the declared
 * specs, then runs its body at once or on a worker pool, so bodies may rely on the declared
 * argument types. The shell commands open URLs, streams and downloaded files through m_opener,
 * each after its own check of scheme, program or path, or act on the window. Events travel the
 * other way: emitEvent queues them to the bridge's thread, and listeners filter them by name.
 */
#include "host_bridge.h"

#include "host_window.h"
#include "native_fetch.h"
#include "platform/app_paths.h"
#include "platform/async.h"
#include "platform/diagnostics.h"
#include "platform/version.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {

// Window operations that exist but are not in the permitted set.
const QSet<QString>& refusedOperations() {
    static const QSet<QString> set = {
        "window_set_size",     "window_set_resizable",
        "window_set_min_size", "window_set_max_size",
        "window_set_position", "window_center",
        "window_maximize",     "window_minimize",
        "window_unmaximize",   "window_set_always_on_top",
        "window_set_title",    "window_hide",
        "window_show",         "window_set_focus",
        "window_create",       "window_set_skip_taskbar",
        "window_set_icon",     "window_start_dragging",
    };
    return set;
}

// Programs that `open_url`/`open_path` may be asked to use by name.
const QSet<QString>& knownOpeners() {
    static const QSet<QString> set = {"xdg-open", "firefox", "chromium", "google-chrome",
                                      "vlc",      "mpv",     "explorer"};
    return set;
}

// Whether the desktop has a program that opens documents; without one, Qt would print the target
// on the terminal instead.
bool hasDesktopLauncher() {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return true;
#else
    return !qEnvironmentVariableIsEmpty("DESKTOP_LAUNCHER") ||
           !QStandardPaths::findExecutable("xdg-open").isEmpty();
#endif
}

bool defaultOpener(const QUrl& target, const QString& with) {
    if (with.isEmpty() && !hasDesktopLauncher())
        return false;
    // The target is passed as a single argument without a shell, so spaces and special characters
    // in it are not interpreted. Local files are given as plain paths rather than file URLs. A
    // true result means only that the program started.
    if (!with.isEmpty())
        return QProcess::startDetached(with,
                                       {target.isLocalFile() ? target.toLocalFile() : target.toString()});
    // QDesktopServices needs a GUI application; with a plain QCoreApplication, or none, the cast
    // gives null and a helper process is started instead.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QDesktopServices::openUrl(target);
#ifdef Q_OS_WIN
    return QProcess::startDetached("explorer", {target.toString()});
#else
    return QProcess::startDetached("xdg-open", {target.toString()});
#endif
}

// True when `path` names an existing file whose parent (or, deep, an ancestor) is the downloads folder.
bool insideDownloads(const QString& path, bool anyDepth) {
    // Canonical paths have symbolic links and ".." resolved, so a link inside the downloads folder
    // is judged by where it points. They are empty for paths that do not exist, which the next
    // check turns into a refusal.
    const QString root = QFileInfo(AppPaths::downloadsDir()).canonicalFilePath();
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (root.isEmpty() || canonical.isEmpty() || !QFileInfo(canonical).isFile())
        return false;
    const QString parent = QFileInfo(canonical).path();
    if (!anyDepth)
        return parent == root;
    // The slash keeps sibling folders out: with the root /home/u/Downloads, a file in
    // /home/u/Downloads-old must not match.
    return parent == root || parent.startsWith(root + QLatin1Char('/'));
}

} // namespace

HostBridge::HostBridge(QObject* parent) : QObject(parent), m_opener(defaultOpener) {
    registerFetchCommands(*this);
    registerShellCommands();
}

void HostBridge::registerShellCommands() {
    using Runs = CommandSpec::Runs;
    using args::Kind;
    registerCommand({"app_version", {}, Runs::MainThread, [](const QJsonObject&) {
                         return CommandResult::ok(appVersion());
                     }});
    registerCommand(
        {"open_url", {{"url"}, {"with", Kind::Text, false}}, Runs::MainThread, [this](const QJsonObject& a) {
             return openUrl(a);
         }});
    registerCommand({"open_stream",
                     {{"url"}, {"title", Kind::Text, false}},
                     Runs::MainThread,
                     [this](const QJsonObject& a) { return openStreamCommand(a); }});
    registerCommand({"open_path",
                     {{"path"}, {"with", Kind::Text, false}},
                     Runs::MainThread,
                     [this](const QJsonObject& a) { return openPath(a); }});
    registerCommand(
        {"reveal_item_in_dir", {{"paths", Kind::TextList}}, Runs::MainThread, [this](const QJsonObject& a) {
             return revealItems(a);
         }});
    for (const char* name :
         {"window_set_decorations", "window_set_fullscreen", "window_set_simple_fullscreen"}) {
        // Each of these commands takes one boolean, whose key must be the one runShellOperation
        // reads back.
        const QString key =
            QString::fromLatin1(name) == "window_set_decorations" ? "decorations" : "fullscreen";
        // Capturing the bare pointer is fine because name points to a string literal, which
        // outlives the loop and the bridge.
        registerCommand({name, {{key, Kind::Bool}}, Runs::MainThread, [this, name](const QJsonObject& a) {
                             return runShellOperation(name, a);
                         }});
    }
    for (const char* name : {"window_state", "window_close", "window_destroy"})
        registerCommand({name, {}, Runs::MainThread, [this, name](const QJsonObject& a) {
                             return runShellOperation(name, a);
                         }});
}

HostBridge::~HostBridge() = default;

void HostBridge::registerCommand(CommandSpec spec) {
    m_commands.insert(spec.name, std::move(spec));
}

// The parameters are taken by value because the coroutine can suspend and outlive the caller's
// arguments; references could dangle after the co_await.
QCoro::Task<CommandResult> HostBridge::invoke(QString name, QJsonObject args) {
    // Tested before the table, so these names are refused even if somebody registers them.
    if (refusedOperations().contains(name))
        co_return CommandResult::fail(u"Command %1 not allowed by ACL"_s.arg(name));
    const auto it = m_commands.constFind(name);
    if (it == m_commands.constEnd())
        co_return CommandResult::fail(u"Command %1 not found"_s.arg(name));
    // A copy, so the spec stays valid whatever happens to the table while the command runs.
    const CommandSpec spec = *it;

    for (const ArgSpec& arg : spec.args) {
        const auto value = args.constFind(arg.key);
        // Null counts as absent only for optional arguments; for a required one it goes on to the
        // type check. Keys that no spec mentions are ignored.
        if (value == args.constEnd() || (!arg.required && value->isNull())) {
            if (arg.required)
                co_return CommandResult::fail(args::missingKey(name, arg.key));
            continue;
        }
        // For open_url with "with" set to 5 the error is: invalid args `with` for command
        // `open_url`: invalid type: integer `5`, expected a string. The parameter args does not
        // hide the namespace here, because a name before :: is looked up only among namespaces and
        // types.
        if (!args::matches(*value, arg.kind))
            co_return CommandResult::fail(
                args::invalid(name, arg.key, args::typeMismatch(*value, args::expectedName(arg.kind))));
    }

    // The body runs right here on the thread that called invoke, so these commands need invoke to
    // be called from the main thread.
    if (spec.runs == CommandSpec::Runs::MainThread)
        co_return spec.body(args);
    const Pool pool = spec.runs == CommandSpec::Runs::Worker ? Pool::Io : Pool::Transfers;
    // Body and arguments are captured by value because they are used on another thread. Bodies
    // that run in a pool must not touch the window or other main-thread objects.
    co_return co_await runOn(pool, [body = spec.body, args] { return body(args); });
}

QMetaObject::Connection HostBridge::listen(const QString& event, EventHandler handler) {
    // With the bridge itself as context, the handler stays connected until the bridge is destroyed
    // or the caller disconnects it.
    return listen(event, this, std::move(handler));
}

QMetaObject::Connection HostBridge::listen(const QString& event, const QObject* context,
                                           EventHandler handler) {
    // All listeners share the one hostEvent signal, and each compares the name itself. The
    // connection ends when context is destroyed, so a handler may use that object without checking
    // that it still exists.
    return connect(this, &HostBridge::hostEvent, context,
                   [event, handler = std::move(handler)](const QString& name, const QJsonObject& message) {
                       if (name == event)
                           handler(message);
                   });
}

void HostBridge::emitEvent(const QString& event, const QJsonValue& payload) {
    // Queued, so any thread may call this: the signal is emitted later from the bridge's event
    // loop, and the caller returns before any handler has run. Calls still pending when the bridge
    // is destroyed are dropped.
    QMetaObject::invokeMethod(
        this,
        [this, event, payload] {
            emit hostEvent(event, QJsonObject{{"event", event}, {"payload", payload}});
        },
        Qt::QueuedConnection);
}

QString HostBridge::appVersion() {
    return QString::fromLatin1(app::version);
}

Result<QString> HostBridge::localFileUrl(const QString& path) {
    // Files in subfolders are accepted here, while openPath and revealItems accept only direct
    // children of the downloads folder.
    if (!insideDownloads(path, true))
        return Result<QString>::fail(u"Not allowed to open path "_s + path);
    return Result<QString>::ok(QUrl::fromLocalFile(QFileInfo(path).canonicalFilePath()).toString());
}

CommandResult HostBridge::openUrl(const QJsonObject& a) {
    const QString text = a.value("url").toString();
    // Strict parsing makes a malformed address invalid; the default tolerant mode would try to
    // repair it, and something other than the given text could be opened.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const QString with = a.value("with").toString();
    if (!url.isValid() || !QSet<QString>{"http", "https", "mailto", "tel"}.contains(scheme))
        return CommandResult::fail(u"Not allowed to open url "_s + text);
    // The name must match an entry exactly, so a path such as /tmp/vlc is refused.
    if (!with.isEmpty() && !knownOpeners().contains(with))
        return CommandResult::fail(u"Not allowed to open with "_s + with);
    if (!m_opener(url, with))
        return CommandResult::fail(u"Failed to open url "_s + text);
    return CommandResult::ok(QJsonValue());
}

// A stream address may carry the provider's user name and password in its path. It is written
// into a playlist only this user can read, below the runtime folder, and the player is given that
// file: the address never shows in a process list, a desktop's recent files or a terminal.
CommandResult HostBridge::openStreamCommand(const QJsonObject& a) {
    const QString text = a.value("url").toString();
    const QUrl url(text);
    static const QSet<QString> schemes = {"http", "https", "rtmp", "rtmps", "rtsp", "rtsps"};
    // The address becomes one line of the playlist, so a line break in it would add lines of its
    // own. The error leaves the address out, unlike the one in openUrl, because it may hold a
    // password.
    if (!url.isValid() || !schemes.contains(url.scheme().toLower()) || text.contains(QLatin1Char('\n')) ||
        text.contains(QLatin1Char('\r')))
        return CommandResult::fail(u"Not allowed to open this stream address"_s);
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    QDir dir(runtime + u"/com.tovin.kelora-streams"_s);
    if (!dir.exists() && !QDir().mkpath(dir.path()))
        return CommandResult::fail(u"Failed to prepare the stream for the external player"_s);
    // Applied on every call, since an existing folder may have wider rights. If the rights cannot
    // be set, the call stops before an address is written.
    if (!QFile::setPermissions(dir.path(),
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return CommandResult::fail(u"Failed to prepare the stream for the external player"_s);
    // Playlists of earlier calls have been read by their players long ago.
    const QDateTime stale = QDateTime::currentDateTimeUtc().addSecs(-3600);
    // Only playlists last modified over an hour ago go; younger ones may still be waiting for a
    // player to read them.
    for (const QFileInfo& old : dir.entryInfoList({u"*.m3u"_s}, QDir::Files))
        if (old.lastModified().toUTC() < stale)
            QFile::remove(old.filePath());
    const QString path = dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + u".m3u"_s);
    // simplified turns line breaks into spaces, which keeps the title within its #EXTINF line.
    QString title = a.value("title").toString().simplified();
    title.truncate(200);
    // NewOnly makes open fail if the file already exists. The steps are chained with &&, so the
    // address is written only after the owner-only rights are in place, and a short write counts
    // as failure.
    QFile file(path);
    const QByteArray body = ("#EXTM3U\n#EXTINF:-1," + title + u"\n"_s + text + u"\n"_s).toUtf8();
    // Private before anything is written into it.
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::NewOnly) &&
                         file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                         file.write(body) == body.size() && file.flush();
    file.close();
    // The error is read after close because closing can fail too. A partly written playlist is
    // removed rather than handed to a player.
    if (!written || file.error() != QFileDevice::NoError) {
        QFile::remove(path);
        return CommandResult::fail(u"Failed to prepare the stream for the external player"_s);
    }
    // After a successful start the file has to stay, because the player reads it in its own time;
    // a later call clears it away.
    if (!m_opener(QUrl::fromLocalFile(path), {})) {
        QFile::remove(path);
        return CommandResult::fail(u"No external player could be started for this stream"_s);
    }
    return CommandResult::ok(QJsonValue());
}

void HostBridge::openStream(const QString& url, const QString& title) {
    // Goes through invoke, so callers in the program get the same argument and address checks as
    // any other command. Nobody waits for the result; a failure only reaches the log.
    QCoro::connect(invoke(u"open_stream"_s, {{"url", url}, {"title", title}}), this,
                   [](const CommandResult& result) {
                       if (!result)
                           diag::warn(u"player"_s, result.error());
                   });
}

CommandResult HostBridge::openPath(const QJsonObject& a) {
    const QString path = a.value("path").toString();
    const QString with = a.value("with").toString();
    if (!insideDownloads(path, false))
        return CommandResult::fail(u"Not allowed to open path "_s + path);
    if (!with.isEmpty() && !knownOpeners().contains(with))
        return CommandResult::fail(u"Not allowed to open with "_s + with);
    // Opens the resolved path, the one the check judged, rather than the caller's spelling of it.
    if (!m_opener(QUrl::fromLocalFile(QFileInfo(path).canonicalFilePath()), with))
        return CommandResult::fail(u"Failed to open path "_s + path);
    return CommandResult::ok(QJsonValue());
}

CommandResult HostBridge::revealItems(const QJsonObject& a) {
    // Like open_path: only downloaded files, and a file manager per folder rather than per path.
    constexpr qsizetype maxPaths = 10;
    const QJsonArray paths = a.value("paths").toArray();
    if (paths.size() > maxPaths)
        return CommandResult::fail(u"Not allowed to reveal more than %1 paths"_s.arg(maxPaths));
    QStringList folders;
    for (const QJsonValue& p : paths) {
        const QString path = p.toString();
        // All paths are checked before any folder is opened, so one refused path fails the call
        // with nothing shown.
        if (!insideDownloads(path, false))
            return CommandResult::fail(u"Not allowed to reveal path "_s + path);
        // Two files a.mkv and b.mkv in the same folder give a single entry, so only one file
        // manager window is requested.
        const QString folder = QFileInfo(QFileInfo(path).canonicalFilePath()).path();
        if (!folders.contains(folder))
            folders.append(folder);
    }
    for (const QString& folder : folders)
        m_opener(QUrl::fromLocalFile(folder), {});
    return CommandResult::ok(QJsonValue());
}

CommandResult HostBridge::runShellOperation(const QString& name, const QJsonObject& a) {
    // Without a window every operation fails, including the state query.
    if (!m_window)
        return CommandResult::fail(u"No window is open"_s);
    if (name == "window_set_decorations")
        m_window->setDecorations(a.value("decorations").toBool());
    else if (name == "window_set_fullscreen")
        m_window->setFullscreen(a.value("fullscreen").toBool());
    else if (name == "window_set_simple_fullscreen") {
        // Of the operations that change the window, this one alone reports whether it worked.
        if (!m_window->setSimpleFullscreen(a.value("fullscreen").toBool()))
            return CommandResult::fail(u"Simple full screen is not supported"_s);
    } else if (name == "window_state")
        return CommandResult::ok(m_window->state());
    else if (name == "window_close" || name == "window_destroy")
        m_window->close();
    // Operations without a value of their own answer null. There is no branch for an unknown name,
    // so a command added to the loops in registerShellCommands needs one above, or it would
    // succeed without doing anything.
    return CommandResult::ok(QJsonValue());
}

} // namespace kelora
