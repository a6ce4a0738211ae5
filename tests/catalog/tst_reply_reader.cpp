// The reply reader against the mapping of the parsed reply: both must give the same version and,
// item by item, the same stored record, keys, title, category and search fields.
#include "catalog/json_text.h"
#include "catalog/mapped_section.h"
#include "catalog/records.h"
#include "catalog/reply_reader.h"
#include "provider/json_reply.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QtTest>

using namespace kelora;
using namespace Qt::StringLiterals;
using namespace kelora::catalog;

namespace {

// Copies by length and not up to the first zero byte, so a text with a NUL in it is compared to
// its end.
QByteArray bytes(std::string_view s) {
    return QByteArray(s.data(), qsizetype(s.size()));
}

// The reference: Qt's parser, then the record mappings and catalogVersion.
MappedSection viaQt(ContentType type, const QJsonArray& categories, const QByteArray& reply,
                    const QLocale& locale) {
    // A reply that does not parse, or that is not a list, becomes an empty array. The reference
    // then has zero items, and the fast reader must arrive at the same, whatever it had read
    // before the error.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply, &error);
    const QJsonArray items =
        error.error == QJsonParseError::NoError && doc.isArray() ? doc.array() : QJsonArray();
    return mapSection(type, categories, items, locale);
}

// A failed QCOMPARE returns from this helper only, so callers that loop have to ask
// currentTestFailed() before they go on.
void compareSections(const MappedSection& fast, const MappedSection& qt) {
    // The sizes are compared first: a difference returns here, before the loop could ask the fast
    // section for an item it does not have.
    QCOMPARE(fast.size(), qt.size());
    for (qsizetype i = 0; i < qt.size(); ++i) {
        QCOMPARE(bytes(fast.record(i)), bytes(qt.record(i)));
        QCOMPARE(bytes(fast.key(i)), bytes(qt.key(i)));
        QCOMPARE(bytes(fast.title(i)), bytes(qt.title(i)));
        QCOMPARE(bytes(fast.category(i)), bytes(qt.category(i)));
        QCOMPARE(bytes(fast.name(i)), bytes(qt.name(i)));
        QCOMPARE(bytes(fast.searchKey(i)), bytes(qt.searchKey(i)));
        QCOMPARE(bytes(fast.categoryJson(i)), bytes(qt.categoryJson(i)));
    }
    // The single items could all agree while the text that holds them differs elsewhere, so it is
    // compared as a whole too.
    QCOMPARE(bytes(fast.records()), bytes(qt.records()));
    QCOMPARE(fast.categories, qt.categories);
    QCOMPARE(fast.version, qt.version);
}

// One id is text and the other a number, and only one category has a parent_id. Both readers get
// this same list, which also has to come out the same in the sections.
const QJsonArray categories = QJsonDocument::fromJson(R"([{"category_id": "2", "category_name": "Drama"},
    {"category_id": 1, "category_name": "Action", "parent_id": 0}])")
                                  .array();

} // namespace

