#pragma once

#include "platform/kinds.h"

#include <QCollatorSortKey>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace kelora::vod {
Q_NAMESPACE
QML_NAMED_ELEMENT(VodSort)

// The orders of the poster grid, in menu order; in QML VodSort.TitleAsc and so on.
enum class SortMode {
    TitleAsc,
    TitleDesc,
    YearDesc,
    YearAsc,
    RatingDesc,
    RatingAsc,
    DurationDesc,
    DurationAsc
};
Q_ENUM_NS(SortMode)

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

// The special entries, "All movies"/"All series", then the provider's categories.
QList<CategoryDescriptor> descriptors(ContentType type, const QJsonArray& categories);

// A sort mode with the text it is stored as ("title_asc", ...) and its menu label.
struct SortOption {
    SortMode mode;
    QString id;
    QString label;
};
// Every mode, in menu order.
const QList<SortOption>& sortOptions();
std::optional<SortMode> sortModeFromId(const QString& id);
QString sortModeId(SortMode mode);
bool sortsByDuration(SortMode mode);
// The number a year, rating or duration mode compares; none when the item has none.
std::optional<double> sortNumber(const VodItem& item, SortMode mode);
std::optional<double> durationMinutes(const QString& duration);
// Sorts in place by a sort mode.
void sortItems(QList<VodItem>& items, SortMode mode);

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
