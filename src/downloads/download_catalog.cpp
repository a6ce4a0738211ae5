/*
 * Turns the JSON catalogue in the downloads folder into a sorted map and back. load() parses the
 * whole file and builds its entries through fromJson(); callers change the map and hand it to
 * save(), which formats it with serialise() and swaps the file in one step. Neither of them takes
 * the shared mutex: the caller holds lock() across the whole sequence, or two writers could each
 * save a map without the other's entry. One bad entry fails the whole load, so a caller that stops
 * there does not overwrite the file with a partial map.
 */
#include "download_catalog.h"

#include "platform/json_writer.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace kelora {

namespace {
// An absent value becomes JSON null rather than a missing key, so an entry lists the same keys
// whatever is known about the download.
QJsonValue text(const std::optional<QString>& v) {
    return v ? QJsonValue(*v) : QJsonValue();
}
QJsonValue flag(const std::optional<bool>& v) {
    return v ? QJsonValue(*v) : QJsonValue();
}
QJsonValue number(const std::optional<quint64>& v) {
    return v ? QJsonValue(static_cast<qint64>(*v)) : QJsonValue();
}

std::optional<QString> optText(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    // A value of another type reads as absent, just like null or a missing key: an etag of 5 gives
    // nullopt, not an error.
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}
std::optional<bool> optFlag(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isBool() ? std::optional<bool>(v.toBool()) : std::nullopt;
}
std::optional<quint64> optNumber(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    // The sign is checked before the cast, since -1 would otherwise turn into
    // 18446744073709551615.
    return v.isDouble() && v.toDouble() >= 0 ? std::optional<quint64>(static_cast<quint64>(v.toInteger()))
                                             : std::nullopt;
}
} // namespace

quint64 nowMs() {
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    // Casting a negative value to unsigned would give a time far in the future.
    return ms < 0 ? 0 : static_cast<quint64>(ms);
}

const QStringList DownloadCatalogEntry::keyOrder = {"id",
                                                    "url",
                                                    "remoteUrl",
                                                    "fileName",
                                                    "type",
                                                    "playlistId",
                                                    "itemId",
                                                    "episodeId",
                                                    "title",
                                                    "localPath",
                                                    "state",
                                                    "bytesDownloaded",
                                                    "bytesTotal",
                                                    "supportsResume",
                                                    "acceptsRanges",
                                                    "etag",
                                                    "lastModified",
                                                    "error",
                                                    "updatedAt"};

QJsonObject DownloadCatalogEntry::toJson() const {
    return QJsonObject{
        {"id", id},
        {"url", url},
        {"remoteUrl", remoteUrl},
        {"fileName", fileName},
        {"type", text(type)},
        {"playlistId", text(playlistId)},
        {"itemId", text(itemId)},
        {"episodeId", text(episodeId)},
        {"title", text(title)},
        {"localPath", text(localPath)},
        {"state", state},
        {"bytesDownloaded", static_cast<qint64>(bytesDownloaded)},
        {"bytesTotal", number(bytesTotal)},
        {"supportsResume", flag(supportsResume)},
        {"acceptsRanges", flag(acceptsRanges)},
        {"etag", text(etag)},
        {"lastModified", text(lastModified)},
        {"error", text(error)},
        {"updatedAt", static_cast<qint64>(updatedAt)},
    };
}

