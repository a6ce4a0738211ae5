/*
 * Checks the playlist parser from plain text up to a download over HTTP. The table tests feed
 * playlist bytes to parseM3u and compare the entries, flattened to strings, with the expected
 * ones, and the lighter scan m3uCount has to agree on the counts. The later tests put a playlist
 * on a local fixture server and wait for fetchM3uText, m3uFetchCatalog and m3uProbe to deliver a
 * value or an error text. The server is shared by the whole class and reset before a test function
 * or data row runs, so a route has to be set up in the function that uses it.
 */
#include "fixture_server.h"
#include "platform/async.h"
#include "platform/text_limits.h"
#include "provider/m3u.h"

#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace kelora;

namespace {
// "id|name|url|category|logo|tvg-id" per entry.
QStringList summary(const M3uParseResult& r) {
    // The number goes in first and the five strings in one multi-argument call. That call replaces
    // its markers in a single pass, so a percent sign inside a URL, as in my%20file.ts, is not
    // taken for another marker.
    QStringList out;
    for (const M3uEntry& e : r.entries)
        out << u"%1|%2|%3|%4|%5|%6"_s.arg(e.stream_id)
                   .arg(e.name, e.url, e.category_name, e.stream_icon, e.epg_channel_id);
    return out;
}
// Gives "name=count" in the order the parser returned the categories, so a comparison checks the
// sorting as well as the numbers. The count is filled in after the name, which means test names
// must not contain a percent sign followed by a digit.
QStringList categories(const M3uParseResult& r) {
    QStringList out;
    for (const M3uCategory& c : r.categories)
        out << u"%1=%2"_s.arg(c.category_name).arg(c.count);
    return out;
}
} // namespace

// Qt Test calls the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name without the ending, which then runs once per row; the column
// names and types must match its QFETCH lines.
class TestM3u : public QObject {
    Q_OBJECT
    test::FixtureServer m_server;

private slots:
    // A failure here makes Qt Test skip the remaining tests, so the download tests do not run into
    // a server that never started.
    void initTestCase() {
        QVERIFY(m_server.isRunning());
        // Fixing the default locale makes the sorted categories the same on any machine, whatever
        // its own settings are.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); // the user's locale order
    }
    // Runs before every data row too. catalogueAndProbe counts the requests the server has seen
    // and depends on starting from none.
    void init() { m_server.reset(); }

