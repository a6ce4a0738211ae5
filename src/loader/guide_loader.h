#pragma once

#include "platform/result.h"
#include "provider/provider_record.h"

#include <QCoroTask>
#include <QJsonArray>

namespace kelora {

// A provider's programme guide: the cached one while it is fresh (under 8 hours) unless forced,
// else downloaded, stored and stamped in the provider's meta record. No guide URL: an empty list.
QCoro::Task<Result<QJsonArray>> loadGuide(ProviderRecord provider, bool force = false);

// The record with the guide its cached M3U playlist named, which the account's record lacks.
QCoro::Task<ProviderRecord> withPlaylistGuide(ProviderRecord provider);

} // namespace kelora
