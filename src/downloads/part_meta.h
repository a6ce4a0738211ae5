#pragma once

#include "download_probe.h"
#include "platform/result.h"

#include <QString>
#include <optional>

namespace kelora {

// What a partial download was fetched against, kept in "{file}.meta.json" to decide on resuming.
struct PartMeta {
    QString url;
    std::optional<QString> etag, lastModified;
    bool acceptsRanges = false;
    std::optional<quint64> bytesTotal;
    // The download the partial file belongs to; absent in files written before it was kept.
    std::optional<QString> id;

    // The fields in the order of the file.
    static const QStringList keyOrder;

    static PartMeta fromProbe(const QString& url, const DownloadProbeResult& probe);
    // Absent or unreadable gives nullopt.
    static std::optional<PartMeta> read(const QString& file);
    Status write(const QString& file) const;
};

// A partial file may be continued only when both sides honour ranges and the validators agree.
bool canResume(const std::optional<PartMeta>& stored, const DownloadProbeResult& probe);

} // namespace kelora
