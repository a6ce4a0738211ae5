/*
 * Sums up the disk space the data folder takes and reports it as usage, quota and whole percent.
 * The overload that takes only a label walks the folder and asks its volume for the free space. It
 * passes both figures to the other overload, which does the arithmetic, logs the result and
 * returns it.
 */
#include "storage_report.h"

#include "platform/app_paths.h"
#include "platform/diagnostics.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QStorageInfo>

using namespace Qt::StringLiterals;

namespace kelora {

QString formatStorageSize(quint64 bytes) {
    constexpr double kb = 1024.0, mb = kb * 1024.0, gb = mb * 1024.0;
    const auto b = static_cast<double>(bytes);
    if (b < kb)
        return u"%1 B"_s.arg(bytes);
    if (b < mb)
        return u"%1 KB"_s.arg(b / kb, 0, 'f', 1);
    if (b < gb)
        return u"%1 MB"_s.arg(b / mb, 0, 'f', 1);
    return u"%1 GB"_s.arg(b / gb, 0, 'f', 2);
}

std::optional<StorageReport> reportStorage(quint64 usage, quint64 quota, const QString& label) {
    // Guards the division below. The folder overload also relies on it, passing quota 0 when the
    // free space is unknown.
    if (usage == 0 || quota == 0) {
        diag::warn(label, u"Storage estimate API unavailable"_s);
        return std::nullopt;
    }
    StorageReport r{usage, quota, 0};
    // Nearest integer, halves upward, in integer arithmetic so that 80.5 % never reads as 80.
    r.percent = static_cast<int>((usage * 200 / quota + 1) / 2);
    diag::warn(
        label,
        u"Storage: %1 / %2 (%3%)"_s.arg(formatStorageSize(usage), formatStorageSize(quota)).arg(r.percent));
    if (r.percent > 80)
        diag::warn(label, u"⚠ Storage usage high (%1%). Consider clearing old playlists."_s.arg(r.percent));
    return r;
}

std::optional<StorageReport> reportStorage(const QString& label) {
    const QString dir = AppPaths::dataDir();
    quint64 used = 0;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        used += static_cast<quint64>(it.fileInfo().size());
    }
    const QStorageInfo volume(dir);
    // -1 stands for unknown; a full volume gives 0 and still gets a report.
    const qint64 free = volume.isValid() ? volume.bytesAvailable() : -1;
    if (free < 0)
        return reportStorage(used, 0, label);
    return reportStorage(used, used + static_cast<quint64>(free), label);
}

} // namespace kelora
