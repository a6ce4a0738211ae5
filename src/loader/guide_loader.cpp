#include "guide_loader.h"

#include "catalog/provider_data.h"
#include "provider/xmltv.h"

#include <QDateTime>

namespace kelora {

QCoro::Task<Result<QJsonArray>> loadGuide(ProviderRecord provider, bool force) {
    using R = Result<QJsonArray>;
    const std::optional<QString> url = guideUrlOf(provider);
    if (!url)
        co_return R::ok({});
    if (!force) {
        const std::optional<QJsonArray> cached = co_await catalog::getGuide(provider.id);
        if (cached && !cached->isEmpty()) {
            const std::optional<ProviderMeta> meta = co_await catalog::getMeta(provider.id);
            if (!isGuideTimeStale(meta ? meta->epg_last_fetched_at : std::nullopt))
                co_return R::ok(*cached);
        }
    }
    const auto fetched = co_await fetchGuide(*url, provider.id);
    if (!fetched)
        co_return R::fail(fetched.error());
    const QJsonArray programmes = programmesToJson(fetched.value());
    co_await catalog::putGuide(provider.id, programmes);
    std::optional<ProviderMeta> meta = co_await catalog::getMeta(provider.id);
    if (meta) {
        meta->epg_last_fetched_at = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        co_await catalog::putMeta(*meta);
    }
    co_return R::ok(programmes);
}

} // namespace kelora
