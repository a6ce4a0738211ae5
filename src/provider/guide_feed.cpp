/*
 * Reads a guide that arrives in pieces, plain or gzip, and passes finished programmes on to a
 * sink. push holds bytes back until two are there to settle the format, then sends them to xml,
 * directly or by way of inflateSome. Both paths meet in xml, which feeds the reader and checks the
 * size limits. The first error sticks and makes later calls return false. finish must follow the
 * last push, as only it tells the reader that the document has ended.
 */
#include "guide_feed.h"

#include <zlib.h>

#include <vector>

namespace kelora {

// Lives as long as the read, because a piece may end at any byte: the zlib stream, the reader and
// the counters carry on from there at the next push.
struct GuideFeed::State {
    enum class Mode { Unknown, Plain, Gzip };
    State(qint64 from, qint64 to, std::shared_ptr<const XmltvReader::Channels> channels)
        : reader(from, to, std::move(channels)) {}
    XmltvReader reader;
    Sink sink;
    qint64 limit = 0;
    qint64 total = 0;  // bytes of XML so far
    qint64 packed = 0; // bytes of gzip so far
    qint64 kept = 0;   // bytes of programme text kept so far
    Mode mode = Mode::Unknown;
    QByteArray head; // the first byte, until the second tells whether it is gzip
    z_stream z{};
    bool zOpen = false;
    bool zEnded = false; // the last gzip member ended
    std::vector<char> out;
    Error error = Error::None;

    ~State() {
        // Only a stream that inflateInit2 set up may be ended, hence the flag.
        if (zOpen)
            inflateEnd(&z);
    }

    bool fail(Error e) {
        error = e;
        return false;
    }

    bool xml(const char* data, size_t size, bool final) {
        total += static_cast<qint64>(size);
        // The ratio counts only past 64 MiB of XML, so small guides that pack very well are let
        // through. With 1 MiB of gzip taken in, the read stops once more than 200 MiB have come
        // out.
        if (total > maxReadBytes ||
            (mode == Mode::Gzip && total > 64LL * 1024 * 1024 && total > packed * maxPackRatio))
            return fail(Error::TooLarge);
        if (!reader.feed(data, size, final))
            return fail(Error::Invalid);
        QList<Programme> done = reader.take();
        // Text is held as UTF-16, two bytes a unit, plus a flat 32 for the programme itself: 130
        // units in all count as 292 bytes.
        for (const Programme& p : done)
            kept += 2 * (p.channel_id.size() + p.title.size() + p.description.size() + p.icon.size()) + 32;
        // Checked before the sink is called, so the batch that breaks the limit is not delivered.
        // Earlier batches already were, and the receiver must be ready to drop them.
        if (kept > limit)
            return fail(Error::TooLarge);
        if (!done.isEmpty() && sink)
            sink(std::move(done));
        return true;
    }

    bool inflateSome(const char* data, size_t size) {
        packed += static_cast<qint64>(size);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        z.avail_in = static_cast<uInt>(size);
        for (;;) {
            // Looked at before more input is unpacked, so that input ending exactly with a member
            // leaves zEnded set, which finish relies on.
            if (zEnded) {
                if (z.avail_in == 0)
                    return true;
                // Another member follows (gzip files may be concatenated).
                if (inflateReset(&z) != Z_OK)
                    return fail(Error::Invalid);
                zEnded = false;
            }
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(out.size());
            const int rc = inflate(&z, Z_NO_FLUSH);
            const size_t produced = out.size() - z.avail_out;
            // Z_BUF_ERROR only says that no progress was possible with the input and room given,
            // so it is not a failure.
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                return fail(Error::Invalid);
            if (produced > 0 && !xml(out.data(), produced, false))
                return false;
            // A completely filled output buffer may mean that zlib holds more back even with no
            // input left, so the loop then goes round again. It stops when the buffer was not
            // filled or nothing more comes out.
            if (rc == Z_STREAM_END)
                zEnded = true;
            else if (z.avail_in == 0 && produced < out.size())
                return true; // everything given was unpacked
            else if (rc == Z_BUF_ERROR && produced == 0)
                return true;
        }
    }

    bool decide(const char* data, size_t size) {
        head.append(data, static_cast<qsizetype>(size));
        if (head.size() < 2)
            return true;
        mode =
            GuideFeed::isGzip(head.constData(), static_cast<size_t>(head.size())) ? Mode::Gzip : Mode::Plain;
        if (mode == Mode::Gzip) {
            // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of
            // its own format.
            if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
                return fail(Error::Invalid);
            zOpen = true;
            out.resize(256 * 1024);
        }
        // mode is set by now, so route passes the held bytes on instead of coming back here.
        // Emptying head ensures that they are read only once.
        const QByteArray first = std::exchange(head, {});
        return route(first.constData(), static_cast<size_t>(first.size()));
    }

    bool route(const char* data, size_t size) {
        switch (mode) {
        case Mode::Unknown:
            return decide(data, size);
        case Mode::Plain:
            return xml(data, size, false);
        case Mode::Gzip:
            return inflateSome(data, size);
        }
        return false;
    }
};

GuideFeed::GuideFeed(qint64 from, qint64 to, qint64 limit, Sink sink,
                     std::shared_ptr<const XmltvReader::Channels> channels)
    : d(std::make_unique<State>(from, to, std::move(channels))) {
    d->sink = std::move(sink);
    d->limit = limit;
}

GuideFeed::~GuideFeed() = default;

bool GuideFeed::isGzip(const char* data, size_t size) {
    // char may be signed, and 0x8b would then compare as a negative number and never match.
    return size >= 2 && static_cast<unsigned char>(data[0]) == 0x1f &&
           static_cast<unsigned char>(data[1]) == 0x8b;
}

bool GuideFeed::push(const char* data, size_t size) {
    if (d->error != Error::None)
        return false;
    return size == 0 || d->route(data, size);
}

bool GuideFeed::finish() {
    if (d->error != Error::None)
        return false;
    if (d->mode == State::Mode::Unknown) {
        // A body of one byte (or none) is plain text.
        d->mode = State::Mode::Plain;
        const QByteArray first = std::exchange(d->head, {});
        if (!first.isEmpty() && !d->xml(first.constData(), static_cast<size_t>(first.size()), false))
            return false;
    }
    // A gzip stream cut short is as broken as a cut XML document.
    if (d->mode == State::Mode::Gzip && !d->zEnded)
        return d->fail(Error::Invalid);
    // The empty last call sets the reader's final flag, and programmes completed by it still go
    // through the limits and the sink.
    return d->xml(nullptr, 0, true);
}

GuideFeed::Error GuideFeed::error() const {
    return d->error;
}

QString GuideFeed::errorText() const {
    switch (d->error) {
    case Error::None:
        return {};
    case Error::Invalid:
        return guide_text::invalid;
    case Error::TooLarge:
        return guide_text::tooLarge;
    }
    return {};
}

bool GuideFeed::compressed() const {
    return d->mode == State::Mode::Gzip;
}

} // namespace kelora
