/*
 * XMLTV guides are built as text here, then read back through several entrances: parseXmltv for a
 * whole document, XmltvReader for bytes in pieces, ProgrammeFilter and GuideFeed for channel
 * selection and size limits, and fetchGuide for a download. The helpers in the unnamed namespace
 * write programmes, wrap them in a tv element and pack them with gzip. Nearly all times are
 * offsets from the fixed moment kNoon, which is passed in as the current time, so results do not
 * depend on the clock. Several tests send the same guide through two entrances and require equal
 * programmes. The fetch tests share m_server, whose routes and log are cleared before each test.
 */
#include "fixture_server.h"
#include "host/native_fetch.h"
#include "platform/async.h"
#include "platform/text_limits.h"
#include "provider/guide_feed.h"
#include "provider/programme_filter.h"
#include "provider/transport.h"
#include "provider/xmltv.h"

#include <QTest>
#include <vector>
#include <zlib.h>

using namespace Qt::StringLiterals;

using namespace kelora;

namespace {
// 2024-01-01 12:00:00 UTC
constexpr qint64 kNoon = 1704110400;

// Start, stop and inner are pasted in as given, so a caller can produce unreadable times or broken
// markup. An empty stop leaves the attribute out, which is not the same case as a stop that cannot
// be read.
QByteArray programme(const QByteArray& start, const QByteArray& stop,
                     const QByteArray& inner = "<title>T</title>", const QByteArray& channel = "c1") {
    QByteArray p = "<programme channel=\"" + channel + "\" start=\"" + start + "\"";
    if (!stop.isEmpty())
        p += " stop=\"" + stop + "\"";
    return p + ">" + inner + "</programme>\n";
}

// Writes the time in UTC with an explicit +0000, so the local time zone of the machine plays no
// part.
QByteArray stamp(qint64 secs) {
    return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC).toString("yyyyMMddhhmmss").toLatin1() + " +0000";
}

// A body that is not well formed makes the whole document so. The prolog can be replaced to add a
// document type or another encoding.
QByteArray guide(const QByteArray& body,
                 const QByteArray& prolog = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") {
    return prolog +
           "<tv generator-info-name=\"test\">\n<channel "
           "id=\"c1\"><display-name>One</display-name></channel>\n" +
           body + "</tv>\n";
}

QByteArray gzip(const QByteArray& plain) {
    z_stream z{};
    // Adding 16 to MAX_WBITS makes zlib write a gzip header and trailer instead of its own
    // wrapper.
    deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound depends on the stream's settings, so it must follow deflateInit2. With room for
    // the worst case, the single deflate call with Z_FINISH can write everything.
    QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(plain.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.constData()));
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    // The buffer was sized for the worst case. Bytes beyond total_out were never written and would
    // count as junk after the gzip trailer.
    out.truncate(static_cast<qsizetype>(z.total_out));
    deflateEnd(&z);
    return out;
}

// A gzip stream of `<tv>` and `blanks` spaces that never closes: tiny packed, huge unpacked.
QByteArray gzipBomb(qint64 blanks) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    QByteArray out;
    // One block serves every round: the first sends it from the start, later ones skip the opening
    // tag and send blanks only.
    const QByteArray block = "<tv>" + QByteArray(4 * 1024 * 1024 - 4, ' ');
    std::vector<char> buffer(1024 * 1024);
    // The test left == blanks + 4 holds in the first round only. With 10 MiB of blanks, left
    // starts at 10485764; the rounds take 4194304, 4194300 and 2097160 bytes, which brings it to
    // exactly 0.
    for (qint64 left = blanks + 4; left > 0;) {
        const qint64 n = std::min<qint64>(left, block.size() - (left == blanks + 4 ? 0 : 4));
        const char* from = left == blanks + 4 ? block.constData() : block.constData() + 4;
        left -= n;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(from));
        z.avail_in = static_cast<uInt>(n);
        // A full output buffer means deflate may hold more, so it is called again until room is
        // left. Because left was already lowered, Z_FINISH is passed with the last piece and only
        // then.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer.data());
            z.avail_out = static_cast<uInt>(buffer.size());
            deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer.data(), static_cast<qsizetype>(buffer.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

QStringList titles(const QList<Programme>& list) {
    QStringList out;
    for (const Programme& p : list)
        out << p.title;
    return out;
}

// The titles a reader keeps of `xml` fed in pieces of `chunk` bytes; none when the read fails.
std::optional<QStringList> readInPieces(const QByteArray& xml,
                                        std::shared_ptr<const XmltvReader::Channels> keep, qsizetype chunk) {
    // The window reaches a day to either side of noon, so programmes starting at noon are dropped
    // for their channel, never for their time.
    XmltvReader reader(kNoon - 86400, kNoon + 86400, std::move(keep));
    QList<Programme> all;
    for (qsizetype at = 0; at < xml.size(); at += chunk) {
        if (!reader.feed(xml.constData() + at, static_cast<size_t>(std::min(chunk, xml.size() - at))))
            return std::nullopt;
        // Programmes are collected after each piece, as a download would do it. The second take
        // after finish picks up whatever was completed only at the end.
        all += reader.take();
    }
    // Input that stops too early is noticed here and not in feed, which cannot know whether more
    // bytes will follow.
    if (!reader.finish())
        return std::nullopt;
    all += reader.take();
    return titles(all);
}
} // namespace

// The parsing tests work on bytes in memory and leave the server idle. One of them relies on that
// by requiring an empty request log.
class TestXmltv : public QObject {
    Q_OBJECT
    test::FixtureServer m_server;

private slots:
    void initTestCase() { QVERIFY(m_server.isRunning()); }
    void init() { m_server.reset(); }

