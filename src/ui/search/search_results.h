#pragma once

#include "catalog/search_names.h"
#include "live_names.h"

#include <QHash>
#include <QString>
#include <QVariantMap>
#include <array>
#include <memory>
#include <vector>

// What a search found: four sections in a fixed order, each with one group per provider that has
// matches, each group the positions of its items in a list that knows how to show and open them.
namespace kelora::search {

enum class Section { Channels, Programs, Movies, Series };
inline constexpr int sectionCount = 4;

QString sectionType(Section s);  // "channels", "programs", "movies", "series"
QString sectionLabel(Section s); // "TV Channels", "Programs (EPG)", "Movies", "Series"
QString sectionIcon(Section s);  // a name of the control kit's icons

// The items one section of one provider can show.
class ResultSource {
public:
    virtual ~ResultSource() = default;
    virtual QString title(quint32 item) const = 0;
    // Empty when the item has none.
    virtual QString meta(quint32 item) const = 0;
    // The item's logo or poster address, when the source holds one.
    virtual QString picture(quint32) const { return {}; }
    // The key posters are looked up by for sources that hold none (the stream's key).
    virtual QString key(quint32) const { return {}; }
    // "{section prefix}-{provider id}-..." (one result's identity).
    virtual QString itemId(const QString& playlistId, quint32 item) const = 0;
    // What MainShell::openItem needs to show the item on its own page.
    virtual QVariantMap openRequest(const QString& playlistId, quint32 item) const = 0;
};

// Category names by category id, for a result's second line.
using CategoryNames = std::shared_ptr<const QHash<QString, QString>>;

std::shared_ptr<const ResultSource> channelSource(std::shared_ptr<const ChannelNames> channels,
                                                  CategoryNames categories = {});
// Programmes open on their channel, looked up among `channels` by guide id.
std::shared_ptr<const ResultSource> programSource(std::shared_ptr<const GuideNames> guide,
                                                  std::shared_ptr<const ChannelNames> channels);
std::shared_ptr<const ResultSource> catalogSource(Section section,
                                                  std::shared_ptr<const catalog::SearchNames> names,
                                                  CategoryNames categories = {});

struct ResultGroup {
    QString playlistId;
    QString playlistName;
    std::shared_ptr<const ResultSource> source;
    std::vector<quint32> items;
};

using SearchResults = std::array<std::vector<ResultGroup>, sectionCount>;

} // namespace kelora::search
