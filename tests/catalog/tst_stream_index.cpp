// The title index: writes, counts, paged reads and their fallbacks through the background worker.
#include "catalog/provider_data.h"
#include "catalog/schema.h"
#include "catalog/stream_index.h"
#include "catalog/stream_worker.h"
#include "platform/async.h"
#include "test_env.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;

using namespace kelora;
using namespace kelora::catalog;

namespace {
// Text that does not parse, or is not an array, gives an empty array without an error. A slip in a
// literal below therefore shows up as missing items in a comparison, not as a parse failure.
QJsonArray arr(const char* json) {
    return QJsonDocument::fromJson(json).array();
}

// Gives one entry for each record, in page order. A record without a text name gives an empty
// string, so the list's length still tells how many records the page held.
QStringList names(const QJsonArray& records) {
    QStringList out;
    for (const QJsonValue& v : records)
        out.append(v.toObject().value(QLatin1String("name")).toString());
    return out;
}

// A failed read is logged and turned into a page that matches none of the expectations: one record
// that is not an object, which names() lists as one empty string. Tests that need the error text
// call getStreamPage() themselves, because it is lost here.
StreamPage page(ContentType type, PageOptions options, const QString& playlistId = "p1") {
    const Result<StreamPage> r = kelora::waitFor(getStreamPage(playlistId, type, options));
    if (!r)
        qWarning() << "page failed:" << r.error();
    return r ? r.value() : StreamPage{{QJsonValue("failed")}, -1, false};
}

// Provider order differs from title order, names need trimming and lower-casing, one title starts
// with an accented letter, and "cat" is text "1" for some items and the number 1 for one.
const char* const movies = R"([
    {"stream_id": 10, "name": "zebra", "category_id": "1"},
    {"stream_id": 11, "name": "  Élan", "category_id": "1"},
    {"stream_id": 12, "name": "apple", "category_id": "2"},
    {"stream_id": 13, "name": "Banana ", "category_id": 1},
    {"stream_id": 14, "name": "cherry", "category_id": "1"},
    {"stream_id": 15, "name": "date"}])";
} // namespace

class TestStreamIndex : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempDataDir> m_dir;

