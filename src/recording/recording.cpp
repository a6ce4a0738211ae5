/*
 * Turns a recording into JSON and back and chooses the name of its file. Reading is strict about
 * the state and the three identifiers, without which a record is refused, and lenient about the
 * rest, where a missing field becomes empty or 0. File names are built from the channel, the title
 * and the local start time, then numbered when the folder already holds the same name.
 */
#include "recording.h"

#include "downloads/download_names.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
// One table serves both directions, so a text that is written can be read again. These texts are
// stored: after renaming one, fromJson() would refuse the records that hold the old text.
constexpr std::pair<Recording::State, const char*> stateNames[] = {
    {Recording::State::Scheduled, "scheduled"}, {Recording::State::Recording, "recording"},
    {Recording::State::Done, "done"},           {Recording::State::Incomplete, "incomplete"},
    {Recording::State::Failed, "failed"},
};
} // namespace

// A state without a row in the table gives an empty text, which stateFromText() does not accept.
QString Recording::stateText(State state) {
    for (const auto& [s, name] : stateNames)
        if (s == state)
            return QString::fromLatin1(name);
    return {};
}

std::optional<Recording::State> Recording::stateFromText(const QString& text) {
    for (const auto& [s, name] : stateNames)
        if (text == QLatin1String(name))
            return s;
    return std::nullopt;
}

// Times and sizes go out as doubles, which hold whole numbers exactly up to 2^53, far beyond any
// present time in milliseconds. The waiting reason is left out because it is worked out again in
// each run.
QJsonObject Recording::toJson() const {
    return QJsonObject{
        {"id", id},
        {"playlistId", playlistId},
        {"channelId", channelId},
        {"channelName", channelName},
        {"title", title},
        {"programmeStart", double(programmeStart)},
        {"startAt", double(startAt)},
        {"endAt", double(endAt)},
        {"state", stateText(state)},
        {"fileName", fileName},
        {"bytes", double(bytes)},
        {"error", error},
        {"startedAt", double(startedAt)},
        {"endedAt", double(endedAt)},
    };
}

std::optional<Recording> Recording::fromJson(const QJsonObject& o) {
    const auto state = stateFromText(o.value("state"_L1).toString());
    Recording r;
    r.id = o.value("id"_L1).toString();
    r.playlistId = o.value("playlistId"_L1).toString();
    r.channelId = o.value("channelId"_L1).toString();
    // An unknown state or a missing identifier refuses the whole record, since it could not be
    // matched to a channel or moved on.
    if (!state || r.id.isEmpty() || r.playlistId.isEmpty() || r.channelId.isEmpty())
        return std::nullopt;
    r.state = *state;
    r.channelName = o.value("channelName"_L1).toString();
    r.title = o.value("title"_L1).toString();
    r.programmeStart = qint64(o.value("programmeStart"_L1).toDouble());
    r.startAt = qint64(o.value("startAt"_L1).toDouble());
    r.endAt = qint64(o.value("endAt"_L1).toDouble());
    // Only a bare name inside the downloads folder: a stored path never leads elsewhere.
    const QString name = o.value("fileName"_L1).toString();
    // "x/a.ts" reduces to "a.ts", differs from the stored text and is dropped. The record itself
    // stays, with hasFile() false. The dot names need their own test because fileName() returns
    // them unchanged.
    if (!name.isEmpty() && QFileInfo(name).fileName() == name && name != ".."_L1 && name != "."_L1)
        r.fileName = name;
    r.bytes = qint64(o.value("bytes"_L1).toDouble());
    r.error = o.value("error"_L1).toString();
    r.startedAt = qint64(o.value("startedAt"_L1).toDouble());
    r.endedAt = qint64(o.value("endedAt"_L1).toDouble());
    return r;
}

namespace recording {

QString fileNameFor(const QString& channelName, const QString& title, qint64 startMs) {
    // Hours and minutes are joined by a hyphen because a colon is not allowed in Windows file
    // names.
    const QString when =
        QDateTime::fromMSecsSinceEpoch(startMs).toLocalTime().toString(u"yyyy-MM-dd HH-mm"_s);
    QStringList parts{channelName.trimmed().isEmpty() ? u"Recording"_s : channelName};
    if (!title.trimmed().isEmpty())
        parts << title;
    // The date last, so that a long title is cut before the date goes: the base keeps 100
    // characters, the date and extension follow.
    QString base = sanitizeFilePart(parts.join(u" - "_s)).left(100);
    // No hidden file, and no name of separators alone (a name in another script).
    while (!base.isEmpty() && (base.front() == u'.' || base.front() == u'-' || base.front() == u'_'))
        base.remove(0, 1);
    // Stripping can leave nothing, and the name would then begin with the hyphen that is put
    // before the date.
    if (base.isEmpty())
        base = u"Recording"_s;
    return base + u"-"_s + sanitizeFilePart(when) + u".ts"_s;
}

// With "a.ts" and "a-2.ts" present, "a.ts" becomes "a-3.ts". Nothing is created here, so the name
// is free only until a file takes it.
QString uniqueFileName(const QString& dir, const QString& wanted) {
    const QDir d(dir);
    if (!d.exists(wanted))
        return wanted;
    const QFileInfo info(wanted);
    // The complete base name keeps inner dots: "a.b.ts" splits into "a.b" and "ts", so the number
    // lands before the extension.
    const QString base = info.completeBaseName();
    const QString ext = info.suffix();
    for (int n = 2;; ++n) {
        const QString name = u"%1-%2.%3"_s.arg(base).arg(n).arg(ext);
        if (!d.exists(name))
            return name;
    }
}

} // namespace recording
} // namespace kelora
