#pragma once

#include "account/account_client.h"
#include "platform/kinds.h"
#include "platform/result.h"
#include "provider/catalog_types.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <memory>

namespace kelora {

struct LoadResult {
    bool changed = false;
    QList<ContentType> types; // those that got a new catalogue version, in live, vod, series order
};

// Fetches one provider's whole catalogue, maps it into the cached records and rewrites the cache,
// the title index and the provider's meta record. Nothing is written before the whole fetch has
// succeeded; a type whose catalogue version is unchanged keeps its whole-catalogue record.
QCoro::Task<Result<LoadResult>> loadAndCacheData(std::shared_ptr<AccountClient> client, QString playlistId,
                                                 ProgressFn progress = {});

} // namespace kelora
