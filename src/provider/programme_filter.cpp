/*
 * Cuts the programme elements of unwanted channels out of guide XML that arrives in chunks,
 * working on raw bytes and passing everything else on unchanged. push joins the bytes held back
 * earlier with the new chunk and runs scan, which jumps to the next '<' and lets atTag decide what
 * it opens. Two positions travel through these calls: `pos`, up to where the bytes are settled,
 * and `emitFrom`, where the bytes still owed to `pass` begin. Whatever lies beyond `pos` waits in
 * m_carry, while the skipping and comment state lives in members, so a tag or element may span
 * chunks. finish has to follow the last push, or the held bytes are lost.
 */
#include "programme_filter.h"

#include <QtGlobal>

#include <cstring>
#include <optional>
#include <string_view>

namespace kelora {

namespace {
using View = std::string_view;

// A tag held back longer than this is passed on (or, inside a dropped programme, fails the read as
// the parser would fail on it).
constexpr size_t maxHeldTag = 32u * 1024 * 1024;
// The longest opening the scan looks at: "</programme" and the byte after it.
constexpr size_t lookAhead = 12;
// Where the document's declared encoding is looked for.
constexpr size_t prologBytes = 512;

// The four whitespace characters of XML, tested directly so that the C locale has no say.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The position of the '>' that ends the tag or declaration starting at `from`, outside quotes;
// npos when the text ends first. `bracket` tells whether a '[' came first outside quotes.
size_t tagEnd(View in, size_t from, bool* bracket = nullptr) {
    // Holds the quote character that is open, or 0. In `<programme channel="a>b">` the first '>'
    // is passed over because the double quote is still open, and the last one is returned.
    char quote = 0;
    for (size_t i = from; i < in.size(); ++i) {
        const char c = in[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        } else if (c == '[' && bracket) {
            *bracket = true;
        }
    }
    return View::npos;
}

// The byte after the name has to end it, so "<programmes>" does not count as "<programme". The
// strict size comparison comes first because that byte is read afterwards.
bool opens(View rest, View name) {
    return rest.size() > name.size() && rest.starts_with(name) &&
           (isSpace(rest[name.size()]) || rest[name.size()] == '>' || rest[name.size()] == '/');
}

// The raw value of attribute `name` in a start tag, or nullopt when there is none or the tag does
// not read plainly.
std::optional<View> attribute(View tag, View name) {
    // Steps over the element name. A tag without any delimiter gives npos, which skips the loop
    // and ends in nullopt.
    size_t i = tag.find_first_of(" \t\r\n/>");
    while (i < tag.size()) {
        while (i < tag.size() && isSpace(tag[i]))
            ++i;
        if (i >= tag.size() || tag[i] == '>' || tag[i] == '/')
            return std::nullopt;
        const size_t nameStart = i;
        while (i < tag.size() && tag[i] != '=' && !isSpace(tag[i]) && tag[i] != '>')
            ++i;
        // The whole name is compared later, so "channel-id" is not taken for "channel". For
        // `<programme start="1" channel="a.b">` the first round passes over `start`, the second
        // returns `a.b` as a view into the caller's buffer.
        const View attr = tag.substr(nameStart, i - nameStart);
        while (i < tag.size() && isSpace(tag[i]))
            ++i;
        if (i >= tag.size() || tag[i] != '=')
            return std::nullopt;
        ++i;
        while (i < tag.size() && isSpace(tag[i]))
            ++i;
        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\''))
            return std::nullopt;
        const char quote = tag[i++];
        const size_t close = tag.find(quote, i);
        if (close == View::npos)
            return std::nullopt;
        if (attr == name)
            return tag.substr(i, close - i);
        i = close + 1;
    }
    return std::nullopt;
}

// False when the document is not UTF-8 (or ASCII): then channel bytes cannot be compared.
bool readsAsUtf8(View head) {
    // Either byte order mark of UTF-16 rules the filter out.
    if (head.size() >= 2 &&
        ((head[0] == '\xFE' && head[1] == '\xFF') || (head[0] == '\xFF' && head[1] == '\xFE')))
        return false;
    if (head.starts_with("\xEF\xBB\xBF"))
        head.remove_prefix(3);
    if (!head.starts_with("<?xml"))
        return head.empty() || head[0] != '\0';
    // With no "?>" in the bytes at hand, `end` is npos and the whole head is searched.
    const size_t end = head.find("?>");
    const View decl = head.substr(0, end);
    const auto encoding = attribute(decl, "encoding");
    // XML without a declared encoding is UTF-8 by default.
    if (!encoding)
        return true;
    // Encoding names are compared without regard to case, hence the lower-casing.
    const QByteArray name = QByteArray(encoding->data(), static_cast<qsizetype>(encoding->size())).toLower();
    return name == "utf-8" || name == "utf8" || name == "us-ascii" || name == "ascii";
}
} // namespace

