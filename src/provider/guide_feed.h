#pragma once

#include "xmltv.h"

#include <QList>
#include <functional>
#include <memory>

namespace kelora {

// The bytes of a downloaded guide, plain or gzip, read as they arrive: a gzip body (known by its
// magic bytes) is unpacked block by block into the XMLTV reader, so neither the packed nor the
// unpacked guide is ever held whole. More than `limit` bytes of XML, packed or not, fail the read.
class GuideFeed {
public:
    enum class Error { None, Invalid, TooLarge };
    using Sink = std::function<void(QList<Programme>&&)>;

    // Keeps the programmes with stop > from and start <= to and hands them to `sink` in batches.
    GuideFeed(qint64 from, qint64 to, qint64 limit, Sink sink);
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