Result<DownloadCatalogEntry> DownloadCatalogEntry::fromJson(const QJsonObject& o) {
    // isString() is false for a missing key as well as for a wrong type, so both give the same
    // text.
    for (const char* key : {"id", "url", "fileName", "state"})
        if (!o.value(QLatin1String(key)).isString())
            return Result<DownloadCatalogEntry>::fail(u"missing field `%1`"_s.arg(key));
    if (!o.value("updatedAt").isDouble())
        return Result<DownloadCatalogEntry>::fail(u"missing field `updatedAt`"_s);
    DownloadCatalogEntry e;
    e.id = o.value("id").toString();
    e.url = o.value("url").toString();
    // Not among the required fields: a missing remoteUrl reads as an empty string, as a missing
    // bytesDownloaded further down reads as 0.
    e.remoteUrl = o.value("remoteUrl").toString();
    e.fileName = o.value("fileName").toString();
    e.type = optText(o, "type");
    e.playlistId = optText(o, "playlistId");
    e.itemId = optText(o, "itemId");
    e.episodeId = optText(o, "episodeId");
    e.title = optText(o, "title");
    e.localPath = optText(o, "localPath");
    e.state = o.value("state").toString();
    e.bytesDownloaded = optNumber(o, "bytesDownloaded").value_or(0);
    e.bytesTotal = optNumber(o, "bytesTotal");
    e.supportsResume = optFlag(o, "supportsResume");
    e.acceptsRanges = optFlag(o, "acceptsRanges");
    e.etag = optText(o, "etag");
    e.lastModified = optText(o, "lastModified");
    e.error = optText(o, "error");
    e.updatedAt = static_cast<quint64>(o.value("updatedAt").toInteger());
    return Result<DownloadCatalogEntry>::ok(e);
}

QMutex& DownloadCatalog::lock() {
    // Built on first use, which C++ makes thread-safe. QMutex is not recursive, so code that
    // already holds it must not call anything that locks it again.
    static QMutex mutex;
    return mutex;
}

QString DownloadCatalog::path(const QString& downloadsDir) {
    return downloadsDir + u"/catalog.json"_s;
}

Result<DownloadCatalog::Entries> DownloadCatalog::load(const QString& downloadsDir) {
    using R = Result<Entries>;
    const QString file = path(downloadsDir);
    // No file yet means an empty catalogue. A file that exists but has no content goes on to the
    // parser and fails there, since empty text is not valid JSON.
    if (!QFileInfo::exists(file))
        return R::ok({});
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return R::fail(u"Failed to open download catalog: "_s + f.errorString());
    const QByteArray data = f.readAll();
    // readAll() gives back what it got even when a read fails, so the error state is what tells a
    // cut-off file from a whole one.
    if (f.error() != QFileDevice::NoError)
        return R::fail(u"Failed to read download catalog: "_s + f.errorString());
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &err);
    if (err.error != QJsonParseError::NoError)
        return R::fail(
            u"Failed to parse download catalog: %1 at offset %2"_s.arg(err.errorString()).arg(err.offset));
    if (!doc.isObject())
        return R::fail(u"Failed to parse download catalog: expected a map"_s);
    Entries entries;
    const QJsonObject root = doc.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (!it->isObject())
            return R::fail(u"Failed to parse download catalog: entry %1 is not a map"_s.arg(it.key()));
        auto entry = DownloadCatalogEntry::fromJson(it->toObject());
        if (!entry)
            return R::fail(u"Failed to parse download catalog: "_s + entry.error());
        // The map key comes from the JSON key, not from the entry's own id field.
        entries.insert(it.key().toUtf8(), entry.value());
    }
    return R::ok(entries);
}

QByteArray DownloadCatalog::serialise(const Entries& entries) {
    if (entries.isEmpty())
        return "{}";
    QByteArray out = "{";
    bool first = true;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        // The separator goes in front of an entry, so no comma trails the last one.
        out += first ? "\n  " : ",\n  ";
        first = false;
        out += json::write(QJsonValue(QString::fromUtf8(it.key())));
        out += ": ";
        // Shifts the entry's own lines two spaces in, to sit under its key. Text values stay as
        // they are, because JSON writes a line break inside a string as an escape, not as a raw
        // one.
        out += json::write(it->toJson(), {DownloadCatalogEntry::keyOrder}, true).replace("\n", "\n  ");
    }
    out += "\n}";
    return out;
}

Status DownloadCatalog::save(const QString& downloadsDir, const Entries& entries) {
    // Returning before a successful commit() makes QSaveFile discard its temporary file, so the
    // failure paths below leave the old catalogue as it was.
    QSaveFile f(path(downloadsDir));
    if (!f.open(QIODevice::WriteOnly))
        return Status::fail(u"Failed to write download catalog: "_s + f.errorString());
    const QByteArray data = serialise(entries);
    if (f.write(data) != data.size() || !f.commit())
        return Status::fail(u"Failed to write download catalog: "_s + f.errorString());
    return okStatus();
}

} // namespace kelora
