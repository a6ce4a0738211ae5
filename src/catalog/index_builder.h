#pragma once

#include "db.h"
#include "mapped_section.h"
#include "platform/kinds.h"

#include <QJsonArray>
#include <QString>
#include <optional>

// The title index pipeline: a catalogue's records become index rows (sort keys and compact JSON,
// made in slices on the compute threads) and are written beside the caller, touching only the rows
// that changed. Blocking; runs inside the caller's connection and throws db::Error on failure.
namespace kelora::catalog::store {

// Replaces the pair's index rows and count in one write transaction; returns the count.
qint64 writeIndex(db::Connection& c, const QString& playlistId, ContentType type, const QJsonArray& streams);
// The same from a mapped section, whose rows are ready.
qint64 writeIndex(db::Connection& c, const QString& playlistId, ContentType type,
                  const MappedSection& section);
// A freshly fetched catalogue of one type in one write transaction: the whole-catalogue record
// (unless `fetchedAt` is none: an unchanged catalogue keeps it), the categories record, the index
// with its count and the count in the provider's meta record. A crash or a full disk leaves all of
// them from the same fetch.
qint64 putCatalog(db::Connection& c, const QString& playlistId, ContentType type,
                  const MappedSection& section, const std::optional<QString>& fetchedAt);
// Rebuilds the pair's index, count and categories record from its whole-catalogue record in one write
// transaction; the number of items indexed, 0 without a record.
qint64 rebuildIndex(db::Connection& c, const QString& playlistId, ContentType type);

} // namespace kelora::catalog::store
