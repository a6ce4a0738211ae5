#pragma once

#include <QJsonArray>
#include <QString>
#include <functional>

namespace kelora {

// A progress report of a catalogue load: step "categories", "live", "vod", "series" or "done";
// progress 0 when the step starts, 1 when it ends. Called on the caller's thread.
using ProgressFn = std::function<void(const QString& step, int progress)>;

// One content type of a provider's catalogue as the provider sent it: raw category objects and
// raw item objects, every field copied unchanged (a category_id of 5 stays a number, "5" text).
struct CatalogSection {
    QJsonArray categories;
    QJsonArray streams;
};

// A provider's whole catalogue. M3U providers fill `live` only.
struct ProviderCatalog {
    CatalogSection live;
    CatalogSection vod;
    CatalogSection series;
    QString guideUrl; // an M3U playlist's own guide address, from its header line
};

} // namespace kelora
