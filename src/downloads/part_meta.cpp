/*
 * Keeps a small JSON record of the server state a partial download was fetched against, and judges
 * whether the partial file still fits. fromProbe builds the record, write and read carry it to
 * disk and back, and canResume compares it with a fresh probe.
 */
#include "part_meta.h"

#include "platform/json_writer.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace kelora {

// The id is left empty; a caller that wants it in the file sets it before write.
PartMeta PartMeta::fromProbe(const QString& url, const DownloadProbeResult& probe) {
    return PartMeta{url, probe.etag, probe.lastModified, probe.acceptsRanges, probe.contentLength, {}};
}

std::optional<PartMeta> PartMeta::read(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    const QJsonObject o = doc.object();
    // Only url and acceptsRanges are required; an optional field of the wrong type is treated as
    // absent.
    if (!doc.isObject() || !o.value("url").isString() || !o.value("acceptsRanges").isBool())
        return std::nullopt;
    PartMeta m;
    m.url = o.value("url").toString();
    if (o.value("etag").isString())
        m.etag = o.value("etag").toString();
    if (o.value("lastModified").isString())
        m.lastModified = o.value("lastModified").toString();
    m.acceptsRanges = o.value("acceptsRanges").toBool();
    if (o.value("bytesTotal").isDouble())
        m.bytesTotal = static_cast<quint64>(o.value("bytesTotal").toInteger());
    if (o.value("id").isString())
        m.id = o.value("id").toString();
    return m;
}

const QStringList PartMeta::keyOrder = {"url", "etag", "lastModified", "acceptsRanges", "bytesTotal", "id"};

Status PartMeta::write(const QString& file) const {
    QJsonObject o{
        {"url", url},
        {"etag", etag ? QJsonValue(*etag) : QJsonValue()},
        {"lastModified", lastModified ? QJsonValue(*lastModified) : QJsonValue()},
        {"acceptsRanges", acceptsRanges},
        {"bytesTotal", bytesTotal ? QJsonValue(static_cast<qint64>(*bytesTotal)) : QJsonValue()},
    };
    if (id)
        o.insert("id", *id);
    // QSaveFile replaces the target only on commit, so a failed write leaves the earlier record
    // intact.
    QSaveFile f(file);
    const QByteArray data = json::write(o, {keyOrder}, true);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
        return Status::fail(u"Failed to write part metadata: "_s + f.errorString());
    return okStatus();
}

// An ETag outranks the date: stored "a" against probed "b" is refused even when the dates match,
// and so is a probe with an ETag when none was stored. The url, bytesTotal and id are not
// compared.
bool canResume(const std::optional<PartMeta>& stored, const DownloadProbeResult& probe) {
    if (!stored || !stored->acceptsRanges || !probe.acceptsRanges)
        return false;
    if (stored->etag)
        return probe.etag == stored->etag;
    return !probe.etag && probe.lastModified == stored->lastModified;
}

} // namespace kelora