private slots:
    // legacyPages() expects names in the locale's order, so the default locale is set once, before
    // the first test. With the machine's own locale the place of "  Élan" could differ from one
    // machine to the next.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // QtTest calls this before each test function and again before each data row, so no row sees
    // what another one stored. The new directory is constructed before the assignment destroys the
    // previous one.
    void init() { m_dir = std::make_unique<test::TempDataDir>(); }

    // A null category, as QJsonValue() gives, asks for the whole type. The columns map one to one
    // onto the options and the fields of the returned page.
    void indexPages_data() {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QJsonValue>("category");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<qint64>("total"); // -1: null
        QTest::addColumn<bool>("hasMore");

        // Code-unit order of the lower-cased title: "é" (U+00E9) follows every unaccented letter.
        QTest::newRow("whole type in title order")
            << qint64(0) << qint64(100) << QJsonValue()
            << QStringList{"apple", "Banana ", "cherry", "date", "zebra", "  Élan"} << qint64(6) << false;
        // The limit is raised to 1, so the page holds "apple" and the other five items make
        // hasMore true.
        QTest::newRow("limit 0 gives one")
            << qint64(0) << qint64(0) << QJsonValue() << QStringList{"apple"} << qint64(6) << true;
        // The offset is raised to 0 before the limit applies. The page is a full two records; the
        // five positions before the start do not shorten it.
        QTest::newRow("negative offset counts as 0") << qint64(-5) << qint64(2) << QJsonValue()
                                                     << QStringList{"apple", "Banana "} << qint64(6) << true;
        // Positions 4 and 5 are the last of six. The page is full, yet hasMore is false, so a full
        // page alone does not mean that another one follows.
        QTest::newRow("last page") << qint64(4) << qint64(2) << QJsonValue() << QStringList{"zebra", "  Élan"}
                                   << qint64(6) << false;
        // "Banana " has the number 1 as its category and is left out of the page for the text "1".
        // A category page read from the index reports no total, only whether more follow.
        QTest::newRow("category by value and type, total unknown")
            << qint64(0) << qint64(10) << QJsonValue("1") << QStringList{"cherry", "zebra", "  Élan"}
            << qint64(-1) << false;
        QTest::newRow("numeric category")
            << qint64(0) << qint64(10) << QJsonValue(1) << QStringList{"Banana "} << qint64(-1) << false;
        // The offset counts within the category: "cherry" is skipped, "zebra" is returned and "
        // Élan" is left over. hasMore is therefore known even though the total is not.
        QTest::newRow("category page with more")
            << qint64(1) << qint64(1) << QJsonValue("1") << QStringList{"zebra"} << qint64(-1) << true;
    }

    // Only the index is written and no catalogue record is stored, so these pages cannot come from
    // the fallback that legacyPages() covers.
    void indexPages() {
        QFETCH(qint64, offset);
        QFETCH(qint64, limit);
        QFETCH(QJsonValue, category);
        QFETCH(QStringList, expected);
        QFETCH(qint64, total);
        QFETCH(bool, hasMore);
        kelora::waitFor(writeStreamIndex("p1", ContentType::Vod, arr(movies)));

        const StreamPage p = page(ContentType::Vod, {offset, limit, category, false});
        QCOMPARE(names(p.streams), expected);
        // A null total becomes -1 to fit the table. The page for a failed read also carries -1, so
        // it is the comparison of names above that catches a failure.
        QCOMPARE(p.total.value_or(-1), total);
        QCOMPARE(p.hasMore, hasMore);
        // Pages carry the records as given, without the index's own fields.
        QCOMPARE(p.streams.first().toObject().keys(), (QStringList{"category_id", "name", "stream_id"}));
    }

    // Past the end of the index, or with nothing indexed, the whole-catalogue record answers: all
    // items in the locale's order of their names, a category's items in provider order.
    void legacyPages_data() {
        // Decides whether the index is written besides the catalogue record, which is stored for
        // each row.
        QTest::addColumn<bool>("indexed");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QJsonValue>("category");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<bool>("hasMore");

        // Six items are indexed, so offset 6 is the first position past the end. The page is empty
        // but still reports the total of 6.
        QTest::newRow("past the end of the index")
            << true << qint64(6) << qint64(10) << QJsonValue() << QStringList{} << qint64(6) << false;
        // Three items have the text category "1", so offset 3 is just past them. The total is 3
        // here, where a page from the index itself would leave it null.
        QTest::newRow("past the end of a category")
            << true << qint64(3) << qint64(10) << QJsonValue("1") << QStringList{} << qint64(3) << false;
        // "  Élan" sorts between "date" and "zebra" in spite of its accent and leading spaces,
        // while the index puts it last. That difference shows which of the two sources answered.
        QTest::newRow("no index: locale order")
            << false << qint64(0) << qint64(10) << QJsonValue()
            << QStringList{"apple", "Banana ", "cherry", "date", "  Élan", "zebra"} << qint64(6) << false;
        // The slice is taken after sorting: positions 1 and 2 of the ordered names, not of the
        // provider's list, which would give "  Élan" and "apple".
        QTest::newRow("no index: slice") << false << qint64(1) << qint64(2) << QJsonValue()
                                         << QStringList{"Banana ", "cherry"} << qint64(6) << true;
        QTest::newRow("no index: category in provider order, exact total")
            << false << qint64(0) << qint64(10) << QJsonValue("1") << QStringList{"zebra", "  Élan", "cherry"}
            << qint64(3) << false;
        // The expected 2 is the one record returned plus one more match, although three items are
        // in the category. Callers can use it to tell that more follow, not as a size.
        QTest::newRow("no index: category total is a lower bound while more follow")
            << false << qint64(0) << qint64(1) << QJsonValue("1") << QStringList{"zebra"} << qint64(2)
            << true;
    }

    void legacyPages() {
        QFETCH(bool, indexed);
        QFETCH(qint64, offset);
        QFETCH(qint64, limit);
        QFETCH(QJsonValue, category);
        QFETCH(QStringList, expected);
        QFETCH(qint64, total);
        QFETCH(bool, hasMore);
        kelora::waitFor(putCatalogFile("p1", ContentType::Vod, "v", "t", {}, arr(movies)));
        // Without this write the fallback has to answer. The "no index" rows thus also rely on
        // putCatalogFile() leaving the title index empty.
        if (indexed)
            kelora::waitFor(writeStreamIndex("p1", ContentType::Vod, arr(movies)));

        const StreamPage p = page(ContentType::Vod, {offset, limit, category, false});
        QCOMPARE(names(p.streams), expected);
        // Compares the optional itself, so a null total fails here. Pages answered from the
        // catalogue record have a number in each row.
        QCOMPARE(p.total, std::optional<qint64>(total));
        QCOMPARE(p.hasMore, hasMore);
    }

    // With neither an index nor a catalogue record, the read succeeds and the total is 0, not
    // null, both for the whole type and for a category.
    void nothingStoredGivesAnEmptyPage() {
        const StreamPage all = page(ContentType::Vod, {});
        QVERIFY(all.streams.isEmpty());
        QCOMPARE(all.total, std::optional<qint64>(0));
        const StreamPage category = page(ContentType::Vod, {0, 10, "1", false});
        QVERIFY(category.streams.isEmpty());
        QCOMPARE(category.total, std::optional<qint64>(0));
    }

    void duplicateKeysKeepTheLastRecordAndCountAll() {
        kelora::waitFor(writeStreamIndex("p1", ContentType::Vod, arr(R"([{"stream_id": 1, "name": "first"},
                                                              {"stream_id": 2, "name": "other"},
                                                              {"stream_id": 1, "name": "second"}])")));
        const StreamPage p = page(ContentType::Vod, {});
        QCOMPARE(names(p.streams), (QStringList{"other", "second"}));
        // Three records were given but only two keys exist, so the total is one higher than the
        // number of records that paging can return. Code that pages until it has read `total`
        // records would not get there.
        QCOMPARE(p.total, std::optional<qint64>(3));
        QCOMPARE(kelora::waitFor(getStreamCount("p1", ContentType::Vod)), std::optional<qint64>(3));
    }

    // Equal titles follow in key order, compared as text: "10" before "9".
    void equalTitlesFollowInKeyOrder() {
        kelora::waitFor(
            writeStreamIndex("p1", ContentType::Vod, arr(R"([{"stream_id": 9, "name": "Same", "n": 1},
                                                              {"stream_id": 10, "name": "same", "n": 2},
                                                              {"stream_id": "9a", "name": "SAME", "n": 3}])")));
        // The three names are equal once lower-cased, so the extra field `n` tells the records
        // apart. Keys "10", "9" and "9a" in text order give 2, 1, 3, with numeric and text ids in
        // one sequence.
        QStringList order;
        for (const QJsonValue& v : page(ContentType::Vod, {}).streams)
            order.append(QString::number(v.toObject().value("n").toInt()));
        QCOMPARE(order, (QStringList{"2", "1", "3"}));
    }

    // A rewrite moves retitled and recategorised items, refreshes changed records and drops the rest.
    void rewritingReplacesTheWholeIndex() {
        kelora::waitFor(writeStreamIndex("p1", ContentType::Vod, arr(movies)));
        kelora::waitFor(writeStreamIndex("p2", ContentType::Vod, arr(movies)));
        // Item 12 moves from category "2" to "3", item 14 only gains an icon, item 10 goes from
        // "zebra" to "Aardvark" and so from near the end to the front, and 99 is new. Items 11, 13
        // and 15 are absent and have to disappear.
        kelora::waitFor(writeStreamIndex("p1", ContentType::Vod, arr(R"([
            {"stream_id": 12, "name": "apple", "category_id": "3"},
            {"stream_id": 14, "name": "cherry", "category_id": "1", "stream_icon": "new.png"},
            {"stream_id": 10, "name": "Aardvark", "category_id": "1"},
            {"stream_id": 99, "name": "new", "category_id": "1"}])")));
        const StreamPage all = page(ContentType::Vod, {});
        QCOMPARE(names(all.streams), (QStringList{"Aardvark", "apple", "cherry", "new"}));
        // Position 2 is "cherry", whose title and category did not change. The new icon shows that
        // the stored record is replaced even when its place in the index stays the same.
        QCOMPARE(all.streams.at(2).toObject().value("stream_icon").toString(), "new.png");
        QCOMPARE(all.total, std::optional<qint64>(4));
        QCOMPARE(names(page(ContentType::Vod, {0, 10, "1", false}).streams),
                 (QStringList{"Aardvark", "cherry", "new"}));
        QCOMPARE(names(page(ContentType::Vod, {0, 10, "3", false}).streams), QStringList{"apple"});
        QCOMPARE(page(ContentType::Vod, {}, "p2").total,
                 std::optional<qint64>(6)); // other providers untouched
    }

    // Walks through the sources in turn: nothing stored gives null, then the meta record gives 42,
    // then the index gives 1 and wins over the meta record. Only series_count is set, so the count
    // for Vod stays null.
    void countFallsBackToTheMetaRecord() {
        QCOMPARE(kelora::waitFor(getStreamCount("p1", ContentType::Series)), std::nullopt);
        ProviderMeta meta;
        meta.id = "p1";
        meta.series_count = 42;
        kelora::waitFor(putMeta(meta));
        QCOMPARE(kelora::waitFor(getStreamCount("p1", ContentType::Series)), std::optional<qint64>(42));
        QCOMPARE(kelora::waitFor(getStreamCount("p1", ContentType::Vod)), std::nullopt);
        kelora::waitFor(
            writeStreamIndex("p1", ContentType::Series, arr(R"([{"series_id": 1, "name": "s"}])")));
        QCOMPARE(kelora::waitFor(getStreamCount("p1", ContentType::Series)), std::optional<qint64>(1));
    }

    void buildFromTheCatalogFile() {
        kelora::waitFor(
            putCatalogFile("p1", ContentType::Vod, "v", "t", arr(R"([{"category_id": "1"}])"), arr(movies)));
        // Empties the categories table after the catalogue record is stored, so the one category
        // read back at the end cannot be a row left over from putCatalogFile().
        store::attempt(store::databasePath(), [](db::Connection& c) { c.exec("DELETE FROM categories"); });
        // The build returns the number of items indexed. A provider without a catalogue record is
        // a success with 0, not an error.
        QCOMPARE(kelora::waitFor(buildStreamIndex("p1", ContentType::Vod)).value(), 6);
        QCOMPARE(kelora::waitFor(buildStreamIndex("p2", ContentType::Vod)).value(), 0);

        const StreamPage p = page(ContentType::Vod, {0, 2, {}, false});
        QCOMPARE(names(p.streams), (QStringList{"apple", "Banana "}));
        QCOMPARE(p.total, std::optional<qint64>(6));
        QCOMPARE(kelora::waitFor(getCachedCategories("p1", ContentType::Vod))->size(), 1);
    }

    // Two screens that find the same empty index at once share one build.
    void concurrentBuildsAreMerged() {
        kelora::waitFor(putCatalogFile("p1", ContentType::Vod, "v", "t", {}, arr(movies)));
        // Only differences from this number are compared, so work started by earlier tests does
        // not count.
        const int before = worker::startedCount();
        // All three calls are made before the first wait. Waiting in between could let the first
        // build end, and the second call would then start one of its own.
        auto first = buildStreamIndex("p1", ContentType::Vod);
        auto second = buildStreamIndex("p1", ContentType::Vod);
        auto otherType = buildStreamIndex("p1", ContentType::Series);
        QCOMPARE(kelora::waitFor(std::move(first)).value(), 6);
        QCOMPARE(kelora::waitFor(std::move(second)).value(), 6);
        QCOMPARE(kelora::waitFor(std::move(otherType)).value(), 0);
        // Two starts for three calls: one shared by both Vod calls and one for Series. Builds are
        // merged per type, and a build that finds nothing to index still counts as started.
        QCOMPARE(worker::startedCount() - before, 2);

        // Once it has ended, the next call builds again.
        QCOMPARE(kelora::waitFor(buildStreamIndex("p1", ContentType::Vod)).value(), 6);
        QCOMPARE(worker::startedCount() - before, 3);
    }

    // An unreadable catalogue record: a category page is still answered (empty), a page of the whole
    // type fails with the build's error.
    void unreadableCatalogFile() {
        kelora::waitFor(putCatalogFile("p1", ContentType::Vod, "v", "t", {}, arr(movies)));
        store::attempt(store::databasePath(),
                       [](db::Connection& c) { c.exec("UPDATE files SET streams='[{'"); });

        const StreamPage category = page(ContentType::Vod, {0, 10, "1", false});
        QVERIFY(category.streams.isEmpty());
        QCOMPARE(category.total, std::optional<qint64>(0));

        // Calls getStreamPage() directly, since page() would drop the error text that is checked
        // below.
        const Result<StreamPage> whole = kelora::waitFor(getStreamPage("p1", ContentType::Vod, {}));
        QVERIFY(!whole);
        QVERIFY2(whole.error().contains("not valid JSON"), qPrintable(whole.error()));
    }

    void failedWritesAndReadsAreLogged() {
        // A database that cannot be opened at all: a damaged one is set aside and made anew.
        QVERIFY(QDir().mkpath(store::databasePath()));
        // ignoreMessage() fails the test when the message does not arrive, so each call is an
        // assertion and has to come before the code that logs. The prefix is escaped because
        // "[provider-data]" would otherwise be read as a character class, and \S demands some
        // error text after the colon.
        const auto expect = [](const char* line) {
            QTest::ignoreMessage(QtCriticalMsg,
                                 QRegularExpression("^" + QRegularExpression::escape(line) + ": \\S.*"));
        };
        expect("[provider-data] Failed to cache vod stream index for p1");
        kelora::waitFor(writeStreamIndex("p1", ContentType::Vod, arr(movies)));
        // One call logs two failures: the count from the index fails, then the fallback to the
        // meta record fails as well, and the result is null.
        expect("[provider-data] Failed to get vod count for p1");
        expect("[provider-data] Failed to get cached meta for p1");
        QCOMPARE(kelora::waitFor(getStreamCount("p1", ContentType::Vod)), std::nullopt);
        expect("[provider-data] Failed to read vod stream page for p1");
        QVERIFY(!kelora::waitFor(getStreamPage("p1", ContentType::Vod, {})));
    }

    // A page read while the index is being replaced shows the old index or the new one, never a mix.
    void readsSeeWholeWrites() {
        // The sets are this large so that a write lasts long enough for reads to fall inside it.
        // Both use the same ids, so the titles alone tell which set a record came from.
        QJsonArray oldItems, newItems;
        for (int i = 0; i < 20000; ++i) {
            oldItems.append(QJsonObject{{"stream_id", i}, {"name", u"old %1"_s.arg(i, 5, 10, QChar('0'))}});
            newItems.append(QJsonObject{{"stream_id", i}, {"name", u"new %1"_s.arg(i, 5, 10, QChar('0'))}});
        }
        kelora::waitFor(writeStreamIndex("p1", ContentType::Vod, oldItems));
        for (int round = 0; round < 2; ++round) {
            // The first round replaces the old items with the new ones and the second goes back.
            // The write is left running while the loop below reads.
            auto write = writeStreamIndex("p1", ContentType::Vod, round == 0 ? newItems : oldItems);
            int pages = 0;
            while (!write.isReady()) {
                // Offset 19000 of 20000 items leaves 1000 for a limit of 2000. An index that was
                // cleared or half filled at that moment would give another size.
                const StreamPage p = page(ContentType::Vod, {19000, 2000, {}, false});
                QCOMPARE(p.streams.size(), 1000);
                // The first title decides whether "old " or "new " is expected, as either is
                // correct while the write runs. The rest of the page has to agree with it.
                const QString prefix = names(p.streams).first().left(4);
                for (const QString& name : names(p.streams))
                    QVERIFY2(name.startsWith(prefix), qPrintable(name));
                ++pages;
            }
            kelora::waitFor(std::move(write));
            // Without at least one read during the write, the checks in the loop would have proved
            // nothing.
            QVERIFY(pages > 0);
        }
    }
};

QTEST_GUILESS_MAIN(TestStreamIndex)
#include "tst_stream_index.moc"