    void readsTimes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("seconds"); // -1: unreadable
        // The offset is subtracted to reach UTC: 12:00 at +0100 is 11:00 UTC, 3600 seconds before
        // kNoon. A negative offset moves the result later, as in the next row, where 12:00 at
        // -0530 is 17:30 UTC.
        QTest::newRow("plus one hour") << "20240101120000 +0100" << qint64(kNoon - 3600);
        QTest::newRow("minus five thirty") << "20240101120000 -0530" << qint64(kNoon + 5 * 3600 + 1800);
        QTest::newRow("no offset is UTC") << "20240101120000" << kNoon;
        QTest::newRow("blanks around") << "  20240101120000 +0000 " << kNoon;
        QTest::newRow("offset without blank") << "20240101120000+0100" << qint64(kNoon - 3600);
        // Parts missing from the right count as zero, so 202401011200, 2024010112 and, further
        // down, the bare date are all readable.
        QTest::newRow("minutes only") << "202401011200 +0000" << kNoon;
        QTest::newRow("hours only") << "2024010112" << kNoon;
        QTest::newRow("leap day") << "20240229000000 +0000" << qint64(1709164800);
        QTest::newRow("zone name UTC") << "20240101120000 UTC" << kNoon;
        QTest::newRow("zone name BST") << "20240101120000 BST" << qint64(kNoon - 3600);
        QTest::newRow("zone name lower case CEST") << "20240101120000 cest" << qint64(kNoon - 7200);
        QTest::newRow("zone name EST") << "20240101120000 EST" << qint64(kNoon + 5 * 3600);
        // The abbreviation has several meanings in the world; here it is read as UTC+5:30, so noon
        // becomes 06:30 UTC.
        QTest::newRow("zone name IST") << "20240101120000 IST" << qint64(kNoon - 5 * 3600 - 1800);
        QTest::newRow("Z without blank") << "20240101120000Z" << kNoon;
        QTest::newRow("offset with colon") << "20240101120000 +01:00" << qint64(kNoon - 3600);
        QTest::newRow("offset in hours") << "202401011200 -03" << qint64(kNoon + 3 * 3600);
        // An unknown zone makes the whole time unreadable. Taking it for UTC would put the
        // programme at a wrong hour without any sign of it.
        QTest::newRow("unknown zone name") << "20240101120000 XYZ" << qint64(-1);
        QTest::newRow("date only") << "20240101" << qint64(kNoon - 12 * 3600);
        QTest::newRow("bad month") << "20241301120000" << qint64(-1);
        // 2023 is not a leap year, so 29 February is refused and not rolled over to 1 March.
        QTest::newRow("bad day") << "20230229120000" << qint64(-1);
        QTest::newRow("iso form") << "2024-01-01T12:00:00Z" << qint64(-1);
        QTest::newRow("empty") << "" << qint64(-1);
    }
    void readsTimes() {
        QFETCH(QString, text);
        QFETCH(qint64, seconds);
        const auto t = parseXmltvTime(text);
        // -1 stands for no value. It would also be a real second before 1970, so no row may expect
        // that time.
        QCOMPARE(t.value_or(-1), seconds);
    }

    void window_data() {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QByteArray>("stop");
        QTest::addColumn<bool>("kept");
        // A programme is kept when its stop is later than now and its start is no later than now
        // plus 86400 seconds. The first four rows sit on both sides of these two limits.
        QTest::newRow("ended exactly now") << stamp(kNoon - 3600) << stamp(kNoon) << false;
        QTest::newRow("ends a second after now") << stamp(kNoon - 3600) << stamp(kNoon + 1) << true;
        QTest::newRow("starts in exactly 24 hours") << stamp(kNoon + 86400) << stamp(kNoon + 90000) << true;
        QTest::newRow("starts a second later") << stamp(kNoon + 86401) << stamp(kNoon + 90000) << false;
        // A missing stop means start plus 3600. Starting 3599 seconds before noon it ends at noon
        // plus 1 and is kept; starting 3600 seconds before, it ends exactly at noon and is
        // dropped.
        QTest::newRow("no stop lasts an hour, still on") << stamp(kNoon - 3599) << QByteArray() << true;
        QTest::newRow("no stop lasts an hour, over") << stamp(kNoon - 3600) << QByteArray() << false;
        // A stop that is present but unreadable drops the programme, although a missing one would
        // get the default hour.
        QTest::newRow("unreadable stop") << stamp(kNoon) << QByteArray("soon") << false;
        QTest::newRow("unreadable start") << QByteArray("now") << stamp(kNoon + 60) << false;
        QTest::newRow("stops before it starts") << stamp(kNoon + 60) << stamp(kNoon + 30) << false;
        // Only a stop before the start is refused. Equal times pass that check, and the row below
        // shows that they must still lie after now.
        QTest::newRow("stops when it starts: a moment, kept")
            << stamp(kNoon + 60) << stamp(kNoon + 60) << true;
        QTest::newRow("a moment already past") << stamp(kNoon) << stamp(kNoon) << false;
    }
    void window() {
        QFETCH(QByteArray, start);
        QFETCH(QByteArray, stop);
        QFETCH(bool, kept);
        const auto r = parseXmltv(guide(programme(start, stop)), kNoon);
        // Dropped programmes do not make the guide invalid: the parse succeeds with an empty list.
        QVERIFY(r.isOk());
        QCOMPARE(r.value().size(), kept ? 1 : 0);
    }

    void programmeFields() {
        // Four programmes go in and three come out, because the last has no start. They cover
        // repeated children, an empty channel, a missing channel attribute and an empty title.
        const QByteArray body =
            programme(stamp(kNoon), stamp(kNoon + 1800),
                      "<title lang=\"en\">  Tom &amp; Jerry </title><title>Second</title><desc>  </desc>"
                      "<desc>later</desc><icon src=\"\"/><icon src=\"http://i/2.png\"/>") +
            programme(stamp(kNoon), "",
                      "<sub-title>x</sub-title><desc> Plot <b>bold</b> &#233;</desc>"
                      "<icon src=\"http://i/1.png\"/>",
                      "") +
            "<programme start=\"" + stamp(kNoon) + "\"><title/></programme>\n" + "<programme stop=\"" +
            stamp(kNoon + 60) + "\"><title>no start</title></programme>\n";
        const auto r = parseXmltv(guide(body), kNoon);
        QVERIFY(r.isOk());
        QCOMPARE(r.value().size(), 3);
        const Programme& a = r.value().at(0);
        // The first child of each kind decides. The blank first desc is not replaced by "later",
        // nor the empty icon by 2.png, and Second does not override the title.
        QCOMPARE(a.toJson(), (QJsonObject{{"channel_id", "c1"},
                                          {"start", double(kNoon)},
                                          {"stop", double(kNoon + 1800)},
                                          {"title", "Tom & Jerry"}})); // blank desc and empty icon: absent
        const Programme& b = r.value().at(1);
        // The default hour gives stop noon plus 3600, and a missing title becomes Unknown. Text
        // inside the b element joins the description, while sub-title is ignored.
        QCOMPARE(b.toJson(), (QJsonObject{{"channel_id", ""},
                                          {"start", double(kNoon)},
                                          {"stop", double(kNoon + 3600)},
                                          {"title", "Unknown"},
                                          {"description", "Plot bold é"},
                                          {"icon", "http://i/1.png"}}));
        QCOMPARE(r.value().at(2).title, u"Unknown"_s);
        QCOMPARE(Programme::fromJson(b.toJson()).toJson(), b.toJson());
    }

    // XMLTV never nests programmes; a guide that does keeps its outer programmes, each with its own
    // texts, and the inner ones are ignored.
    void nestedProgrammesAreIgnored() {
        // All 2000 inner programmes are opened before the first is closed, so the reader faces
        // real depth. The outer desc and icon follow the last inner end tag and are found only if
        // the depth is counted back exactly.
        QByteArray nested;
        for (int i = 0; i < 2000; ++i)
            nested += "<programme channel=\"in\" start=\"" + stamp(kNoon) + "\"><title>inner</title>";
        for (int i = 0; i < 2000; ++i)
            nested += "</programme>";
        const QByteArray body =
            programme(stamp(kNoon), stamp(kNoon + 60),
                      "<title>outer</title>" + nested + "<desc>after</desc><icon src=\"http://i/o.png\"/>") +
            programme(stamp(kNoon), stamp(kNoon + 60), "<title>next</title>");
        const auto r = parseXmltv(guide(body), kNoon);
        QVERIFY(r.isOk());
        QCOMPARE(titles(r.value()), (QStringList{"outer", "next"}));
        QCOMPARE(r.value().at(0).description, u"after"_s);
        QCOMPARE(r.value().at(0).icon, u"http://i/o.png"_s);
    }

    // Tokens far larger than the parser's blocks (a comment, an attribute) keep their texts whole.
    void hugeTokens() {
        // At 3 MiB, a single comment, attribute value or CDATA section cannot fit into one
        // ordinary parser block and has to be put together from several.
        const QByteArray big(3 * 1024 * 1024, 'x');
        const QByteArray body =
            "<!--" + big + "-->" +
            programme(stamp(kNoon), stamp(kNoon + 60), "<title>a</title><icon src=\"" + big + "\"/>") +
            programme(stamp(kNoon), stamp(kNoon + 60), "<title><![CDATA[" + big + "]]></title>");
        const auto r = parseXmltv(guide(body), kNoon);
        QVERIFY(r.isOk());
        QCOMPARE(r.value().size(), 2);
        // The icon address keeps its full length; the cut to maxNameLength applies to the title.
        QCOMPARE(r.value().at(0).icon.size(), big.size());
        QCOMPARE(r.value().at(1).title, QString(maxNameLength, u'x')); // read whole, then cut
    }

    // Titles and descriptions are cut as they are read, after trimming, never inside a surrogate
    // pair; the whole parse and the reader that takes a download as it arrives agree.
    void longTextsAreCut_data() {
        QTest::addColumn<QByteArray>("inner");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");
        const QByteArray mib(1 << 20, 'x');
        // Four bytes in UTF-8 but two units in a QString. The limits count QString units, which is
        // why the rows below subtract 1 or 2 from them.
        const QByteArray smile = "\xF0\x9F\x98\x80";
        QTest::newRow("1 MiB title") << "<title>" + mib + "</title>" << QString(maxNameLength, u'x') << "";
        QTest::newRow("1 MiB description") << "<title>t</title><desc>" + mib + "</desc>"
                                           << "t" << QString(maxDescriptionLength, u'x');
        // Trimming comes before the count. Were the two leading blanks counted first, the last two
        // letters would be lost.
        QTest::newRow("title at the limit, blanks around")
            << "<title>  " + QByteArray(maxNameLength, 'y') + "\n</title>" << QString(maxNameLength, u'y')
            << "";
        // The pair would fill the last place and one beyond it. Keeping its first half would leave
        // invalid text, so the title ends one unit below the limit.
        QTest::newRow("a pair across the limit is dropped whole")
            << "<title>" + QByteArray(maxNameLength - 1, 'a') + smile + "</title>"
            << QString(maxNameLength - 1, u'a') << "";
        // Here maxNameLength - 2 letters and the pair fill the title exactly, and only the b is
        // cut. The description has one letter more before its pair and loses the pair whole.
        QTest::newRow("a pair that ends at the limit is kept")
            << "<title>" + QByteArray(maxNameLength - 2, 'a') + smile + "b</title><desc>" +
                   QByteArray(maxDescriptionLength - 1, 'd') + smile + "</desc>"
            << QString(maxNameLength - 2, u'a') + u"\U0001F600"_s << QString(maxDescriptionLength - 1, u'd');
    }
    void longTextsAreCut() {
        QFETCH(QByteArray, inner);
        QFETCH(QString, title);
        QFETCH(QString, description);
        const QByteArray xml = guide(programme(stamp(kNoon), stamp(kNoon + 60), inner));
        const auto whole = parseXmltv(xml, kNoon);
        QVERIFY(whole.isOk());
        QCOMPARE(whole.value().size(), 1);
        QCOMPARE(whole.value().at(0).title, title);
        QCOMPARE(whole.value().at(0).description, description);
        // The same window that parseXmltv derives from kNoon. With another one the two results
        // could differ for reasons that have nothing to do with cutting.
        XmltvReader reader(kNoon, kNoon + 86400);
        // Pieces of 4096 bytes split the long texts many times, so trimming and cutting have to
        // carry their state from one feed to the next.
        for (qsizetype at = 0; at < xml.size(); at += 4096)
            QVERIFY(reader.feed(xml.constData() + at, size_t(std::min<qsizetype>(4096, xml.size() - at))));
        QVERIFY(reader.finish());
        const QList<Programme> read = reader.take();
        QCOMPARE(read.size(), 1);
        QCOMPARE(read.at(0).toJson(), whole.value().at(0).toJson());
    }

    void externalDtdIsNeverLoaded() {
        const QByteArray dtdUrl = m_server.url("/xmltv.dtd").toLatin1();
        // The address points at the running test server, so an attempt to load the DTD would show
        // up in the request log.
        const QByteArray prolog = "<?xml version=\"1.0\"?>\n<!DOCTYPE tv SYSTEM \"" + dtdUrl + "\">\n";
        const auto r = parseXmltv(
            guide(programme(stamp(kNoon), stamp(kNoon + 60), "<title>A&nbsp;B</title>"), prolog), kNoon);
        QVERIFY2(r.isOk(), qPrintable(r.error()));
        QCOMPARE(titles(r.value()), QStringList{"AB"}); // an entity the unread DTD would declare is skipped
        // A relative DTD name is tolerated in the same way, also when the document has no XML
        // declaration.
        const auto plain = parseXmltv(
            guide(programme(stamp(kNoon), stamp(kNoon + 60)), "<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"), kNoon);
        QCOMPARE(plain.value().size(), 1);
        // an external entity in the internal subset is not fetched either
        const QByteArray withEntity =
            "<!DOCTYPE tv [<!ENTITY ext SYSTEM \"" + m_server.url("/secret").toLatin1() + "\">]>\n";
        const auto ext = parseXmltv(
            guide(programme(stamp(kNoon), stamp(kNoon + 60), "<title>x&ext;y</title>"), withEntity), kNoon);
        QCOMPARE(titles(ext.value()), QStringList{"xy"});
        // Covers the three parses above together. The texts alone would not prove it, since a
        // failed download could also leave the entities empty.
        QCOMPARE(m_server.requests().size(), 0);
    }

    void refusesBadInput_data() {
        QTest::addColumn<QByteArray>("xml");
        // An error page served in place of a guide is the everyday case: the html and body
        // elements are never closed.
        QTest::newRow("not XML") << QByteArray("<html><body>Service unavailable");
        QTest::newRow("unclosed element")
            << guide(programme(stamp(kNoon), stamp(kNoon + 60))).replace("</tv>", "");
        QTest::newRow("mismatched tag") << guide("<programme start=\"x\"><title>a</desc></programme>");
        // With a document type that names an external DTD the same entity is skipped. Without one,
        // nothing could declare it, so it is an error.
        QTest::newRow("undeclared entity without DTD")
            << guide(programme(stamp(kNoon), "", "<title>&nbsp;</title>"));
        QTest::newRow("empty") << QByteArray();
        QByteArray bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE tv [\n<!ENTITY a "
                          "\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">\n";
        QByteArray previous = "a";
        // Each of the nine letters b to j stands for ten of the letter before it, so &j; would
        // expand to a thousand million copies of the text of a. The parser has to stop long before
        // that.
        for (char c = 'b'; c <= 'j'; ++c) {
            bomb += "<!ENTITY " + QByteArray(1, c) + " \"";
            for (int i = 0; i < 10; ++i)
                bomb += "&" + previous + ";";
            bomb += "\">\n";
            previous = QByteArray(1, c);
        }
        bomb += "]>\n<tv><programme start=\"20240101120000\"><title>&j;</title></programme></tv>\n";
        QTest::newRow("entity expansion bomb") << bomb;
    }
    void refusesBadInput() {
        QFETCH(QByteArray, xml);
        // The kinds of bad input share one error text, so callers cannot tell from it what was
        // wrong with the guide.
        QCOMPARE(parseXmltv(xml, kNoon).error(), guide_text::invalid);
    }

    // Big guides are parsed in parts at programme tags; the result must be the one pass's.
    void bigGuideMatchesOnePass() {
        QByteArray body;
        QStringList expected;
        for (int i = 0; i < 60000; ++i) {
            const qint64 start = kNoon - 7200 + (i % 100) * 1800;
            // Repeats the window rule on its own instead of asking the parser. With i % 100 called
            // k, the start is noon - 7200 + 1800k, so k from 4 to 52 is kept: 49 of every 100, or
            // 29400 titles in all.
            const bool kept = start + 1800 > kNoon && start <= kNoon + 86400;
            QByteArray inner =
                "<title>P" + QByteArray::number(i) + "</title><desc>" + QByteArray(60, 'd') + "</desc>";
            if (i % 9000 == 4500) // a comment that looks like a cut point
                inner += "<!-- <programme start=\"x\"> -->";
            body += programme(stamp(start), stamp(start + 1800), inner, "c" + QByteArray::number(i % 50));
            if (kept)
                expected << "P" + QString::number(i);
        }
        const QByteArray xml = guide(body);
        // Guards the premise of the test. If a shorter loop made the guide small, parsing in parts
        // might no longer be exercised, and the comparison would prove little.
        QVERIFY(xml.size() > 8 * 1024 * 1024);
        const auto r = parseXmltv(xml, kNoon);
        QVERIFY(r.isOk());
        // The order is compared as well, so results of separate parts have to be joined in
        // document order.
        QCOMPARE(titles(r.value()), expected);

        // an error anywhere, also in a middle part, fails the whole guide
        QByteArray broken = xml;
        broken.insert(xml.size() / 2 + 7, "<");
        QCOMPARE(parseXmltv(broken, kNoon).error(), guide_text::invalid);
        // Both pieces are well formed on their own, but a document may have only one root element.
        // The error appears only if what follows the closing tag is judged as part of the whole.
        QByteArray junk = xml + "<tv/>";
        QCOMPARE(parseXmltv(junk, kNoon).error(), guide_text::invalid);
        // an entity that only the document's DTD can explain falls back to the one pass
        QByteArray withDtd = guide(body, "<?xml version=\"1.0\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n");
        // For the last programme k is 99, outside the window, so the list of expected titles stays
        // the same. The entity still has to be understood, because dropped programmes are parsed
        // too.
        withDtd.replace("<title>P59999</title>", "<title>P59999&nbsp;</title>");
        const auto fallback = parseXmltv(withDtd, kNoon);
        QVERIFY2(fallback.isOk(), qPrintable(fallback.error()));
        QCOMPARE(titles(fallback.value()), expected);
    }

    void guideUrls_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("epg");
        QTest::addColumn<QString>("expected"); // empty: none
        // The provider's own guide address is trimmed and used as it is. It takes precedence over
        // the panel address that could be built from the credentials.
        QTest::newRow("own guide URL wins") << "xstream"
                                            << "http://p.test"
                                            << "  http://g.test/e.xml "
                                            << "http://g.test/e.xml";
        // An epg_url of blanks counts as empty. The panel address is then normalised, which adds
        // https and drops /c/, and the credentials are encoded: "u x" becomes u%20x and "p&w"
        // becomes p%26w.
        QTest::newRow("blank epg_url falls back to the panel")
            << "xstream"
            << " p.test:8080/c/ "
            << "   "
            << "https://p.test:8080/xmltv.php?username=u%20x&password=p%26w";
        // The prefix http: is enough to keep https from being added. The malformed address is
        // passed on without being repaired.
        QTest::newRow("http: without slashes counts as a scheme")
            << "xstream"
            << "http:p.test"
            << ""
            << "http:p.test/xmltv.php?username=u%20x&password=p%26w";
        QTest::newRow("m3u without guide") << "m3u"
                                           << "http://l.test/l.m3u"
                                           << ""
                                           << "";
    }
    void guideUrls() {
        QFETCH(QString, type);
        QFETCH(QString, url);
        QFETCH(QString, epg);
        QFETCH(QString, expected);
        ProviderRecord r;
        // The rows spell the type "xstream", and this text has to map to the Xtream type for the
        // panel guide address to be built.
        r.type = kinds::providerTypeFromText(type);
        r.url = url;
        r.epg_url = epg;
        r.username = "u x";
        r.password = "p&w";
        QCOMPARE(guideUrlOf(r).value_or(QString()), expected);
        // A panel guide address needs the password. Rows with their own guide URL are left out of
        // the check because they do not depend on credentials.
        r.password.clear();
        if (epg.trimmed().isEmpty())
            QVERIFY(!guideUrlOf(r).has_value());
    }

    void staleness_data() {
        QTest::addColumn<QJsonValue>("fetchedAt");
        QTest::addColumn<bool>("stale");
        QTest::newRow("just now") << QJsonValue("2024-01-01T12:00:00.000Z") << false;
        QTest::newRow("7h59m ago") << QJsonValue("2024-01-01T04:01:00.000Z") << false;
        // The limit is inclusive: at exactly 8 hours, 28800 seconds, the guide is already stale,
        // while one minute earlier it is still fresh.
        QTest::newRow("exactly 8h ago") << QJsonValue("2024-01-01T04:00:00.000Z") << true;
        QTest::newRow("missing") << QJsonValue() << true;
        QTest::newRow("unreadable") << QJsonValue("yesterday") << true;
    }
    void staleness() {
        QFETCH(QJsonValue, fetchedAt);
        QFETCH(bool, stale);
        const QDateTime now = QDateTime::fromSecsSinceEpoch(kNoon, Qt::UTC);
        QJsonObject meta{{"id", "p1"}};
        // A null stands for a record without the key, so nothing is inserted and the missing field
        // itself is tested.
        if (!fetchedAt.isNull())
            meta.insert("epg_last_fetched_at", fetchedAt);
        QCOMPARE(isGuideStale(std::optional(meta), now), stale);
        // With no record at all the guide also counts as stale, so a provider that was never
        // fetched gets its first download.
        QVERIFY(isGuideStale(std::optional<QJsonObject>(), now));
    }

    void fetchesGuides() {
        m_server.route({{"path", "/guide.xml"},
                        {"body", QString::fromUtf8(guide(programme(stamp(kNoon), stamp(kNoon + 60))))}});
        m_server.route({{"path", "/broken.xml"}, {"body", "<tv><programme>"}});
        m_server.route({{"path", "/missing.xml"}, {"status", 404}});
        // Has to come before the fetch that logs the line. QTest also fails the test when an
        // announced message never arrives, so this checks the count in the log as well.
        QTest::ignoreMessage(QtWarningMsg, "[epg] 1 programs cached");
        const auto ok = kelora::waitFor(fetchGuide(m_server.url("/guide.xml"), "p1", kNoon));
        QCOMPARE(ok.value().size(), 1);
        // A document that arrived but cannot be parsed gives invalid. An HTTP error status or a
        // refused connection gives unreachable, as the next two checks show.
        QCOMPARE(kelora::waitFor(fetchGuide(m_server.url("/broken.xml"), "p1", kNoon)).error(),
                 guide_text::invalid);
        QCOMPARE(kelora::waitFor(fetchGuide(m_server.url("/missing.xml"), "p1", kNoon)).error(),
                 guide_text::unreachable);
        QCOMPARE(kelora::waitFor(fetchGuide("http://127.0.0.1:1/g.xml", QString(), kNoon)).error(),
                 guide_text::unreachable);
    }

    // A guide on an outside party's word is fetched only from outside addresses, inside the host
    // and outside it; guide.test is pinned to loopback and not a listed test name.
    void outsideAddressesOnly_data() {
        QTest::addColumn<bool>("insideHost");
        QTest::addColumn<bool>("checked");
        QTest::newRow("inside the host, checked") << true << true;
        QTest::newRow("inside the host, not checked") << true << false;
        QTest::newRow("outside the host, checked") << false << true;
        QTest::newRow("outside the host, not checked") << false << false;
    }
    void outsideAddressesOnly() {
        QFETCH(bool, insideHost);
        QFETCH(bool, checked);
        m_server.route({{"path", "/named.xml"},
                        {"body", QString::fromUtf8(guide(programme(stamp(kNoon), stamp(kNoon + 60))))}});
        const QString port = QString::number(m_server.port());
        // Maps the made-up name guide.test to the loopback address for this port. The name looks
        // like an outside host, but the address behind it is not one.
        qputenv("KELORA_TEST_RESOLVE", ("guide.test:" + port + ":127.0.0.1").toUtf8());
        detail::setDesktopHostForTesting(insideHost);
        // Announced only where the fetch should succeed, since a message that never comes would
        // itself fail the row.
        if (!checked)
            QTest::ignoreMessage(QtWarningMsg, "[epg] 1 programs cached");
        const auto fetched = kelora::waitFor(
            fetchGuide("http://guide.test:" + port + "/named.xml", QString(), kNoon, {}, checked));
        // Both settings are put back before the first comparison. QCOMPARE leaves the slot on
        // failure, and this class has no cleanup slot that would restore them for later tests.
        detail::setDesktopHostForTesting(true);
        qunsetenv("KELORA_TEST_RESOLVE");
        QCOMPARE(fetched.isOk(), !checked);
        int requests = 0;
        for (const QJsonValue& r : m_server.requests())
            requests += r["path"].toString() == u"/named.xml"_s;
        // Refusing the result afterwards would not do: with the check on, the request must never
        // reach the server. Without it, exactly one request arrives.
        QCOMPARE(requests, checked ? 0 : 1);
    }

    // Reading only some channels keeps exactly their programmes, whatever the markup around the
    // dropped ones and wherever the pieces are cut; what the bytes cannot settle goes to the parser.
    void channelFilter_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QByteArrayList>("keep");
        QTest::addColumn<QStringList>("expected"); // empty: the read fails
        const QByteArray on = stamp(kNoon), off = stamp(kNoon + 1800);
        // Builds a programme on air from noon for half an hour. Extra markup goes in after the
        // title, which is where most rows hide their misleading tags.
        const auto p = [&](const QByteArray& title, const QByteArray& channel, const QByteArray& more = {}) {
            return programme(on, off, "<title>" + title + "</title>" + more, channel);
        };
        QTest::newRow("plain") << guide(p("A", "c1") + p("B", "c2") + p("C", "c1")) << QByteArrayList{"c1"}
                               << QStringList{"A", "C"};
        // A plain search for the end tag would stop inside the comment and then take the tag
        // behind it for a programme of c1. The skip has to know where comments begin and end.
        QTest::newRow("end tag in a comment of a dropped one")
            << guide(p("A", "c1") + p("B", "c2", "<!-- </programme> <programme channel=\"c1\"> -->") +
                     p("C", "c1"))
            << QByteArrayList{"c1"} << QStringList{"A", "C"};
        // The same trap with CDATA, in both directions: a dropped programme holds the tag of a
        // kept channel, and a kept one holds the tag of a dropped channel. Neither is markup.
        QTest::newRow("markup in character data")
            << guide(p("A", "c2", "<desc><![CDATA[</programme><programme channel=\"c1\">]]></desc>") +
                     p("B", "c1", "<desc><![CDATA[<programme channel=\"c2\">]]></desc>") + p("C", "c2"))
            << QByteArrayList{"c1"} << QStringList{"B"};
        // Inner programmes follow their outer one. N is ignored inside the kept A, and M goes with
        // the dropped B although its channel is wanted, so skipping has to count nested start
        // tags.
        QTest::newRow("nested programmes")
            << guide(p("A", "c1", "<programme channel=\"c2\"><title>N</title></programme>") +
                     p("B", "c2",
                       "<programme channel=\"c1\" start=\"" + on + "\"><title>M</title></programme>") +
                     p("C", "c1"))
            << QByteArrayList{"c1"} << QStringList{"A", "C"};
        // An empty element has no end tag, so skipping must stop at its own "/>"; searching on for
        // </programme> would swallow what follows. The wanted empty one is kept and titled
        // Unknown.
        QTest::newRow("empty elements")
            << guide(p("A", "c1") + "<programme channel=\"c2\" start=\"" + on + "\" stop=\"" + off +
                     "\"/>\n" + "<programme channel=\"c1\" start=\"" + on + "\" stop=\"" + off + "\"/>\n")
            << QByteArrayList{"c1"} << QStringList{"A", "Unknown"};
        // The > inside a quoted value does not end the tag, both quote marks are legal, and
        // channel need not be the first attribute.
        QTest::newRow("quotes and > in attributes")
            << guide("<programme channel='c2' note=\"a>b\" start='" + on + "' stop='" + off +
                     "'><title>A</title></programme>\n<programme note='1>2' channel='c1' start='" + on +
                     "' stop='" + off + "'><title>B</title></programme>\n")
            << QByteArrayList{"c1"} << QStringList{"B"};
        // Names are compared after decoding, so a&amp;b matches the wanted a&b. The channel called
        // a must not match as a mere beginning of it.
        QTest::newRow("entity in the channel")
            << guide(p("A", "a&amp;b") + p("B", "a")) << QByteArrayList{"a&b"} << QStringList{"A"};
        // Only the declaration in the document type tells that &ch; means c1, so the raw bytes of
        // the attribute are not enough to decide.
        QTest::newRow("document type with declarations")
            << guide(p("A", "&ch;") + p("B", "c2"),
                     "<?xml version=\"1.0\"?>\n<!DOCTYPE tv [<!ENTITY ch \"c1\">]>\n")
            << QByteArrayList{"c1"} << QStringList{"A"};
        // The wanted names are UTF-8, where ç is C3 A7, but the guide holds the single byte E7.
        // The literal is split before the 1 because a hex escape would otherwise take that digit
        // as part of itself.
        QTest::newRow("another encoding") << guide(p("A", QByteArray("\xE7") + "1") + p("B", "c1"),
                                                   "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n")
                                          << QByteArrayList{"\xC3\xA7"
                                                            "1"}
                                          << QStringList{"A"};
        // The wanted programme is complete and the break lies in one that is skipped. The read
        // must still fail, or a download cut short would pass for a full guide.
        QTest::newRow("ends inside a dropped one")
            << "<tv>\n" + p("A", "c1") + "<programme channel=\"c2\" start=\"" + on + "\"><title>B"
            << QByteArrayList{"c1"} << QStringList{};
    }
    void channelFilter() {
        QFETCH(QByteArray, xml);
        QFETCH(QByteArrayList, keep);
        QFETCH(QStringList, expected);
        auto channels = std::make_shared<XmltvReader::Channels>(keep.begin(), keep.end());
        // One byte at a time cuts through every tag, quote and entity; the whole size cuts
        // nowhere. Each round builds a new reader, and the channel set is shared between them.
        for (const qsizetype chunk :
             {qsizetype(1), qsizetype(5), qsizetype(13), qsizetype(600), xml.size()}) {
            const auto read = readInPieces(xml, channels, chunk);
            if (expected.isEmpty())
                QVERIFY2(!read, qPrintable(QString::number(chunk)));
            else
                QCOMPARE(read.value_or(QStringList{u"failed"_s}), expected);
        }
    }

    // The filter is what makes a multi-country guide cheap: the dropped programmes never reach the
    // parser. And the size limit bounds what is kept, not what passes through.
    void bigGuidesKeepTheirChannels() {
        QByteArray body;
        for (int i = 0; i < 20000; ++i)
            body +=
                programme(stamp(kNoon), stamp(kNoon + 1800), "<title>T" + QByteArray::number(i) + "</title>",
                          "ch" + QByteArray::number(i % 100));
        const QByteArray xml = guide(body);
        auto keep = std::make_shared<const XmltvReader::Channels>(XmltvReader::Channels{"ch7", "ch42"});

        ProgrammeFilter filter(keep);
        QByteArray passed;
        const auto pass = [&](const char* data, size_t n) {
            passed.append(data, static_cast<qsizetype>(n));
            return true;
        };
        // finish has to follow the last push, as the filter may still hold bytes it could not
        // decide about until the input ended.
        QVERIFY(filter.push(xml.constData(), static_cast<size_t>(xml.size()), pass) && filter.finish(pass));
        // Two channels of a hundred are about 2 percent of the guide. The bound of 5 percent
        // leaves room for the tv and channel elements, which pass as well.
        QVERIFY(passed.size() < xml.size() / 20);
        // Each byte is either passed on or counted as dropped, so the two sums must add up to the
        // input exactly.
        QCOMPARE(filter.droppedBytes(), xml.size() - passed.size());

        // A tenth of the guide lies between the 2 percent that two channels need and the full
        // size, so the same limit has to admit one read and stop the other.
        const qint64 limit = xml.size() / 10;
        const auto read = [&](std::shared_ptr<const XmltvReader::Channels> channels) {
            qsizetype kept = 0;
            // Finished programmes are handed over in batches through the callback, so their number
            // has to be added up across calls.
            GuideFeed feed(
                kNoon - 3600, kNoon + 3600, limit, [&](QList<Programme>&& done) { kept += done.size(); },
                std::move(channels));
            const bool ok = feed.push(xml.constData(), static_cast<size_t>(xml.size())) && feed.finish();
            return std::make_pair(ok ? QString() : feed.errorText(), kept);
        };
        // 20000 programmes over 100 channels are 200 for each, hence 400 for two. Without a
        // channel set nothing is dropped, and the next read runs into the limit.
        QCOMPARE(read(keep), std::make_pair(QString(), qsizetype(400)));
        QCOMPARE(read(nullptr).first, guide_text::tooLarge);
    }

    // A packed guide is known by its name, its content type or only its first bytes, and gives
    // what its plain file gives, also when the packed bytes arrive in small pieces.
    void compressedGuides_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<int>("chunk");
        QTest::newRow("gz name") << "/guide.xml.gz"
                                 << "application/octet-stream" << 256 * 1024;
        QTest::newRow("gzip type") << "/epg"
                                   << "application/gzip" << 97;
        // Neither the name nor the type gives the packing away, and the server sends single bytes.
        // The two-byte gzip mark arrives split, so the decision has to wait for the second byte.
        QTest::newRow("bytes only") << "/xmltv.php"
                                    << "text/xml" << 1;
    }
    void compressedGuides() {
        QFETCH(QString, path);
        QFETCH(QString, contentType);
        QFETCH(int, chunk);
        QByteArray body;
        for (int i = 0; i < 400; ++i) {
            // Starts run from two hours before noon to 17.5 hours after it. Those with i % 40
            // below 4 are over by noon, which leaves 360 of the 400 programmes.
            const qint64 start = kNoon - 7200 + (i % 40) * 1800;
            body +=
                programme(stamp(start), stamp(start + 1800),
                          "<title>Π" + QByteArray::number(i) + "</title><desc>" + QByteArray(i % 90, 'd') +
                              "</desc><icon src=\"i" + QByteArray::number(i) + ".png\"/>",
                          "c" + QByteArray::number(i % 7));
        }
        const QByteArray xml = guide(body);
        // Sent as base64 so that the fixture serves exactly these bytes; the packed body below
        // could not be carried as text.
        m_server.route({{"path", "/plain.xml"}, {"body_b64", QString::fromLatin1(xml.toBase64())}});
        m_server.route({{"path", path},
                        {"body_b64", QString::fromLatin1(gzip(xml).toBase64())},
                        {"headers", QJsonObject{{"Content-Type", contentType}}},
                        {"chunk_size", chunk}});
        // Each announcement covers one message, so it is repeated before the second fetch. The
        // pattern leaves the number open, since the lists are compared below.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[epg\\] \\d+ programs cached$"));
        const auto plain = kelora::waitFor(fetchGuide(m_server.url("/plain.xml"), "p1", kNoon));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[epg\\] \\d+ programs cached$"));
        const auto packed = kelora::waitFor(fetchGuide(m_server.url(path), "p1", kNoon));
        QVERIFY2(packed.isOk(), qPrintable(packed.error()));
        // Two empty lists would be equal as well. This makes sure that the comparison is about
        // real programmes.
        QVERIFY(plain.value().size() > 100);
        QCOMPARE(programmesToJson(packed.value()), programmesToJson(plain.value()));
    }

    // Packed data that is cut short or unpacks beyond the size limit is refused with its reason;
    // the bomb is read as a stream and stopped at the limit.
    void refusesBadCompressedGuides() {
        // The gzip trailer takes 8 bytes, so cutting 12 also removes the end of the packed data.
        // The unpacker runs out of input before the stream is finished.
        const QByteArray packed = gzip(guide(programme(stamp(kNoon), stamp(kNoon + 60))));
        m_server.route({{"path", "/cut.xml.gz"},
                        {"body_b64", QString::fromLatin1(packed.left(packed.size() - 12).toBase64())}});
        QCOMPARE(kelora::waitFor(fetchGuide(m_server.url("/cut.xml.gz"), "p1", kNoon)).error(),
                 guide_text::invalid);

        // One MiB over the limit once unpacked. The document is also never closed, so getting
        // tooLarge and not invalid shows that reading stopped at the limit and did not run to the
        // end.
        const QByteArray bomb = gzipBomb(maxFetchBytes + 1024 * 1024);
        // Checks that the blanks really pack small: less than 2 MiB is sent, so the size of the
        // download gives no hint of the unpacked size.
        QVERIFY(bomb.size() < 2 * 1024 * 1024);
        m_server.route({{"path", "/bomb.xml.gz"}, {"body_b64", QString::fromLatin1(bomb.toBase64())}});
        QCOMPARE(kelora::waitFor(fetchGuide(m_server.url("/bomb.xml.gz"), "p1", kNoon)).error(),
                 guide_text::tooLarge);
    }
};

// The fetch tests wait on an event loop, which the QCoreApplication created by this main provides
// without a display.
QTEST_GUILESS_MAIN(TestXmltv)
#include "tst_xmltv.moc"