ProgrammeFilter::ProgrammeFilter(std::shared_ptr<const Channels> keep) : m_keep(std::move(keep)) {
    // A null set switches the filter off, so keeps() never dereferences it. An empty set is
    // different: it drops each programme whose channel reads plainly. Once set, m_off is never
    // cleared.
    m_off = !m_keep;
}

ProgrammeFilter::~ProgrammeFilter() = default;

bool ProgrammeFilter::keeps(View startTag) const {
    const auto channel = attribute(startTag, "channel");
    // What the bytes cannot settle goes to the parser, which judges the decoded id.
    if (!channel || channel->find('&') != View::npos)
        return true;
    // The lookup compares exact bytes, case included. fromRawData wraps the view without copying,
    // which is enough as the key is needed only during this call.
    return m_keep->contains(
        QByteArray::fromRawData(channel->data(), static_cast<qsizetype>(channel->size())));
}

// Handles the '<' at `at`. Each NeedMore is returned before any member or position has changed, so
// the same tag can be read again from its start once more bytes are there; keep that order when
// adding a case.
ProgrammeFilter::Step ProgrammeFilter::atTag(View in, size_t at, size_t& pos, size_t& emitFrom,
                                             const Emit& pass) {
    const View rest = in.substr(at);
    // With fewer bytes a cut-off opening such as "</progr" could be taken for some other tag and a
    // programme boundary missed.
    if (rest.size() < lookAhead)
        return Step::NeedMore;
    if (rest.starts_with("<!--")) {
        // From here only the closing mark counts, so a "</programme>" written inside a comment
        // does not end a dropped element.
        m_inside = Inside::Comment;
        pos = at + 4;
    } else if (rest.starts_with("<![CDATA[")) {
        m_inside = Inside::CData;
        pos = at + 9;
    } else if (rest.starts_with("<?")) {
        m_inside = Inside::Instruction;
        pos = at + 2;
    } else if (rest.starts_with("<!")) {
        bool bracket = false;
        const size_t end = tagEnd(in, at + 2, &bracket);
        if (end == View::npos)
            return Step::NeedMore;
        // A document type with its own declarations may define what the bytes cannot see.
        if (bracket && !m_skipping)
            m_off = true;
        pos = end + 1;
    } else if (opens(rest, "</programme")) {
        if (!m_skipping) {
            // An end tag outside a dropped programme is ordinary output; emitFrom stays, so it
            // goes out with the bytes around it.
            pos = at + 1;
            return Step::Done;
        }
        const size_t end = tagEnd(in, at + 2);
        if (end == View::npos)
            return Step::NeedMore;
        pos = end + 1;
        // Nesting is counted so that an inner end tag does not end the dropping: outer start 1,
        // inner start 2, inner end 1, outer end 0. Only at 0 does output resume, right behind the
        // '>'.
        if (--m_depth == 0) {
            m_skipping = false;
            emitFrom = pos;
        }
    } else if (opens(rest, "<programme")) {
        const size_t end = tagEnd(in, at + 1);
        if (end == View::npos)
            return Step::NeedMore;
        // A self-closing `<programme ... />` has no end tag to wait for, so it must neither raise
        // the depth nor start skipping.
        const bool empty = in[end - 1] == '/';
        pos = end + 1;
        if (m_skipping) {
            if (!empty)
                ++m_depth;
        } else if (!keeps(in.substr(at, end + 1 - at))) {
            // Hands over what precedes the dropped tag before emitFrom jumps past it. With
            // emitFrom at 100 and the tag at 250, 150 bytes go out and the tag itself does not.
            if (at > emitFrom && !pass(in.data() + emitFrom, at - emitFrom))
                return Step::Failed;
            m_out += static_cast<qint64>(at - emitFrom);
            emitFrom = pos;
            if (!empty) {
                m_skipping = true;
                m_depth = 1;
            }
        }
    } else {
        // Moving one byte is enough for a tag of no interest, since scan searches for the next '<'
        // from there.
        pos = at + 1;
    }
    return Step::Done;
}

