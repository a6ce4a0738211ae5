#pragma once

#include <QString>
#include <optional>

namespace kelora {

using Qt::Literals::StringLiterals::operator""_s;

struct StorageReport {
    quint64 usage = 0;
    quint64 quota = 0;
    int percent = 0;
};

// "1023 B", "1.0 KB", "1.5 MB", "2.00 GB" (units of 1024).
QString formatStorageSize(quint64 bytes);
// Rounds halves upward; logs the usage line and, above 80 %, a warning.
std::optional<StorageReport> reportStorage(quint64 usage, quint64 quota, const QString& label);
// Usage = bytes of the program's local data (databases, settings, downloads); quota = usage plus
// the free space of the volume holding it. Blocking: call from a worker thread.
std::optional<StorageReport> reportStorage(const QString& label = u"storage"_s);

} // namespace kelora
