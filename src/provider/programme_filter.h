#pragma once

#include <QByteArray>
#include <QSet>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kelora {

// Drops the <programme> elements of channels nobody asked for before the XML parser sees them. A
// multi-country guide lists many times the channels of one provider, and a byte scan is far
// cheaper than parsing what would be thrown away. The parser still checks every programme it is
// given; whatever the bytes cannot settle safely (an entity in the channel, a document type with
// its own declarations, another encoding, an oversized tag) is passed on, so the kept programmes
// are the same as without the filter.
class ProgrammeFilter {
public:
    using Channels = QSet<QByteArray>; // channel ids as UTF-8
    // Takes bytes to pass on; false stops the read.
    using Emit = std::function<bool(const char*, size_t)>;

    explicit ProgrammeFilter(std::shared_ptr<const Channels> keep);
    ~ProgrammeFilter();
    ProgrammeFilter(const ProgrammeFilter&) = delete;
    ProgrammeFilter& operator=(const ProgrammeFilter&) = delete;

    // False when `pass` stopped the read or the input cannot be well-formed XML.
    bool push(const char* data, size_t size, const Emit& pass);
    // Passes on what was held back. False when the text ends inside a dropped programme.
    bool finish(const Emit& pass);
    // Bytes never passed on.
    qint64 droppedBytes() const { return m_in - m_out - static_cast<qint64>(m_carry.size()); }

private:
    enum class Inside { Markup, Comment, CData, Instruction };
    enum class Step { Done, NeedMore, Failed };

    Step scan(std::string_view in, size_t& pos, size_t& emitFrom, bool final, const Emit& pass);
    Step atTag(std::string_view in, size_t at, size_t& pos, size_t& emitFrom, const Emit& pass);
    bool keeps(std::string_view startTag) const;

    std::shared_ptr<const Channels> m_keep;
    std::string m_carry; // bytes to scan again once more arrive
    Inside m_inside = Inside::Markup;
    bool m_skipping = false; // inside a dropped programme
    int m_depth = 0;         // programme elements open in the dropped one
    bool m_off = false;      // everything from here on passes
    bool m_started = false;  // the document's start was looked at
    qint64 m_in = 0;         // bytes given
    qint64 m_out = 0;        // bytes passed on
};

} // namespace kelora
