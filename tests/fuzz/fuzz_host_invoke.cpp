// Host commands take their arguments from the page as JSON. The bridge's decoding must refuse every
// argument of the wrong shape before a command runs, and the shell commands must hand the opener
// nothing but web addresses, files inside the downloads folder and private stream playlists.
#include "downloads/download_manager.h"
#include "fuzz_check.h"
#include "host/host_bridge.h"
#include "platform/app_paths.h"
#include "platform/async.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

using namespace kelora;

namespace {

// One call to the opener, kept as it arrived so the target function can judge it after the command
// ends.
struct Opened {
    QUrl target;
    QString with;
};

// The opener appends here and the target function reads it, so the list must be emptied before
// each command.
QList<Opened>& opened() {
    static QList<Opened> list;
    return list;
}

// Built on the first call, which comes after LLVMFuzzerInitialize has set the environment and
// created the application. The bridge is never deleted, so no destructor runs for it at exit.
HostBridge& bridge() {
    static HostBridge* b = [] {
        auto* made = new HostBridge;
        // Nothing is launched: the call is only recorded, and true tells the command that opening
        // worked.
        made->setOpener([](const QUrl& target, const QString& with) {
            opened().append({target, with});
            return true;
        });
        // One command per way of declaring arguments; its body checks what reached it.
        const QList<ArgSpec> declared = {{"text", args::Kind::Text, true},
                                         {"flag", args::Kind::Bool, true},
                                         {"map", args::Kind::Object, true},
                                         {"list", args::Kind::TextList, true}};
        for (const bool required : {true, false}) {
            QList<ArgSpec> specs = declared;
            for (ArgSpec& s : specs)
                s.required = required;
            // The handler holds its own copy of specs, because the loop's list is gone by the time
            // a command runs.
            made->registerCommand({required ? "typed_required" : "typed_optional", specs,
                                   CommandSpec::Runs::MainThread, [specs](const QJsonObject& a) {
                                       for (const ArgSpec& s : specs) {
                                           const QJsonValue v = a.value(s.key);
                                           // An optional argument may be absent or null; any other
                                           // value must still match its kind. For typed_optional,
                                           // a null "flag" is skipped, while a text "flag" that
                                           // got this far fails the check.
                                           if (!s.required && (v.isUndefined() || v.isNull()))
                                               continue;
                                           FUZZ_CHECK(args::matches(v, s.kind));
                                       }
                                       return CommandResult::ok(QJsonValue(true));
                                   }});
        }
        return made;
    }();
    return *b;
}

// The input's first byte picks from this list by remainder: with eleven names, byte 21 gives index
// 10, open_stream. Reordering or adding names changes which command a saved input runs.
const QStringList& names() {
    static const QStringList list = {"typed_required",  "typed_optional",     "open_url",
                                     "open_path",       "reveal_item_in_dir", "window_set_fullscreen",
                                     "window_state",    "app_version",        "window_set_title",
                                     "no_such_command", "open_stream"};
    return list;
}

// What open_stream hands the opener: a playlist only its owner can read, in the program's own
// folder, of one entry whose address is a stream's; nothing the title holds adds a line.
bool privateStreamPlaylist(const QUrl& target) {
    const QFileInfo info(target.toLocalFile());
    // A single group or other bit is enough to refuse the file; the owner's bits are not looked
    // at.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (info.dir().dirName() != QLatin1String("com.tovin.kelora-streams") ||
        info.suffix() != QLatin1String("m3u") || (info.permissions() & others))
        return false;
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Three lines that each end in a newline split into four pieces, the last one empty. A newline
    // inside the title would make a fifth piece and fail the size test.
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.size() != 4 || lines[0] != "#EXTM3U" || !lines[1].startsWith("#EXTINF:-1,") ||
        !lines[3].isEmpty())
        return false;
    const QString scheme = QUrl(QString::fromUtf8(lines[2])).scheme().toLower();
    // The split cuts only at '\n', so a carriage return would stay inside its piece and has to be
    // looked for separately.
    return !lines[1].contains('\r') && !lines[2].contains('\r') &&
           QStringList{"http", "https", "rtmp", "rtmps", "rtsp", "rtsps"}.contains(scheme);
}

