// Mappings from raw provider items, derived keys and the catalogue version.
#include "catalog/records.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QtTest>
#include <algorithm>

using namespace kelora::catalog;

namespace {
// Text that does not parse, or whose root is not an object, gives an empty object without an
// error. A typing mistake in a literal therefore shows up only as a failed comparison. The array
// helper below behaves the same way.
QJsonObject obj(const char* json) {
    return QJsonDocument::fromJson(json).object();
}
QJsonArray arr(const char* json) {
    return QJsonDocument::fromJson(json).array();
}

// QJsonObject keeps its keys sorted, so two objects with equal members give equal text however
// their literals were ordered. Comparing text also makes a failure readable.
QByteArray text(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Works on a copy, and the same seed gives the same order, so a failure can be repeated.
QJsonArray shuffled(const QJsonArray& a, quint32 seed) {
    QList<QJsonValue> list(a.begin(), a.end());
    QRandomGenerator rng(seed);
    std::shuffle(list.begin(), list.end(), rng);
    QJsonArray out;
    for (const QJsonValue& v : list)
        out.append(v);
    return out;
}

// versionChanges picks entries by position: it edits the first category, "2", and removes the
// third, "10". Reordering this list changes what those rows test.
const char* const baseCategories = R"([
    {"category_id": "2", "category_name": "Drama", "parent_id": 0},
    {"category_id": "1", "category_name": "Action", "parent_id": 0},
    {"category_id": "10", "category_name": "Kids", "parent_id": 0}])";
// The ids mix numbers and text on purpose. versionChanges edits the second item, Alpha with id 4,
// and removes the first.
const char* const baseItems = R"([
    {"stream_id": 30, "name": "Gamma", "category_id": "2", "stream_icon": "img.test/3.png", "rating": "5"},
    {"stream_id": 4, "name": "Alpha", "category_id": "1", "stream_icon": "img.test/1.png", "rating": "7"},
    {"stream_id": "12", "name": "Beta", "category_id": "10", "stream_icon": "img.test/2.png", "rating": 6}])";
} // namespace