    void parses_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("entries");
        const QString base = "http://lists.test/dir/list.m3u";
        // Attributes that are present but empty count as absent: Beta has group-title="" and lands
        // in Uncategorized, just as if the attribute were not there.
        QTest::newRow("attributes and defaults")
            << QByteArray(
                   "#EXTM3U url-tvg=\"x\"\n#EXTINF:-1 tvg-id=\"a.id\" tvg-logo=\"http://l/a.png\" "
                   "group-title=\"News\",Alpha\nhttp://cdn.test/a.ts\n"
                   "#EXTINF:-1 tvg-id=\"\" tvg-logo=\"\" group-title=\"\",Beta\nhttp://cdn.test/b.ts\n")
            << QStringList{"1|Alpha|http://cdn.test/a.ts|News|http://l/a.png|a.id",
                           "2|Beta|http://cdn.test/b.ts|Uncategorized||"};
        // The information line stays pending across blank lines and directives until a URL
        // arrives. The #EXTGRP between them still sets the group, and the blanks and the carriage
        // return around the URL are stripped.
        QTest::newRow("blank lines and directives before the URL, CRLF")
            << QByteArray("#EXTM3U\r\n#EXTINF:-1,One\r\n\r\n#EXTGRP:Films\r\n#EXTVLCOPT:http-user-agent=x\r\n"
                          "  http://cdn.test/1.ts  \r\n")
            << QStringList{"1|One|http://cdn.test/1.ts|Films||"};
        // A second information line replaces the pending one. Ids count the entries that are kept,
        // so Kept gets 1 and Next gets 2, with no number spent on Lost.
        QTest::newRow("two information lines in a row, ids without gaps")
            << QByteArray("#EXTINF:-1,Lost\n#EXTINF:-1,Kept\nhttp://cdn.test/k.ts\n#EXTINF:-1,Next\nhttp://"
                          "cdn.test/n.ts\n")
            << QStringList{"1|Kept|http://cdn.test/k.ts|Uncategorized||",
                           "2|Next|http://cdn.test/n.ts|Uncategorized||"};
        // A URL uses up the pending information line. The stray one after a.ts therefore finds
        // nothing pending and is ignored like the orphan at the start.
        QTest::newRow("URL without information line ignored")
            << QByteArray("http://cdn.test/orphan.ts\n#EXTINF:-1,A\nhttp://cdn.test/a.ts\nhttp://cdn.test/"
                          "stray.ts\n")
            << QStringList{"1|A|http://cdn.test/a.ts|Uncategorized||"};
        // The last part of the base path, list.m3u, is dropped before joining: chan/1.ts lands in
        // /dir/, /live/2.ts starts at the root and ../3.ts leaves /dir/. A blank becomes %20, and
        // dot segments are removed from absolute URLs as well.
        QTest::newRow("relative URLs")
            << QByteArray(
                   "#EXTINF:-1,Sibling\nchan/1.ts\n#EXTINF:-1,Root\n/live/2.ts\n#EXTINF:-1,Up\n../3.ts\n"
                   "#EXTINF:-1,Space\nmy file.ts\n#EXTINF:-1,Dots\nhttp://cdn.test/a/./b/../c.ts\n")
            << QStringList{"1|Sibling|http://lists.test/dir/chan/1.ts|Uncategorized||",
                           "2|Root|http://lists.test/live/2.ts|Uncategorized||",
                           "3|Up|http://lists.test/3.ts|Uncategorized||",
                           "4|Space|http://lists.test/dir/my%20file.ts|Uncategorized||",
                           "5|Dots|http://cdn.test/a/c.ts|Uncategorized||"};
        // Traced for A: a/b/c, two steps up leave a, then d is entered and left, one more step up
        // leaves the root, and e/f follows, giving /e/f. The query keeps its /../ because only the
        // path is normalised. In B the steps above the root have no effect, and x is entered and
        // left again.
        QTest::newRow("dot segments nested and above the root")
            << QByteArray("#EXTINF:-1,A\nhttp://c/a/b/c/./../../d/../../e/./f?x=/../y\n"
                          "#EXTINF:-1,B\nhttp://c/../../x/..\n")
            << QStringList{"1|A|http://c/e/f?x=/../y|Uncategorized||", "2|B|http://c/|Uncategorized||"};
        // Removing the dot segment from /.//h/a would leave //h/a, which reads as a host named h
        // and no longer as a path. The entry is dropped before numbering, so B gets id 1.
        QTest::newRow("URL without a normal form dropped")
            << QByteArray("#EXTINF:-1,A\nhttp:/.//h/a\n#EXTINF:-1,B\nhttp://c/b\n")
            << QStringList{"1|B|http://c/b|Uncategorized||"};
        // The comma inside "A,B" is quoted and does not end the attributes; the name begins after
        // the next one and keeps its own comma. No comma at all gives Unknown, while a comma with
        // nothing after it gives an empty name.
        QTest::newRow("names: after the comma that ends the attributes, no comma, trailing comma")
            << QByteArray("#EXTINF:-1 group-title=\"A,B\",News, Weather \nhttp://c/1\n#EXTINF:-1 "
                          "tvg-id=\"x\"\nhttp://c/2\n"
                          "#EXTINF:-1,\nhttp://c/3\n")
            << QStringList{"1|News, Weather|http://c/1|A,B||", "2|Unknown|http://c/2|Uncategorized||x",
                           "3||http://c/3|Uncategorized||"};
        // Neither simple search would do here: splitting at the first comma would cut inside
        // tvg-name, and splitting at the last one would leave just "Leonardo (2019)".
        QTest::newRow("a title with a comma after quoted commas")
            << QByteArray("#EXTINF:-1 tvg-name=\"Io, Leonardo (2019)\" group-title=\"Cinema\",Io, Leonardo "
                          "(2019)\nhttp://c/f.mp4\n")
            << QStringList{"1|Io, Leonardo (2019)|http://c/f.mp4|Cinema||"};
        // An unquoted value ends at a blank or at the comma before the name: the logo stops at
        // ",K" and News stops before tvg-id.
        QTest::newRow("attribute names in any case, unquoted values")
            << QByteArray("#EXTINF:0 tvg-ID=abc Group-Title=\"Kids\" TVG-LOGO=http://l/k.png,K\nhttp://c/k\n"
                          "#EXTINF:-1 group-title=News tvg-id=n1, Headlines\nhttp://c/n\n")
            << QStringList{"1|K|http://c/k|Kids|http://l/k.png|abc", "2|Headlines|http://c/n|News||n1"};
        // The directive for H comes after its group-title and still loses, so this is a matter of
        // rank and not of which was read last.
        QTest::newRow("#EXTGRP when there is no group-title")
            << QByteArray("#EXTINF:-1,G\n#EXTGRP:Films\nhttp://c/g\n#EXTINF:-1 group-title=\"Own\",H\n"
                          "#EXTGRP:Films\nhttp://c/h\n")
            << QStringList{"1|G|http://c/g|Films||", "2|H|http://c/h|Own||"};
        // With the quote left open, no comma lies outside quotes, so the rule for the other rows
        // finds no name. The last comma is used instead.
        QTest::newRow("unclosed quote: the title after the last comma")
            << QByteArray("#EXTINF:-1 tvg-name=\"Broken, Name\nhttp://c/u\n")
            << QStringList{"1|Name|http://c/u|Uncategorized||"};
        // The double-quoted form is preferred even when it comes second: tvg-logo gives l2
        // although 'l1' stands first, while group-title has just the single-quoted form and uses
        // it.
        QTest::newRow("single quotes only without a double-quoted value")
            << QByteArray("#EXTINF:-1 group-title='Sport' tvg-logo='l1' tvg-logo=\"l2\",S\nhttp://c/s\n")
            << QStringList{"1|S|http://c/s|Sport|l2|"};
        // The line is skipped as a comment, which leaves the URL below without an information
        // line.
        QTest::newRow("lower-case directive not recognised")
            << QByteArray("#extinf:-1,a\nhttp://c/a\n") << QStringList{};
        // Lines end at a line feed. Without one the whole text is a single line beginning with
        // #EXTM3U, so there is neither an information line nor a URL.
        QTest::newRow("carriage returns alone: one line")
            << QByteArray("#EXTM3U\r#EXTINF:-1,A\rhttp://c/a\r") << QStringList{};
        QTest::newRow("information line last") << QByteArray("#EXTINF:-1,A\nhttp://c/a\n#EXTINF:-1,B")
                                               << QStringList{"1|A|http://c/a|Uncategorized||"};
        // The mark has to be dropped, or the first line would not begin with #EXTINF. The bytes C2
        // A0 are a no-break space, trimmed from both ends of the name. The literal is split before
        // "Caf" because those letters are hex digits and would be read as part of the \xA0 escape.
        QTest::newRow("byte order mark and unicode blanks")
            << QByteArray("\xEF\xBB\xBF#EXTINF:-1 group-title=\"Ünï\",\xC2\xA0"
                          "Caf\xC3\xA9\xC2\xA0\nhttp://c/a\n")
            << QStringList{"1|Café|http://c/a|Ünï||"};
        {
            // Names and groups are cut as they are read, never inside a surrogate pair; groups that
            // differ only past the limit are one.
            const QByteArray group(maxNameLength, 'g');
            // Four bytes in UTF-8, but two units in a QString, where the limit is counted.
            const QByteArray smile = "\xF0\x9F\x98\x80";
            const QString cutGroup(maxNameLength, u'g');
            // Entry 2 has limit - 1 letters, so one unit is left for a character that needs two;
            // it is left out whole and the name ends one short. Entry 3 has limit - 2 letters, the
            // character fits exactly and the "c" is cut. The groups ending in x and y become equal
            // once cut, so they must count as one category.
            QTest::newRow("names and groups cut to the limit")
                << ("#EXTINF:-1 group-title=\"" + group + "x\"," + QByteArray(1 << 20, 'n') +
                    "\nhttp://c/1\n" + "#EXTINF:-1 group-title=\"" + group + "y\"," +
                    QByteArray(maxNameLength - 1, 'a') + smile + "\nhttp://c/2\n#EXTINF:-1," +
                    QByteArray(maxNameLength - 2, 'b') + smile + "c\nhttp://c/3\n")
                << QStringList{"1|" + QString(maxNameLength, u'n') + "|http://c/1|" + cutGroup + "||",
                               "2|" + QString(maxNameLength - 1, u'a') + "|http://c/2|" + cutGroup + "||",
                               "3|" + QString(maxNameLength - 2, u'b') + u"\U0001F600"_s +
                                   "|http://c/3|Uncategorized||"};
        }
    }
    void parses() {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, entries);
        QCOMPARE(summary(parseM3u(text, "http://lists.test/dir/list.m3u")), entries);
        const M3uParseResult parsed = parseM3u(text, "http://lists.test/dir/list.m3u");
        // A missing category count is taken as 0, which fits just the rows that yield no entries.
        const M3uProbeResult probe = m3uCount(text); // the probe's scan agrees with the parse
        QCOMPARE(probe.channels, int(entries.size()));
        QCOMPARE(probe.categories.value_or(0), int(parsed.categories.size()));
    }

    // These rows fix how m3uAttribute treats one raw line by itself, without the rules parseM3u
    // adds about where the attributes end.
    void attributeLookup_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::newRow("double quotes") << "#EXTINF:-1 tvg-id=\"a\",x"
                                       << "tvg-id"
                                       << "a";
        QTest::newRow("first of two") << "#EXTINF:-1 tvg-id=\"a\" tvg-id=\"b\",x"
                                      << "tvg-id"
                                      << "a";
        // The name is found as plain text with no check of the character before it, so the end of
        // xtvg-id matches.
        QTest::newRow("inside a longer word") << "#EXTINF:-1 xtvg-id=\"a\",x"
                                              << "tvg-id"
                                              << "a";
        QTest::newRow("single quotes") << "#EXTINF:-1 tvg-id='a',x"
                                       << "tvg-id"
                                       << "a";
        // The search covers the whole line and does not stop at the comma that starts the display
        // name.
        QTest::newRow("in the display name") << "#EXTINF:-1,name tvg-id=\"z\""
                                             << "tvg-id"
                                             << "z";
        // A value without its closing quote is treated as absent and does not run on to the end of
        // the line.
        QTest::newRow("unclosed") << "#EXTINF:-1 tvg-id=\"a,x"
                                  << "tvg-id"
                                  << "";
        QTest::newRow("missing") << "#EXTINF:-1,x"
                                 << "tvg-id"
                                 << "";
        // The equals sign has to follow the name directly; with a blank between them there is no
        // match and the value is empty.
        QTest::newRow("spaces around =") << "#EXTINF:-1 tvg-id = \"a\",x"
                                         << "tvg-id"
                                         << "";
    }
    void attributeLookup() {
        QFETCH(QString, line);
        QFETCH(QString, name);
        QFETCH(QString, value);
        QCOMPARE(m3uAttribute(line, name), value);
    }

    // Headers, catch-up and guide shift an entry asks for, and the URL they leave.
    void entryOptions_data() {
        // The expected values describe the first entry of the text. Headers are written name=value
        // and joined with a pipe in their stored order, and catchup is type/days/source, or empty
        // when the entry has none.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("headers");
        QTest::addColumn<QString>("catchup");
        QTest::addColumn<double>("shift");
        // The option http-referrer, spelled with a double r, turns into the header Referer. Blanks
        // and brackets in a value are kept up to the end of the line.
        QTest::newRow("player option lines")
            << QByteArray("#EXTINF:-1,A\n#EXTVLCOPT:http-user-agent=Agent/1.0 (X11)\n"
                          "#EXTVLCOPT:http-referrer=http://r.test/\n#EXTVLCOPT:http-origin=http://o.test\n"
                          "http://c/a.m3u8\n")
            << "http://c/a.m3u8"
            << "User-Agent=Agent/1.0 (X11)|Referer=http://r.test/|Origin=http://o.test"
            << "" << 0.0;
        // The pairs are split at the ampersand and then decoded: %20 becomes a blank and %3A%2F%2F
        // becomes "://".
        QTest::newRow("pipe suffix, percent-encoded pairs")
            << QByteArray(
                   "#EXTINF:-1,B\nhttp://c/b.m3u8|User-Agent=My%20Agent&Referer=http%3A%2F%2Fr.test%2F\n")
            << "http://c/b.m3u8"
            << "User-Agent=My Agent|Referer=http://r.test/"
            << "" << 0.0;
        // Quotes protect the & and = inside the Referer value, and a further pipe starts the next
        // pair. The quotes themselves are removed.
        QTest::newRow("pipe suffix, quoted values")
            << QByteArray(
                   "#EXTINF:-1,C\nhttp://c/c.ts|Referer=\"http://r.test/?a=1&b=2\"|User-Agent=\"UA 2\"\n")
            << "http://c/c.ts"
            << "Referer=http://r.test/?a=1&b=2|User-Agent=UA 2"
            << "" << 0.0;
        // Header names are compared without regard to case. The suffix replaces the value from the
        // option line, and one header remains, under its usual spelling User-Agent.
        QTest::newRow("the URL's own header wins over the option line")
            << QByteArray("#EXTINF:-1,D\n#EXTVLCOPT:http-user-agent=old\nhttp://c/d|user-agent=new\n")
            << "http://c/d"
            << "User-Agent=new"
            << "" << 0.0;
        // After the pipe in E comes a bare 2 with no name and no equals sign, so the pipe belongs
        // to the address and must survive.
        QTest::newRow("a suffix that is not headers stays in the URL")
            << QByteArray("#EXTINF:-1,E\nhttp://c/e.php?a=1|2\n#EXTINF:-1,F\nhttp://c/f|q=1\n")
            << "http://c/e.php?a=1|2"
            << ""
            << "" << 0.0;
        // %0D%0A decodes to a line break, which would end the header and start another one, Host.
        // The suffix is therefore not split off and stays in the URL, still encoded.
        QTest::newRow("a header value with a line break is no header")
            << QByteArray("#EXTINF:-1,G\nhttp://c/g|User-Agent=a%0D%0AHost:%20x\n")
            << "http://c/g|User-Agent=a%0D%0AHost:%20x"
            << ""
            << "" << 0.0;
        // The shift keeps its sign and its fraction.
        QTest::newRow("catch-up attributes and guide shift")
            << QByteArray("#EXTINF:-1 catchup=\"append\" catchup-days=\"3\" catchup-source=\"?utc={utc}\" "
                          "tvg-shift=\"-1.5\",H\nhttp://c/h\n")
            << "http://c/h"
            << ""
            << "append/3/?utc={utc}" << -1.5;
        // CATCHUP-TYPE is read like catchup and its value is lowered to shift. The entry J has a
        // source but no type; entryOptions() checks it separately at its end.
        QTest::newRow("catchup-type, and a source alone means default")
            << QByteArray("#EXTINF:-1 CATCHUP-TYPE=Shift catchup-days=2,I\nhttp://c/i\n"
                          "#EXTINF:-1 catchup-source=\"http://a/${start}\",J\nhttp://c/j\n")
            << "http://c/i"
            << ""
            << "shift/2/" << 0.0;
    }
    void entryOptions() {
        QFETCH(QByteArray, text);
        QFETCH(QString, url);
        QFETCH(QString, headers);
        QFETCH(QString, catchup);
        QFETCH(double, shift);
        const M3uParseResult r = parseM3u(text, "http://lists.test/l.m3u");
        // first() must not be called on an empty list, so this check has to come before the lines
        // that use it.
        QVERIFY(!r.entries.isEmpty());
        const M3uEntryOptions& e = r.entries.first().options();
        const QString entryUrl = r.entries.first().url;
        QCOMPARE(entryUrl, url);
        QStringList pairs;
        for (const auto& [name, value] : e.headers)
            pairs << name + u'=' + value;
        QCOMPARE(pairs.join(u'|'), headers);
        // A null type marks an entry without catch-up. Without this test such an entry would show
        // up as a string with slashes and never equal the empty expectation.
        QCOMPARE(e.catchup.isNull() ? QString()
                                    : u"%1/%2/%3"_s.arg(e.catchup).arg(e.catchup_days).arg(e.catchup_source),
                 catchup);
        QCOMPARE(e.tvg_shift, shift);
        // The catalogue keeps the headers as the URL's suffix, which reads back the same.
        const QJsonObject item = m3uCatalogSection(r).streams.first().toObject();
        // Takes the round trip through the catalogue: the headers are written behind the URL
        // there, and splitting that string must give back the same address and the same list.
        // Where the suffix was refused, the address comes back with its pipe.
        const SplitStreamUrl stored = splitStreamUrl(item.value("url").toString());
        QCOMPARE(stored.url, url);
        QCOMPARE(stored.headers, e.headers);
        if (r.entries.size() > 1 && r.entries.at(1).url == u"http://c/j")
            QCOMPARE(r.entries.at(1).options().catchup, u"default"_s);
    }

    void headerGuideUrl_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("guide");
        QTest::newRow("url-tvg") << QByteArray("#EXTM3U url-tvg=\"http://g.test/a.xml\"\n")
                                 << "http://g.test/a.xml";
        // The attribute may hold several addresses separated by commas; the first is taken and its
        // leading blank trimmed. The byte order mark in front must not hide the header line.
        QTest::newRow("x-tvg-url list, first one")
            << QByteArray("\xEF\xBB\xBF#EXTM3U x-tvg-url=\" http://g.test/a.xml.gz,http://g.test/b.xml\" "
                          "refresh=\"3600\"\r\n")
            << "http://g.test/a.xml.gz";
        QTest::newRow("none") << QByteArray("#EXTM3U\n") << "";
        // The attribute counts on the #EXTM3U line alone, so the same name on an information line
        // gives no guide.
        QTest::newRow("not the header line") << QByteArray("#EXTINF:-1 url-tvg=\"http://g/\",A\n") << "";
    }
    void headerGuideUrl() {
        QFETCH(QByteArray, text);
        QFETCH(QString, guide);
        const QByteArray body = text + "#EXTINF:-1,A\nhttp://c/a\n";
        // The full parse and the count each report the guide address, and both must find the same
        // one.
        QCOMPARE(parseM3u(body, QString()).guideUrl, guide);
        QCOMPARE(m3uCount(body).guideUrl, guide);
    }

    void categoriesInLocaleOrder() {
        // The groups first appear as beta, Alpha, Émile. Sorting by character code would give
        // Alpha, Uncategorized, beta, Émile, so the expected order proves that the locale's rules
        // are used.
        const QByteArray text = "#EXTINF:-1 group-title=\"beta\",1\nhttp://c/1\n"
                                "#EXTINF:-1 group-title=\"Alpha\",2\nhttp://c/2\n"
                                "#EXTINF:-1 group-title=\"Émile\",3\nhttp://c/3\n"
                                "#EXTINF:-1 group-title=\"beta\",4\nhttp://c/4\n"
                                "#EXTINF:-1,5\nhttp://c/5\n";
        const M3uParseResult r = parseM3u(text, QString());
        // The extra parentheses keep the commas in the braces from being read as further macro
        // arguments.
        QCOMPARE(categories(r), (QStringList{"Alpha=1", "beta=2", "Émile=1", "Uncategorized=1"}));
        QCOMPARE(r.entries.at(3).name, u"4"_s); // file order kept

        // Names whose different invalid bytes read the same are one category, in both counts.
        const QByteArray broken = "#EXTINF:-1 group-title=\"\xc6x\",1\nhttp://c/1\n"
                                  "#EXTINF:-1 group-title=\"\xdfx\",2\nhttp://c/2\n";
        const M3uParseResult b = parseM3u(broken, QString());
        QCOMPARE(categories(b), (QStringList{u"\ufffdx=2"_s}));
        QCOMPARE(m3uCount(broken).categories, std::optional<int>(1));
    }

    // Big playlists are parsed in parts; the result must equal one pass.
    void bigPlaylistMatchesSmallParses() {
        QByteArray big = "#EXTM3U\n";
        QByteArray small;
        M3uParseResult expected;
        // Builds groups G0 to G6 by i % 7, adds a directive and a blank line to every fifth entry,
        // and gives every eleventh one no URL. That puts the awkward cases all over the text,
        // wherever it may be divided.
        for (int i = 0; i < 60000; ++i) {
            QByteArray chunk = "#EXTINF:-1 tvg-id=\"c" + QByteArray::number(i) + "\" group-title=\"G" +
                               QByteArray::number(i % 7) + "\",Channel " + QByteArray::number(i) + "\n";
            if (i % 5 == 0)
                chunk += "#EXTVLCOPT:x=y\n\n";
            // Here a second information line takes the place of the URL, and the next chunk's own
            // information line replaces it in turn, so neither yields an entry.
            if (i % 11 == 0)
                chunk += "#EXTINF:-1,dropped\n";
            else
                chunk += "rel/" + QByteArray::number(i) + ".ts\n";
            big += chunk;
        }
        // Guards the premise of the test. The text is not far above 4 MiB, so shortening the
        // chunks or the loop can bring it below.
        QVERIFY(big.size() > 4 * 1024 * 1024);
        const M3uParseResult r = parseM3u(big, "http://h/list.m3u");
        // 5455 of the 60000 indexes are multiples of 11, counting 0, which leaves 54545 entries.
        int kept = 0;
        for (int i = 0; i < 60000; ++i)
            kept += i % 11 == 0 ? 0 : 1;
        QCOMPARE(r.entries.size(), kept);
        // Ids must run on from one part to the next; a part that numbered from its own start would
        // repeat them.
        for (qsizetype k = 0; k < r.entries.size(); ++k)
            QCOMPARE(r.entries.at(k).stream_id, int(k) + 1);
        const M3uEntry& last = r.entries.last();
        QCOMPARE(last.name, u"Channel 59999"_s);
        QCOMPARE(last.url, u"http://h/rel/59999.ts"_s);
        // The counts of one group come from several parts, and after merging they must add up to
        // the entries again.
        int total = 0;
        for (const M3uCategory& c : r.categories)
            total += c.count;
        QCOMPARE(total, kept);
        // The dropped information lines carry no group and must not bring in Uncategorized as an
        // eighth category.
        QCOMPARE(r.categories.size(), 7);
        QCOMPARE(m3uCount(big).channels, kept);
    }

    void downloadErrors_data() {
        QTest::addColumn<QJsonObject>("route");
        QTest::addColumn<QString>("error");
        QTest::newRow("status") << QJsonObject{{"path", "/l.m3u"}, {"status", 403}}
                                << "M3U playlist returned HTTP 403. Check the URL and try again.";
        // The answer begins after 1500 ms, well past the limit of 400 that downloadErrors()
        // passes.
        QTest::newRow("slow answer") << QJsonObject{{"path", "/l.m3u"},
                                                    {"delay_ms", 1500},
                                                    {"body", "#EXTM3U"}}
                                     << m3u_text::timedOut;
        // 3000 characters in pieces of 500 make six pieces with 200 ms between them, about a
        // second in total. No single gap reaches 400 ms, so the limit has to cover the whole
        // transfer and not just the silence between pieces.
        QTest::newRow("slow body") << QJsonObject{{"path", "/l.m3u"},
                                                  {"body", QString(3000, 'x')},
                                                  {"chunk_size", 500},
                                                  {"chunk_delay_ms", 200}}
                                   << m3u_text::timedOut;
        // The connection closes after 10 of 3000 bytes. What did arrive must not pass for a short
        // playlist.
        QTest::newRow("hang-up") << QJsonObject{{"path", "/l.m3u"},
                                                {"body", QString(3000, 'x')},
                                                {"hangup_after", 10}}
                                 << m3u_text::unreachable;
    }
    void downloadErrors() {
        QFETCH(QJsonObject, route);
        QFETCH(QString, error);
        m_server.route(route);
        QCOMPARE(kelora::waitFor(fetchM3uText(m_server.url("/l.m3u"), 400)).error(), error);
    }

    void unreachableHost() {
        // Nothing is expected to listen on port 1 of the local machine, so the connection is
        // refused. Text that is not an address must end in the same message.
        QCOMPARE(kelora::waitFor(m3uProbe("http://127.0.0.1:1/l.m3u")).error(), m3u_text::unreachable);
        QCOMPARE(kelora::waitFor(m3uProbe("not a url")).error(), m3u_text::unreachable);
    }

    void catalogueAndProbe() {
        m_server.route(
            {{"path", "/dir/l.m3u"},
             {"body", "#EXTM3U\n#EXTINF:-1 tvg-logo=\"http://l/1.png\" group-title=\"B\",One\n1.ts\n"
                      "#EXTINF:-1 tvg-id=\"two\" group-title=\"A\",Two\nhttp://c/2.ts\n"}});
        QStringList steps;
        // Joins step name and value, so "live0" is the start of that step and "live1" its end.
        const ProgressFn progress = [&steps](const QString& s, int v) { steps << s + QString::number(v); };
        const auto catalog = kelora::waitFor(m3uFetchCatalog(m_server.url("/dir/l.m3u"), progress));
        QVERIFY(catalog.isOk());
        QCOMPARE(steps, (QStringList{"categories0", "categories1", "live0", "live1", "done1"}));
        const CatalogSection& live = catalog.value().live;
        // A comes before B although B is first in the file. The category name serves as its id
        // too, and the streams refer to it by that.
        QCOMPARE(live.categories.at(0).toObject(),
                 (QJsonObject{{"category_id", "A"}, {"category_name", "A"}}));
        // The whole object is compared, so a key with nothing to say must be absent: One has no
        // tvg-id and hence no epg_channel_id. Its relative 1.ts is resolved against the address
        // the playlist came from.
        QCOMPARE(live.streams.at(0).toObject(), (QJsonObject{{"num", 1},
                                                             {"name", "One"},
                                                             {"stream_type", "live"},
                                                             {"stream_id", 1},
                                                             {"stream_icon", "http://l/1.png"},
                                                             {"category_id", "B"},
                                                             {"url", m_server.url("/dir/1.ts")}}));
        QCOMPARE(live.streams.at(1).toObject().value("epg_channel_id"), QJsonValue("two"));
        // A playlist fills the live section; films and series stay empty.
        QVERIFY(catalog.value().vod.streams.isEmpty() && catalog.value().series.categories.isEmpty());

        const auto probe = kelora::waitFor(m3uProbe(m_server.url("/dir/l.m3u")));
        QCOMPARE(probe.value().channels, 2);
        QCOMPARE(probe.value().categories, std::optional<int>(2));
        // the playlist goes around the stream proxy and the host fetch: one plain GET each
        QCOMPARE(m_server.requests().size(), 2);
    }

    void emptyPlaylist() {
        // The download succeeds, but without a line feed the text is one line and holds no
        // channels, which is reported as an error of its own.
        m_server.route({{"path", "/e.m3u"}, {"body", "#EXTM3U\r#EXTINF:-1,A\rhttp://c/a\r"}});
        QStringList steps;
        const ProgressFn progress = [&steps](const QString& s, int v) { steps << s + QString::number(v); };
        QCOMPARE(kelora::waitFor(m3uFetchCatalog(m_server.url("/e.m3u"), progress)).error(),
                 m3u_text::noChannels);
        // Progress stops after the first report: the failure comes before the categories are done,
        // and no "done" may follow.
        QCOMPARE(steps, QStringList{"categories0"});
        QCOMPARE(kelora::waitFor(m3uProbe(m_server.url("/e.m3u"))).error(), m3u_text::noChannels);
    }
};

// Supplies a main() with a QCoreApplication, enough for the network and its event loop without a
// display. The moc include below is needed because the Q_OBJECT class is defined in this source
// file.
QTEST_GUILESS_MAIN(TestM3u)
#include "tst_m3u.moc"