// Neither reader is compared with fixed expectations in the table tests: the result of Qt's parser
// on the same bytes is the expected one. The same table also serves the count probe, so a new row
// tests both.
class TestReplyReader : public QObject {
    Q_OBJECT

private slots:
    // A row holds only the reply. There is no expected column, because the reference works it out
    // when the test runs.
    void agreesWithQt_data() {
        QTest::addColumn<QByteArray>("reply");
        // Field types as providers send them.
        QTest::newRow("ids as text or number") << QByteArray(
            R"([{"stream_id": 7, "series_id": 9, "name": "A", "category_id": "2"},
                {"stream_id": "12", "name": "B", "category_id": 1},
                {"stream_id": 12.5, "name": "C"}, {"stream_id": "a7", "name": "D"},
                {"stream_id": null, "series_id": "31", "name": "E", "url": "http:\/\/m.test\/1"},
                {"name": "F", "url": "m.test/2"}, {"name": "G"}, {"category_id": null},
                {"stream_id": true, "name": 1984}, {"stream_id": [1, [2, 3]], "name": ["x", null]},
                {"stream_id": {"b": 1}, "name": {"a": 2}, "category_id": 2.0},
                {"stream_id": " 40 ", "name": "H"}, {"stream_id": "1e3", "name": "I"},
                {"series_id": 0, "name": "J", "category_id": [2]}, {"stream_id": "007", "name": "K"}])");
        // Covers the edges of number types: 9223372036854775807 is the largest signed 64-bit
        // integer and the next one no longer fits; 9007199254740993 is 2^53 + 1, which a double
        // cannot hold. 1.0, 1e2 and 1E+2 are whole numbers written in other ways.
        QTest::newRow("numbers") << QByteArray(
            R"([{"stream_id": 1, "added": -0, "is_adult": 1e2, "rating": 1E+2, "tv_archive": 1.0,
                 "tv_archive_duration": 1.5, "episode_run_time": 0.1, "stream_icon": 12345678901234567890,
                 "plot": -9223372036854775808, "cast": 9223372036854775807, "cover": 9223372036854775808,
                 "genre": 5e-324, "director": 1e308, "releaseDate": 0.30000000000000004,
                 "backdrop_path": [-1.25e-7, 100000000000000000000000, 2.5e-3], "category_id": -3},
                {"stream_id": -9223372036854775809, "rating": 7.50, "is_adult": 0, "category_id": 1e2},
                {"stream_id": 9007199254740993, "rating": -0.0, "is_adult": "0"}])");
        // A member that is null, one that is missing and one that is an empty text may each be
        // mapped differently, so all three forms appear.
        QTest::newRow("nulls and missing members") << QByteArray(
            R"([{"stream_id": 3, "name": null, "category_id": null, "rating": null, "is_adult": null,
                 "stream_icon": null, "backdrop_path": null, "url": null}, {}, {"rating": ""}])");
        // The cover object has its keys out of order and "a" twice. Qt's objects sort their keys
        // and keep one value for each, so copying the nested text as it stands would not give the
        // same record.
        QTest::newRow("nested values") << QByteArray(
            R"([{"series_id": 5, "name": "S", "backdrop_path": ["http:\/\/img.test\/b1.jpg", "b2"],
                 "cover": {"z": 1, "a": [1, {"y": null}], "a": 3}, "cast": [], "plot": [[["deep"]]],
                 "genre": [1, null, true, false, "t", {"k": "v"}], "director": {}},
                {"series_id": 6, "backdrop_path": [], "episode_run_time": [45]}])");
        QTest::newRow("unicode and escapes") << QByteArray(
            R"([{"stream_id": 1, "name": "  Élan Vital\t", "category_id": "Ünïcode \u00e9"},
                {"stream_id": 2, "name": "日本 Россия", "stream_icon": "http:\/\/logo.test\/a b.png"},
                {"stream_id": 3, "name": "\ud83d\ude00 Smile", "plot": "emoji 😀 raw"},
                {"stream_id": 5, "name": "ZOË \u00C9T\u00C9 İstanbul", "category_id": "\u0032"},
                {"stream_id": 6, "name": "\u00e9\u0301 \uFEFF \u2028"}])");
        // An ordinary literal, not a raw one, so every backslash meant for the reader is doubled.
        // The last escape puts a NUL into the text, which code that looks for a terminator would
        // take for its end.
        QTest::newRow("escapes") << QByteArray(
            "[{\"stream_id\": 4, \"name\": \"q\\\"uote\\\\back\\/slash"
            "\\b\\f\\n\\r\\t\", \"cast\": \"\\u0001\\u001F\\u007f\\u0000\"}]");
        QTest::newRow("duplicate and escaped member names") << QByteArray(
            R"([{"name": "first", "stream_id": 1, "name": "last", "n\u0061me": "escaped"},
                {"stream_id": 2, "stream_id": "two", "category_id": 1, "category_id": "1"}])");
        QTest::newRow("items that are not objects")
            << QByteArray(R"([1, "x", null, [], {}, [{"stream_id": 1}], true])");
        // Members that a mapping has no use for must still be read to their proper end, through
        // nested brackets and escaped characters, or everything after them would be misread.
        QTest::newRow("unknown members of every kind") << QByteArray(
            R"([{"stream_id": 1, "x": {"y": [1, {"z": null}], "w": "\u00e9\n"}, "num": 1e-7,
                 "custom_sid": "", "direct_source": "", "rating_5based": 3.5, "t": true, "f": false}])");
        QTest::newRow("white space") << QByteArray(" \r\n\t[ { \"stream_id\" : 1 , \"name\" :\t\"A\" } ,"
                                                   "\n{\"stream_id\":2}\n] \n");
        QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf[{\"stream_id\": 1, \"name\": \"A\"}]");
        QTest::newRow("empty list") << QByteArray("[]");
        // Not a list, or not JSON: no items, whoever reads it.
        QTest::newRow("object") << QByteArray(R"({"user_info": {"auth": 0}})");
        QTest::newRow("scalar") << QByteArray("5");
        QTest::newRow("empty body") << QByteArray();
        QTest::newRow("html") << QByteArray("<html><body>503</body></html>");
        // The first item is complete when the text breaks off, yet Qt yields no document at all,
        // so items already read have to be dropped again.
        QTest::newRow("cut short") << QByteArray(R"([{"stream_id": 1, "name": "A"}, {"stream_id": 2)");
        QTest::newRow("trailing garbage") << QByteArray(R"([{"stream_id": 1}] x)");
        QTest::newRow("extra bracket") << QByteArray(R"([{"stream_id": 1}]])");
        QTest::newRow("trailing comma") << QByteArray(R"([{"stream_id": 1},])");
        QTest::newRow("negative zero")
            << QByteArray(R"([{"series_id": -0.0, "stream_id": -0, "rating": -0e5}])");
        // The literals are split on purpose: a hex escape takes every hex digit that follows, so
        // "\xbf" and "1", or "\xbf" and the "c" of category_id, would otherwise run together. The
        // mark counts as part of the text here, also in a member name.
        QTest::newRow("byte order marks in texts")
            << QByteArray("[{\"added\": \"\xef\xbb\xbf"
                          "1\", \"name\": \"a\xef\xbb\xbf\", \"\xef\xbb\xbf"
                          "category_id\": 1}]");
        QTest::newRow("member in a list")
            << QByteArray(R"(["a.id", "added": "1", "x": 0}, {"stream_id": 2}])");
        QTest::newRow("colon after a value") << QByteArray(R"([{"stream_id": 1, "name": "A": 2}])");
        QTest::newRow("missing commas")
            << QByteArray(R"([{"stream_id": 1} {"stream_id": 2}, 3 4, true "x"])");
        // The error sits in a member that no record needs. A reader that skipped it unchecked
        // would keep an item from a reply that Qt refuses.
        QTest::newRow("bad literal in an unknown member") << QByteArray(R"([{"stream_id": 1, "x": tru}])");
        // 1e-400 is smaller than the smallest double, about 5e-324, and the 1e999 of the next row
        // is larger than the largest, about 1.8e308.
        QTest::newRow("number underflowing to zero") << QByteArray(R"([{"stream_id": 1, "x": 1e-400}])");
        QTest::newRow("number overflowing") << QByteArray(R"([{"stream_id": 1e999}])");
        QTest::newRow("leading zero") << QByteArray(R"([{"stream_id": 01}])");
        QTest::newRow("invalid UTF-8") << QByteArray("[{\"stream_id\": 1, \"name\": \"\xff\"}]");
        // These three bytes would encode U+D800, half of a surrogate pair, which UTF-8 does not
        // allow on its own.
        QTest::newRow("encoded surrogate") << QByteArray("[{\"name\": \"\xed\xa0\x80\"}]");
        QTest::newRow("bad hex escape") << QByteArray(R"([{"name": "\u12G4"}])");
        // What strict JSON refuses and Qt's parser has always taken reads as it did.
        QTest::newRow("raw control characters") << QByteArray("[{\"stream_id\": 1, \"name\": \"a\tb\x01\"}]");
        // In the raw literal the backslash reaches the reader, which sees "\x", an escape that
        // JSON does not define.
        QTest::newRow("unknown escape") << QByteArray(R"([{"stream_id": 1, "name": "\x41"}])");
        // Half a pair has no valid UTF-8 form, so a reader that works on bytes needs a way of its
        // own to carry it through to the record.
        QTest::newRow("lone surrogates") << QByteArray(
            R"([{"stream_id": 1, "name": "\ud800x", "category_id": "\udc00"}, {"stream_id": "\ud83d"}])");
        QTest::newRow("lenient numbers") << QByteArray(R"([{"stream_id": 1., "rating": .5}])");
        // Texts past their field's length are cut alike, never inside a surrogate pair; other fields
        // and values that are not texts are kept whole.
        const QByteArray huge(1 << 20, 'n'), plot(25000, 'p'),
            escaped = QByteArray(15000, 'e').replace("e", "\\\"");
        // The escaped text takes 30,000 bytes in the reply but is 15,000 characters long, so a
        // limit has to count decoded characters. After 999 letters the emoji fills units 1000 and
        // 1001, after 998 it fills 999 and 1000, which tests a cut inside a pair and one just
        // behind it.
        QTest::newRow("long texts are cut") << QByteArray(
            "[{\"stream_id\": 1, \"name\": \"" + huge + "\", \"plot\": \"" + plot + "\", \"cast\": \"" +
            escaped + "\", \"genre\": [\"" + plot + "\"], \"stream_icon\": \"" + plot +
            "\"},"
            "{\"name\": \"" +
            QByteArray(999, 'a') + "\\ud83d\\ude00 tail\", \"director\": \"" + plot +
            "\"},"
            "{\"stream_id\": 3, \"name\": \"" +
            QByteArray(998, 'a') + "\\ud83d\\ude00\"}]");
    }

    // The count probe reads the same replies: their length, or none for another value or no JSON.
    void arrayLengthAgreesWithQt_data() { agreesWithQt_data(); }
    void arrayLengthAgreesWithQt() {
        QFETCH(QByteArray, reply);
        const QJsonDocument doc = QJsonDocument::fromJson(reply);
        // An empty list has the length 0, while an object, a scalar or a broken reply has none, so
        // "no items" and "no answer" stay distinct.
        QCOMPARE(jsonArrayLength(reply),
                 doc.isArray() ? std::optional<qint64>(doc.array().size()) : std::nullopt);
    }

    void agreesWithQt() {
        QFETCH(QByteArray, reply);
        for (const QLocale& locale :
             {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::Turkish, QLocale::Turkey)}) {
            for (const ContentType type : kinds::allContentTypes) {
                const MappedSection qt = viaQt(type, categories, reply, locale);
                const MappedSection fast = readCatalogReply(type, categories, reply, locale);
                compareSections(fast, qt);
                // Stops at the first combination that fails; the others would mostly report the
                // same difference for the same reply again.
                if (QTest::currentTestFailed())
                    return;
            }
        }
    }

    // Agreement with the reference would not reveal a limit that both apply wrongly, so here the
    // cut texts are checked against the limits themselves.
    void longTextsAreCutWhenRead() {
        const QByteArray reply = "[{\"series_id\": 1, \"name\": \"" + QByteArray(1 << 20, 'n') +
                                 "\", \"plot\": \"" + QByteArray(30000, 'p') + "\"}]";
        const MappedSection section = readCatalogReply(ContentType::Series, categories, reply);
        QCOMPARE(section.size(), 1);
        const QJsonObject record = QJsonDocument::fromJson(bytes(section.record(0))).object();
        QCOMPARE(record.value("name").toString(), QString(maxNameLength, u'n'));
        QCOMPARE(record.value("plot").toString(), QString(maxDescriptionLength, u'p'));
        // The letters take one unit each and the emoji two. A limit of 3 falls between its halves,
        // so the whole emoji goes and two units remain.
        QCOMPARE(cutText(u"ab\U0001F600"_s, 3), u"ab"_s);
    }

    // A big reply with items of every shape in random order, as one list.
    void agreesWithQtOnAMixedCatalogue() {
        // The fixed seed gives the same catalogue in every run, so a failure can be repeated.
        QRandomGenerator rng(11);
        const QStringList names = {"Alpha", " élan ",    "Ωmega", "İz", "日本",
                                   "😀 Fun", "Zed \"q\"", "a\\b",  ""};
        QJsonArray items;
        for (int i = 0; i < 3000; ++i) {
            QJsonObject o;
            switch (rng.bounded(5)) {
            case 0:
                o.insert("stream_id", i);
                break;
            case 1:
                // About a fifth of the 3000 items draw their id from only 500 values, so the same
                // id is bound to come up more than once.
                o.insert("stream_id", QString::number(rng.bounded(500)));
                break;
            case 2:
                // Gives ids from -50 to 49, so negative ones and zero occur and many repeat.
                o.insert("series_id", rng.bounded(100) - 50);
                break;
            case 3:
                // The id is present but null, which leaves the url as the other member that could
                // identify the item.
                o.insert("stream_id", QJsonValue::Null);
                o.insert("url", QString("http://m.test/%1").arg(i));
                break;
            default:
                // Always a fraction, such as 7.5 for item 7, and so never a whole number id.
                o.insert("stream_id", i + 0.5);
            }
            o.insert("name", names.at(rng.bounded(names.size())) + QString::number(rng.bounded(50)));
            // One item in four has no category at all; the others get one from 0 to 4, as text or
            // as a number with equal chance.
            if (rng.bounded(4))
                o.insert("category_id", rng.bounded(2) ? QJsonValue(QString::number(rng.bounded(5)))
                                                       : QJsonValue(rng.bounded(5)));
            // The first entry is a JSON null, which is written into the object and so differs from
            // leaving the rating out.
            const QJsonValue ratings[] = {QJsonValue(), QJsonValue(""), QJsonValue("7.1"), QJsonValue(8),
                                          QJsonValue(6.5)};
            o.insert("rating", ratings[rng.bounded(5)]);
            o.insert("is_adult", rng.bounded(2) ? QJsonValue(0) : QJsonValue("1"));
            o.insert("backdrop_path", QJsonArray{QString("http://img.test/%1.jpg").arg(i)});
            o.insert("stream_icon", QString("http://img.test/%1.png").arg(i));
            o.insert("num", i);
            items.append(o);
        }
        // The indented form puts line breaks and spaces between the tokens, so the big list also
        // tests how white space is skipped.
        const QByteArray reply = QJsonDocument(items).toJson(QJsonDocument::Indented);
        for (const ContentType type : kinds::allContentTypes) {
            compareSections(readCatalogReply(type, categories, reply),
                            viaQt(type, categories, reply, QLocale()));
            if (QTest::currentTestFailed())
                return;
        }
    }

    // Text kept as bytes escapes exactly like the UTF-16 original, lone surrogates included.
    void wtf8TextEscapesLikeUtf16() {
        // The broken texts are put together from QChar because a literal cannot hold half a pair.
        // The last one joins a NUL with the pair for U+10FFFF, the highest character there is.
        const QString texts[] = {QString("plain"),
                                 QString("é日😀"),
                                 QString(QChar(0xd800)) + "x",
                                 "a" + QString(QChar(0xdc00)),
                                 QString("\"\\\b\f\n\r\t\x01\x1f\x7f"),
                                 QString(QChar(0)) + QChar(0xdbff) + QChar(0xdfff)};
        for (const QString& s : texts) {
            std::string wtf8;
            // Half a pair survives this step as bytes, where strict UTF-8 would have to replace
            // it.
            jsontext::appendWtf8(wtf8, s);
            std::string viaBytes, viaUnits, sortBytes, sortUnits;
            // The same text is written as a JSON string twice, once from the bytes and once from
            // the QString, and the two outputs must be identical.
            jsontext::appendUtf8String(viaBytes, wtf8);
            jsontext::appendString(viaUnits, s);
            QCOMPARE(bytes(viaBytes), bytes(viaUnits));
            // Sort keys are built both ways as well; if they differed, the order of titles would
            // depend on which reader had stored them.
            jsontext::appendSortKeyOfWtf8(sortBytes, wtf8);
            jsontext::appendSortKey(sortUnits, s);
            QCOMPARE(bytes(sortBytes), bytes(sortUnits));
            // The way back must return the original units, lone halves and the NUL included, so
            // nothing is lost by keeping text as bytes.
            QCOMPARE(jsontext::fromWtf8(wtf8), s);
        }
    }
};

QTEST_GUILESS_MAIN(TestReplyReader)
#include "tst_reply_reader.moc"
