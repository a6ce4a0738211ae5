/*
 * Gathers what a MediaEngine reports into optional fields, where an unset field means unknown.
 * Because of() leaves unknown facts unset, merging a later snapshot cannot erase a known one, and
 * toJson() omits them.
 */
#include "stream_stats.h"

#include "media_engine.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace kelora {

void StreamStats::merge(const StreamStats& other) {
    if (other.resolution)
        resolution = other.resolution;
    if (other.bitrateKbps)
        bitrateKbps = other.bitrateKbps;
    if (other.codecs)
        codecs = other.codecs;
}

QJsonObject StreamStats::toJson() const {
    QJsonObject o;
    if (resolution)
        o.insert("resolution", *resolution);
    if (bitrateKbps)
        o.insert("bitrateKbps", *bitrateKbps);
    if (codecs)
        o.insert("codecs", *codecs);
    return o;
}

QString StreamStats::resolutionText(int width, int height) {
    return u"%1\u00d7%2"_s.arg(width).arg(height);
}

StreamStats StreamStats::of(const MediaEngine& engine) {
    StreamStats s;
    const int level = engine.currentVariant();
    // An index outside the list, such as -1, means no variant; a variant lacking either dimension
    // also falls back to the decoded size.
    const bool variant = level >= 0 && level < engine.variants().size();
    if (variant && engine.variants()[level].width > 0 && engine.variants()[level].height > 0)
        s.resolution = resolutionText(engine.variants()[level].width, engine.variants()[level].height);
    else if (engine.videoSize().width() > 0 && engine.videoSize().height() > 0)
        s.resolution = resolutionText(engine.videoSize().width(), engine.videoSize().height());
    if (engine.bitrateKbps() > 0)
        s.bitrateKbps = engine.bitrateKbps();
    QStringList codecs;
    // Skipping empty names avoids a dangling separator: audio alone gives "aac", not " / aac".
    for (const QString& c : {engine.videoCodec(), engine.audioCodec()})
        if (!c.isEmpty())
            codecs << c;
    if (!codecs.isEmpty())
        s.codecs = codecs.join(u" / "_s);
    return s;
}

} // namespace kelora