ProgrammeFilter::Step ProgrammeFilter::scan(View in, size_t& pos, size_t& emitFrom, bool final,
                                            const Emit& pass) {
    // The loop also ends when atTag has just set m_off; push and finish then pass the remainder on
    // unscanned.
    while (pos < in.size() && !m_off) {
        View close;
        switch (m_inside) {
        case Inside::Comment:
            close = "-->";
            break;
        case Inside::CData:
            close = "]]>";
            break;
        case Inside::Instruction:
            close = "?>";
            break;
        case Inside::Markup:
            break;
        }
        if (!close.empty()) {
            // When the mark is missing, its length less one is held back: of 1000 bytes inside a
            // comment, pos becomes 998, so a trailing "--" meets the '>' of the next chunk. The
            // inner minimum keeps the subtraction from wrapping on a one-byte buffer.
            const size_t found = in.find(close, pos);
            if (found == View::npos) {
                // Keep the bytes that may begin the closing mark.
                pos = std::max(pos, in.size() - std::min(in.size(), close.size() - 1));
                return final ? Step::Done : Step::NeedMore;
            }
            pos = found + close.size();
            m_inside = Inside::Markup;
            continue;
        }
        const void* lt = std::memchr(in.data() + pos, '<', in.size() - pos);
        if (!lt) {
            pos = in.size();
            return Step::Done;
        }
        const size_t at = static_cast<size_t>(static_cast<const char*>(lt) - in.data());
        const Step step = atTag(in, at, pos, emitFrom, pass);
        if (step == Step::NeedMore) {
            // The unfinished tag is carried over from its '<', not from where its reading stopped.
            pos = at;
            return step;
        }
        if (step == Step::Failed)
            return step;
    }
    return Step::Done;
}

bool ProgrammeFilter::push(const char* data, size_t size, const Emit& pass) {
    m_in += static_cast<qint64>(size);
    // The direct route is open only with an empty carry; otherwise the new bytes would overtake
    // the held ones.
    if (m_off && m_carry.empty()) {
        m_out += static_cast<qint64>(size);
        return size == 0 || pass(data, size);
    }
    // Owns the joined bytes that `in` looks at, so it has to live until the end of the call.
    // Without a carry the chunk is scanned in place and nothing is copied.
    std::string buffer;
    View in(data, size);
    if (!m_carry.empty()) {
        buffer = std::exchange(m_carry, {});
        buffer.append(data, size);
        in = buffer;
    }
    if (!m_started) {
        // The encoding check needs the document's start in one piece. Chunks of 300 and 300 bytes
        // are held once, then checked and scanned together as 600.
        if (in.size() < prologBytes) {
            m_carry.assign(in);
            return true;
        }
        m_started = true;
        m_off = m_off || !readsAsUtf8(in.substr(0, prologBytes));
    }
    size_t pos = 0, emitFrom = 0;
    const Step step = m_off ? Step::Done : scan(in, pos, emitFrom, false, pass);
    if (step == Step::Failed)
        return false;
    if (m_off)
        pos = in.size();
    // While a programme is being dropped nothing goes out; the bytes before `pos` are simply not
    // carried over, which is what droppedBytes() counts. m_off and m_skipping are never set
    // together, so switching off cannot lose a tail.
    if (!m_skipping && pos > emitFrom) {
        if (!pass(in.data() + emitFrom, pos - emitFrom))
            return false;
        m_out += static_cast<qint64>(pos - emitFrom);
    }
    m_carry.assign(in.substr(pos));
    // A tag that keeps growing would be joined and scanned again with every chunk, so the holding
    // has a limit.
    if (m_carry.size() > maxHeldTag) {
        if (m_skipping)
            return false;
        m_off = true;
        const std::string held = std::exchange(m_carry, {});
        m_out += static_cast<qint64>(held.size());
        return pass(held.data(), held.size());
    }
    return true;
}

bool ProgrammeFilter::finish(const Emit& pass) {
    const std::string rest = std::exchange(m_carry, {});
    const View in(rest);
    // Documents shorter than the prolog size never got past the check in push, so their encoding
    // is looked at here.
    if (!m_started && !m_off)
        m_off = !readsAsUtf8(in.substr(0, prologBytes));
    m_started = true;
    size_t pos = 0, emitFrom = 0;
    const Step step = m_off ? Step::Done : scan(in, pos, emitFrom, true, pass);
    if (step == Step::Failed)
        return false;
    // What is left cannot be settled by more bytes: the parser judges it.
    if (m_skipping)
        return false;
    // Goes to the very end of the text rather than to `pos`, so an unfinished tag is included.
    if (in.size() > emitFrom) {
        m_out += static_cast<qint64>(in.size() - emitFrom);
        return pass(in.data() + emitFrom, in.size() - emitFrom);
    }
    return true;
}

} // namespace kelora
