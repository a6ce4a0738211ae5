#pragma once

#include "xmltv.h"

#include <QList>
#include <functional>
#include <memory>

namespace kelora {

// The bytes of a downloaded guide, plain or gzip, read as they arrive: a gzip body (known by its
// magic bytes) is unpacked block by block into the XMLTV reader, so neither the packed nor the
// unpacked guide is ever held whole. The read fails as too large when the programmes kept pass
// `limit` bytes of text, when more than `maxReadBytes` of XML pass through, or when packed bytes
// unpack beyond `maxPackRatio` times their size (a bomb, not a guide).
class GuideFeed {
public:
    enum class Error { None, Invalid, TooLarge };
    using Sink = std::function<void(QList<Programme>&&)>;
    static constexpr qint64 maxReadBytes = 16LL * 1024 * 1024 * 1024;
    static constexpr qint64 maxPackRatio = 200;

    // Keeps the programmes with stop > from and start <= to (of `channels` only, when given) and
    // hands them to `sink` in batches.
    GuideFeed(qint64 from, qint64 to, qint64 limit, Sink sink,
              std::shared_ptr<const XmltvReader::Channels> channels = {});
    ~GuideFeed();
    GuideFeed(const GuideFeed&) = delete;
    GuideFeed& operator=(const GuideFeed&) = delete;

    // False once the read has failed.
    bool push(const char* data, size_t size);
    bool finish();
    Error error() const;
    // The error's text for the user (guide_text), empty without one.
    QString errorText() const;
    bool compressed() const;

    static bool isGzip(const char* data, size_t size);

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace kelora
