#pragma once

#include "mapped_section.h"
#include "platform/kinds.h"
#include "platform/result.h"

#include <QCoroTask>
#include <QString>
#include <memory>

namespace kelora::catalog {

// Caches one freshly mapped content type of a provider: the whole-catalogue record (with what the
// name search keeps of it) only when its version differs from the stored one, then the categories
// and the title index, with the meta record's count, all in one transaction: a failed write (a full
// disk) keeps everything as it was, logs its line and is returned.
// True when the stored version was the same, that is the whole-catalogue record was kept. The
// section is released on the database thread: pass the last reference. The write-ahead log is
// copied back into the database only after the `last` section of a load, so that the copying
// never competes with the load's own writes.
QCoro::Task<Result<bool>> cacheSection(QString playlistId, ContentType type,
                                       std::shared_ptr<const MappedSection> section, QString fetchedAt,
                                       bool last = true);

} // namespace kelora::catalog