class TestCatalogRecords : public QObject {
    Q_OBJECT

private slots:
    // Fixes the default locale, so that no result depends on the settings of the computer running
    // the tests.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Each row names the mapping to use, a raw provider item and the exact record expected from
    // it. A field missing from the expected record must be dropped, not kept as null.
    void mappings_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("category keeps id type, drops extras")
            << "category"
            << QByteArray(R"({"category_id": 5, "category_name": "News", "parent_id": 0, "x": 1})")
            << QByteArray(R"({"category_id": 5, "category_name": "News", "parent_id": 0})");
        // A missing parent is not filled in with 0 or null.
        QTest::newRow("m3u category has no parent")
            << "category" << QByteArray(R"({"category_id": "UK | News", "category_name": "UK | News"})")
            << QByteArray(R"({"category_id": "UK | News", "category_name": "UK | News"})");
        // num, custom_sid and direct_source are dropped, while the null stream_icon stays null.
        // is_adult remains the number 0 here, unlike in the series mapping.
        QTest::newRow("xtream live channel")
            << "live"
            << QByteArray(
                   R"({"num": 1, "name": "BBC", "stream_type": "live", "stream_id": 7, "stream_icon": null,
                   "epg_channel_id": "bbc.uk", "added": "1600000000", "is_adult": 0, "category_id": "3",
                   "custom_sid": "", "tv_archive": 1, "direct_source": "", "tv_archive_duration": 7})")
            << QByteArray(R"({"name": "BBC", "stream_type": "live", "stream_id": 7, "stream_icon": null,
                   "epg_channel_id": "bbc.uk", "added": "1600000000", "is_adult": 0, "category_id": "3",
                   "tv_archive": 1, "tv_archive_duration": 7})");
        QTest::newRow("m3u entry drops num, keeps url")
            << "live"
            << QByteArray(
                   R"({"num": 3, "stream_id": 3, "name": "Ch", "url": "media.test/3.ts", "category_id": "G",
                   "stream_type": "live", "epg_channel_id": "ch3"})")
            << QByteArray(R"({"stream_id": 3, "name": "Ch", "url": "media.test/3.ts", "category_id": "G",
                   "stream_type": "live", "epg_channel_id": "ch3"})");
        // Other null fields may pass through, but a movie's rating is made text, so null becomes
        // "". The separate rating_5based is dropped and not used as a substitute.
        QTest::newRow("movie rating null becomes empty text")
            << "vod" << QByteArray(R"({"stream_id": 9, "name": "M", "rating": null, "rating_5based": 3,
                   "container_extension": "mkv", "category_id": 4, "stream_type": "movie"})")
            << QByteArray(R"({"stream_id": 9, "name": "M", "rating": "", "container_extension": "mkv",
                   "category_id": 4, "stream_type": "movie"})");
        QTest::newRow("movie numeric rating becomes text")
            << "vod" << QByteArray(R"({"stream_id": 9, "rating": 8})")
            << QByteArray(R"({"stream_id": 9, "rating": "8"})");
        QTest::newRow("movie without rating")
            << "vod" << QByteArray(R"({"stream_id": 9})") << QByteArray(R"({"stream_id": 9, "rating": ""})");
        // Both is_adult and rating become text: 0 turns into "0" and 7.5 into "7.5".
        // episode_run_time stays the number 45, and backdrop_path stays an array.
        QTest::newRow("series is_adult 0 becomes \"0\"")
            << "series"
            << QByteArray(R"({"series_id": 5, "name": "S", "is_adult": 0, "rating": 7.5, "cover": "c",
                   "plot": "p", "cast": "a", "director": "d", "genre": "g", "releaseDate": "2020-01-01",
                   "backdrop_path": ["b1"], "episode_run_time": 45, "youtube_trailer": "", "num": 2})")
            << QByteArray(R"({"series_id": 5, "name": "S", "is_adult": "0", "rating": "7.5", "cover": "c",
                   "plot": "p", "cast": "a", "director": "d", "genre": "g", "releaseDate": "2020-01-01",
                   "backdrop_path": ["b1"], "episode_run_time": 45})");
        // Unlike other missing fields, these two are added as empty text, so a series record has
        // them in every case.
        QTest::newRow("series without is_adult or rating")
            << "series" << QByteArray(R"({"series_id": "5"})")
            << QByteArray(R"({"series_id": "5", "is_adult": "", "rating": ""})");
    }

    // A kind that is not category, live or vod goes to toSeries, so a misspelt kind in a new row
    // would be tested against the wrong mapping.
    void mappings() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, raw);
        QFETCH(QByteArray, expected);
        const QJsonObject in = QJsonDocument::fromJson(raw).object();
        const QJsonObject out = kind == "category" ? toCategory(in)
                                : kind == "live"   ? toLiveStream(in)
                                : kind == "vod"    ? toVodStream(in)
                                                   : toSeries(in);
        // Both sides pass through the same conversion, so spacing in the literals has no effect.
        // The type check after it leaves out rating and is_adult, because the mappings convert
        // those to text.
        QCOMPARE(text(out), text(QJsonDocument::fromJson(expected).object()));
        // Types survive: an id sent as a number stays a number.
        for (auto it = out.begin(); it != out.end(); ++it)
            if (in.contains(it.key()) && it.key() != "rating" && it.key() != "is_adult")
                QCOMPARE(it.value().type(), in.value(it.key()).type());
    }

    // The key comes from the first usable field in the order stream_id, series_id, url, name. The
    // sort title is the name, trimmed and in lower case.
    void keys_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("itemKey");
        QTest::addColumn<QString>("titleSort");

        // 0 is a real id and must not be treated as missing, otherwise this item would be keyed by
        // its name.
        QTest::newRow("stream id 0 counts") << QByteArray(R"({"stream_id": 0, "name": " Zed "})") << "0"
                                            << "zed";
        QTest::newRow("null stream id skipped")
            << QByteArray(R"({"stream_id": null, "series_id": 12, "name": "S"})") << "12"
            << "s";
        QTest::newRow("text id") << QByteArray(R"({"stream_id": "a7", "name": "x"})") << "a7"
                                 << "x";
        QTest::newRow("fractional id") << QByteArray(R"({"stream_id": 1.5, "name": "x"})") << "1.5"
                                       << "x";
        // Trimming removes the tab and the line break as well as spaces, and lower case also
        // applies to accented letters, so É becomes é.
        QTest::newRow("url without ids")
            << QByteArray(R"({"url": "media.test/1.ts", "name": "\tÉLAN Vital\n"})") << "media.test/1.ts"
            << "élan vital";
        QTest::newRow("name without ids or url") << QByteArray(R"({"name": "Only Name"})") << "Only Name"
                                                 << "only name";
        QTest::newRow("numeric name") << QByteArray(R"({"stream_id": 2, "name": 1984})") << "2"
                                      << "1984";
        // With no id, url or name the key is empty rather than invented, so callers have to expect
        // an empty key.
        QTest::newRow("nothing to key by") << QByteArray(R"({"category_id": "1"})") << ""
                                           << "";
    }

    void keys() {
        QFETCH(QByteArray, record);
        const QJsonObject o = QJsonDocument::fromJson(record).object();
        QTEST(itemKey(o), "itemKey");
        QTEST(titleSort(o), "titleSort");
    }

    // The exact text that is hashed: member order, counts, sorted fingerprints and escapes.
    void versionFormat() {
        // The category with id "2" comes before the one with id 1, and the items arrive as 10, 3,
        // 7. The text below can match only if catalogVersion sorts both lists itself.
        const QJsonArray categories = arr("[{\"category_id\": \"2\", \"category_name\": \"B\"},"
                                          " {\"category_id\": 1, \"category_name\": \"A \\\"q\\\"\\n\"}]");
        const QJsonArray items =
            arr(R"([{"stream_id": 10, "name": "X", "category_id": "1", "stream_icon": "i"},
                                         {"series_id": "3", "name": "Y"},
                                         {"stream_id": 7, "category_id": 2}])");
        // Items sort by numeric id: 3, 7, 10, where a text sort would put 10 first. Each entry is
        // id:name:category with missing parts left empty, as in "3:Y:" and "7::2". The icon does
        // not appear. Quotes and line breaks in names are escaped as in JSON, and a change to any
        // of this changes every version.
        const QByteArray hashed = "{\"cat_count\":2,\"stream_count\":3,"
                                  "\"cat_fingerprint\":\"1:A \\\"q\\\"\\n|2:B\","
                                  "\"stream_fingerprint\":\"3:Y:|7::2|10:X:1\"}";
        const QString expected = QCryptographicHash::hash(hashed, QCryptographicHash::Sha256).toHex();
        QCOMPARE(catalogVersion(categories, items), expected);
    }

    // A provider may return the same catalogue in a different order, and that must not look like
    // an update.
    void versionIgnoresOrder() {
        const QJsonArray categories = arr(baseCategories);
        const QJsonArray items = arr(baseItems);
        const QString version = catalogVersion(categories, items);
        // SHA-256 gives 32 bytes, written as 64 hex digits.
        QCOMPARE(version.size(), 64);
        // The two lists get different seeds, for example 1 and 101, so they are not rearranged by
        // the same random sequence.
        for (quint32 seed = 1; seed <= 5; ++seed)
            QCOMPARE(catalogVersion(shuffled(categories, seed), shuffled(items, seed + 100)), version);
    }

    // Ids, names, the category of an item and the number of entries are part of the version. The
    // names in the first column must match the branches in versionChanges.
    void versionChanges_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("changes");
        QTest::newRow("category id") << "catId" << true;
        QTest::newRow("category name") << "catName" << true;
        QTest::newRow("category added") << "catAdd" << true;
        QTest::newRow("category removed") << "catRemove" << true;
        QTest::newRow("item id") << "itemId" << true;
        QTest::newRow("item name") << "itemName" << true;
        QTest::newRow("item category") << "itemCat" << true;
        QTest::newRow("item added") << "itemAdd" << true;
        QTest::newRow("item removed") << "itemRemove" << true;
        // Logo and rating are not part of the hashed text, so a change in them alone leaves the
        // version as it was.
        QTest::newRow("new logo") << "logo" << false;
        QTest::newRow("new rating") << "rating" << false;
    }

    void versionChanges() {
        QFETCH(QString, what);
        QFETCH(bool, changes);
        QJsonArray categories = arr(baseCategories);
        QJsonArray items = arr(baseItems);
        // Taken before the edit, from the same lists that are changed afterwards.
        const QString before = catalogVersion(categories, items);
        // at() returns a copy, so the changed object has to be put back with replace or the edit
        // would be lost. editItem does the same for the second item.
        const auto editCategory = [&](const char* key, const QJsonValue& v) {
            QJsonObject c = categories.at(0).toObject();
            c.insert(key, v);
            categories.replace(0, c);
        };
        const auto editItem = [&](const char* key, const QJsonValue& v) {
            QJsonObject i = items.at(1).toObject();
            i.insert(key, v);
            items.replace(1, i);
        };
        // Each branch makes one change, so a different version can be traced to a single field.
        // For catRemove the count drops from 3 to 2. A name that matches no branch changes
        // nothing, which fails a row that expects a change.
        if (what == "catId")
            editCategory("category_id", "3");
        else if (what == "catName")
            editCategory("category_name", "Thriller");
        else if (what == "catAdd")
            categories.append(obj(R"({"category_id": "11", "category_name": "News"})"));
        else if (what == "catRemove")
            categories.removeAt(2);
        else if (what == "itemId")
            editItem("stream_id", 5);
        else if (what == "itemName")
            editItem("name", "Alpha 2");
        else if (what == "itemCat")
            editItem("category_id", "2");
        else if (what == "itemAdd")
            items.append(obj(R"({"stream_id": 99, "name": "New", "category_id": "1"})"));
        else if (what == "itemRemove")
            items.removeAt(0);
        else if (what == "logo")
            editItem("stream_icon", "img.test/new.png");
        else if (what == "rating")
            editItem("rating", "9");
        // Compares whether the version differs with what the row expects, so one line covers both
        // the true and the false rows.
        QCOMPARE(catalogVersion(categories, items) != before, changes);
    }

    // Ids that are not numbers sort like missing ones; the sort must stay well defined for any mix.
    void versionWithIdsThatAreNotNumbers() {
        QJsonArray items;
        // The fixed seed gives the same mix of ids on each run.
        QRandomGenerator rng(7);
        // Covers plain text, null, a boolean, a number too large for a double, an array and empty
        // text. A comparison that let such values through as NaN would break the ordering
        // std::sort relies on, and its behaviour would be undefined.
        const QJsonValue odd[] = {QJsonValue("abc"),         QJsonValue(),
                                  QJsonValue(true),          QJsonValue("1e999"),
                                  QJsonValue(QJsonArray{1}), QJsonValue("")};
        // About a third of the 2000 items get an odd id. The rest share only 50 numbers, so there
        // are many ties, roughly 27 items for each number. The list is long enough for a sort with
        // an inconsistent comparison to go wrong.
        for (int i = 0; i < 2000; ++i) {
            QJsonObject item{{"name", QString::number(i)}};
            if (rng.bounded(3) == 0)
                item.insert("stream_id", odd[rng.bounded(6)]);
            else
                item.insert("stream_id", rng.bounded(50));
            items.append(item);
        }
        // An empty category list is valid input and still gives a full hash.
        const QString version = catalogVersion({}, items);
        QCOMPARE(version.size(), 64);
        // The same input must give the same version again, odd ids included.
        QCOMPARE(catalogVersion({}, items), version);
    }
};

QTEST_GUILESS_MAIN(TestCatalogRecords)
#include "tst_catalog_records.moc"
