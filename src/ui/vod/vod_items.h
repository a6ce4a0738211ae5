#pragma once

#include "platform/kinds.h"

#include <QCollatorSortKey>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kelora::vod {

// A movie or a series as the screens show it: the catalogue record plus the derived fields.
struct VodItem {
    QJsonObject record;
    QString id; // movieId or seriesId
    QString title;
    QString poster;
    QString backdrop;
    QString year;
    QString duration;
    QString rating;
    QString categoryId; // text of `category_id`
    std::optional<QCollatorSortKey> titleKey;
};

VodItem movieItem(const QJsonObject& record);
VodItem seriesItem(const QJsonObject& record);
VodItem makeItem(ContentType type, const QJsonObject& record);
// Items of a whole array, with their title keys; safe on any thread.
QList<VodItem> makeItems(ContentType type, const QJsonArray& records);

// "1h 45m", "45m", the raw text, or empty.
QString movieDuration(const QJsonValue& runTime);
// "45m episodes", the raw text, or empty.
QString seriesDuration(const QJsonValue& runTime);

struct CategoryDescriptor {
    QString id;
    QString name;
    QString kind; // "special", "all" or "provider"
};

// Categories with a whole-word year first (newest first), the rest by name in the user's locale.
QJsonArray yearOrdered(QJsonArray categories);
// The special entries, "All movies"/"All series", then the provider's categories.
QList<CategoryDescriptor> descriptors(ContentType type, const QJsonArray& categories);

// Sort modes in menu order, with their labels.
struct SortMode {
    QString id;
    QString label;
};
const QList<SortMode>& sortModes();
bool isSortMode(const QString& id);
// The number a year, rating or duration mode compares; none when the item has none.
std::optional<double> sortNumber(const VodItem& item, const QString& mode);
std::optional<double> durationMinutes(const QString& duration);
// Sorts in place by a sort mode (not "history").
void sortItems(QList<VodItem>& items, const QString& mode);

// One episode of a series and the seasons built from `get_series_info`'s `episodes`.
struct Episode {
    QString id;
    int season = 0;
    int episodeNum = 0;
    QString title;
    QString extension;
    QString duration, plot, image, directSource;
};
struct Season {
    int season = 0;
    QString label;
    QList<Episode> episodes;
};
QList<Season> buildSeasons(const QJsonValue& episodes);

} // namespace kelora::vod
