// The downloads folder's own files: "catalog.json" and a partial file's ".meta.json". Whatever a
// damaged or hand-edited file holds, reading it never crashes, and what was read is written and
// read back unchanged.
#include "downloads/download_catalog.h"
#include "downloads/part_meta.h"
#include "fuzz_check.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

using namespace kelora;

namespace {

// The directory is a function static, made on the first input and shared by the later ones, so
// files written for one input are still there when the next begins.
QString folder() {
    static QTemporaryDir dir;
    FUZZ_CHECK(dir.isValid());
    return dir.path();
}

// Truncating matters because the same two paths are reused: without it, a short input would keep
// the tail of a longer one before it.
void put(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(f.write(bytes) == bytes.size());
}

bool same(const DownloadCatalogEntry& a, const DownloadCatalogEntry& b) {
    return a.toJson() == b.toJson();
}

bool same(const PartMeta& a, const PartMeta& b) {
    return a.url == b.url && a.etag == b.etag && a.lastModified == b.lastModified &&
           a.acceptsRanges == b.acceptsRanges && a.bytesTotal == b.bytesTotal && a.id == b.id;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString dir = folder();

    put(DownloadCatalog::path(dir), bytes);
    const auto entries = DownloadCatalog::load(dir);
    if (entries) {
        FUZZ_CHECK(DownloadCatalog::save(dir, entries.value()).isOk());
        const auto again = DownloadCatalog::load(dir);
        FUZZ_CHECK(again.isOk());
        // The key lists must match before the loop below, since value() on a missing key returns a
        // default entry, not a failure.
        FUZZ_CHECK(again.value().keys() == entries.value().keys());
        for (auto it = entries.value().begin(); it != entries.value().end(); ++it)
            FUZZ_CHECK(same(it.value(), again.value().value(it.key())));
    } else {
        // Refusing damaged bytes is a valid outcome, but the error must open with these words.
        FUZZ_CHECK(entries.error().startsWith(QLatin1String("Failed to")));
    }

    // The same bytes now go to the second reader, whatever the catalogue made of them.
    const QString meta = dir + QStringLiteral("/part.meta.json");
    put(meta, bytes);
    if (const auto read = PartMeta::read(meta)) {
        FUZZ_CHECK(read->write(meta).isOk());
        const auto again = PartMeta::read(meta);
        FUZZ_CHECK(again && same(*read, *again));
    }
    return 0;
}