bool insideDownloads(const QUrl& target) {
    // Canonical paths have links and ".." resolved, and are empty for a file that does not exist.
    // An empty root must be refused, or the prefix would be just "/" and match every absolute
    // path. The added slash keeps a sibling such as "downloads-old" from passing as "downloads".
    const QString root = QFileInfo(AppPaths::downloadsDir()).canonicalFilePath();
    const QString path = QFileInfo(target.toLocalFile()).canonicalFilePath();
    return !root.isEmpty() && (path == root || path.startsWith(root + QLatin1Char('/')));
}

} // namespace

// libFuzzer calls this once, before the first input. The variables are set ahead of the
// application and the bridge, so both start with the temporary folders in place.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QTemporaryDir data;
    qputenv("KELORA_DATA_DIR", data.path().toUtf8());
    // open_stream writes its playlists into the runtime folder.
    QDir().mkpath(data.path() + QStringLiteral("/run"));
    // The XDG rules require the runtime folder to be accessible to its owner alone.
    QFile::setPermissions(data.path() + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", (data.path() + QStringLiteral("/run")).toUtf8());
    static QCoreApplication app(*argc, *argv);
    // A downloaded file and one outside the folder, for open_path and reveal_item_in_dir.
    QDir().mkpath(data.path() + QStringLiteral("/downloads"));
    // The files stay empty; they only need to exist for their canonical paths to resolve. The
    // second sits beside the downloads folder, within reach of a "../outside.mkv" path.
    for (const char* name : {"/downloads/movie.mkv", "/outside.mkv"}) {
        QFile f(data.path() + QLatin1String(name));
        f.open(QIODevice::WriteOnly);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const QString name = names().at(data[0] % names().size());
    // Bytes that are not JSON, or JSON that is not an object, become an empty argument object, so
    // the command still runs, with nothing given.
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
    const QJsonObject args = doc.object();

    opened().clear();
    // Waiting for the result comes first, so the list is read only once the command has answered.
    const CommandResult result = kelora::waitFor(bridge().invoke(name, args));
    if (!result)
        FUZZ_CHECK(!result.error().isEmpty());
    for (const Opened& o : opened()) {
        const QString scheme = o.target.scheme();
        FUZZ_CHECK(o.with.isEmpty() || o.with == QLatin1String("mpv") || o.with == QLatin1String("vlc") ||
                   o.with == QLatin1String("xdg-open") || o.with == QLatin1String("firefox") ||
                   o.with == QLatin1String("chromium") || o.with == QLatin1String("google-chrome") ||
                   o.with == QLatin1String("explorer"));
        // This case must come before the general one: a playlist is written to the runtime folder,
        // so the downloads rule does not fit it.
        if (o.target.isLocalFile() && name == QLatin1String("open_stream")) {
            FUZZ_CHECK(privateStreamPlaylist(o.target));
            // Removed only after the check has read it, so playlists do not pile up over a long
            // run.
            QFile::remove(o.target.toLocalFile());
        } else if (o.target.isLocalFile()) {
            FUZZ_CHECK(insideDownloads(o.target));
        } else
            FUZZ_CHECK(scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                       scheme == QLatin1String("mailto") || scheme == QLatin1String("tel"));
    }

    // The download request inside start_download's argument.
    const auto request = StartDownloadRequest::fromJson(args.value(QLatin1String("request")).toObject());
    if (request) {
        // The raw JSON is checked, not the parsed request, because a parsed field would no longer
        // show whether its source was a string. An empty string passes.
        const QJsonObject r = args.value(QLatin1String("request")).toObject();
        for (const char* key : {"id", "url", "fileName", "title", "type", "playlistId", "itemId"})
            FUZZ_CHECK(r.value(QLatin1String(key)).isString());
    }
    return 0;
}
