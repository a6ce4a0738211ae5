#pragma once

#include "host/http_client.h"
#include "platform/result.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace kelora {

struct DownloadProbeResult {
    bool supported = false;
    std::optional<QString> reason;
    std::optional<quint64> contentLength;
    std::optional<QString> contentType;
    bool acceptsRanges = false;
    std::optional<QString> etag;
    std::optional<QString> lastModified;

    // The fields in the order files and peers expect them (json::write).
    static const QStringList keyOrder;

    QJsonObject toJson() const;
    static DownloadProbeResult unsupported(const QString& reason);
};

// A decimal unsigned 64-bit number with at most one leading "+"; anything else is nullopt.
std::optional<quint64> parseHeaderU64(const QByteArray& text);

DownloadProbeResult analyseHeaders(const QString& url, int status, const HttpHeaders& headers);

// Blocking (two requests of at most 8 s each); call from a worker thread.
Result<DownloadProbeResult> probeDownload(const QString& url);

} // namespace kelora
