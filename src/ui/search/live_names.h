#pragma once

#include "catalog/search_names.h"

#include <QHash>
#include <QJsonArray>
#include <QString>
#include <memory>

// A provider's live channels and programme guide, as the loader holds them in memory, with their
// texts folded for search. Folding is done once per list: the prepared form is kept for as long as
// the loader keeps handing out the very same list.
namespace kelora::search {

struct ChannelNames {
    QJsonArray streams; // the loader's list, in provider order
    catalog::FoldedTexts names;
    QHash<QString, quint32> byGuideId; // first channel of each `epg_channel_id`
};

struct GuideNames {
    QJsonArray programs;
    catalog::FoldedTexts texts; // each programme's title, then its description

    // Positions of the programmes whose title or description contains the needle.
    std::vector<quint32> find(QByteArrayView needle) const;
};

// For worker threads: the prepared form of the list, made now or taken from the last search.
std::shared_ptr<const ChannelNames> channelNames(const QString& playlistId, const QJsonArray& streams);
std::shared_ptr<const GuideNames> guideNames(const QString& playlistId, const QJsonArray& programs);

} // namespace kelora::search
