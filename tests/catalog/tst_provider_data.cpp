// The catalogue database: whole-catalogue records, categories with preferences, provider meta
// records and their passwords, guides, the schema upgrade and the neutral results of failures.
#include "catalog/provider_data.h"
#include "catalog/schema.h"
#include "platform/app_paths.h"
#include "platform/async.h"
#include "platform/credential_store.h"
#include "platform/settings.h"
#include "test_env.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

using namespace kelora;
using namespace kelora::catalog;

namespace {
// A text that does not parse gives a null document, whose array() is empty, so a typo in a fixture
// shows up as missing records and not as a parse error.
QJsonArray arr(const char* json) {
    return QJsonDocument::fromJson(json).array();
}

// Keeps the order of the records, so a comparison with the result checks the sorting as well as
// the content. A record without the field, or with a value that is not text, adds an empty string
// and is not skipped.
QStringList names(const QJsonArray& records, const char* field) {
    QStringList out;
    for (const QJsonValue& v : records)
        out.append(v.toObject().value(QLatin1String(field)).toString());
    return out;
}

// Runs statements on the database file directly, as an older program or a damaged disk would.
void sql(const QString& path, const char* statements) {
    // sqlite3_open creates the file when there is none, which upgradeKeepsOldRows relies on to
    // build its old database.
    sqlite3* db = nullptr;
    // A failed check returns from this helper only. The test function that called it goes on,
    // although it is already marked as failed.
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, statements, nullptr, nullptr, &error);
    // The message is copied before sqlite3_free releases it, and the connection is closed before
    // the result is checked, because a failing QVERIFY2 returns at once.
    const QString message = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(message));
}

// Reads the schema through a connection of its own, so the answer is what the file holds and not
// what the store code believes about it. Indexes are listed with the tables because the upgrade
// has to add both.
QStringList tables(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type IN ('table','index') ORDER BY name", -1,
                       &s, nullptr);
    QStringList out;
    // The column text belongs to the statement and lasts only until the next step, so each name is
    // copied into the list at once.
    while (sqlite3_step(s) == SQLITE_ROW)
        out.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))));
    // The statement has to go first: sqlite3_close refuses to close a connection that still has
    // one.
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

// The mixed case makes a plain sort by character code visible: it would give Banana, News, Zoo,
// apple, cherry, where the tests expect apple, Banana, cherry, News, Zoo. Only Zoo has a number as
// its id, to tell 3 from "3".
const char* const categoriesJson = R"([
    {"category_id": "1", "category_name": "News"},
    {"category_id": "2", "category_name": "apple"},
    {"category_id": 3, "category_name": "Zoo"},
    {"category_id": "4", "category_name": "Banana"},
    {"category_id": "5", "category_name": "cherry"}])";
} // namespace

// QtTest calls init before every test function and every data row, so each starts with a new data
// directory and no test may count on records another one wrote.
class TestProviderData : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempDataDir> m_dir;
    // Asked for on each call and not kept in a field, because the path moves: init sets up a new
    // directory for each test, and fullDiskGivesTheSpaceBack points the data directory elsewhere
    // halfway through.
    QString dbPath() const { return store::databasePath(); }

private slots:
    // Sorting by name and changing case depend on the locale, so it is fixed here; otherwise the
    // expected orders could differ with the machine that runs the tests.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void init() { m_dir = std::make_unique<test::TempDataDir>(); }

    void catalogFileRoundTrip() {
        const QJsonArray categories = arr(R"([{"category_id": 1, "category_name": "A", "parent_id": 0}])");
        // The ids come once as numbers and once as text, and one rating is an empty text. The
        // comparisons below want these types back unchanged, since the JSON number 1 does not
        // equal the text "1".
        const QJsonArray streams = arr(R"([{"stream_id": 2, "name": "B", "category_id": 1, "rating": ""},
                                           {"stream_id": "3", "name": "C", "category_id": "1"}])");
        kelora::waitFor(
            putCatalogFile("p1", ContentType::Vod, "v1", "2024-05-01T10:00:00.000Z", categories, streams));

        const auto file = kelora::waitFor(getCatalogFile("p1", ContentType::Vod));
        QVERIFY(file);
        QCOMPARE(file->version, "v1");
        QCOMPARE(file->fetched_at, "2024-05-01T10:00:00.000Z");
        QCOMPARE(file->categories, categories);
        QCOMPARE(file->streams, streams);
        // The version and the categories also have readers of their own; both must agree with what
        // the one catalogue write stored.
        QCOMPARE(kelora::waitFor(getCatalogVersion("p1", ContentType::Vod)), std::optional<QString>("v1"));
        QCOMPARE(kelora::waitFor(getCachedCategories("p1", ContentType::Vod)),
                 std::optional<QJsonArray>(categories));

        // Only p1 with Vod was written. Another type or another playlist must find nothing, so
        // both belong to the key. The first two readers report that as no value, getStreams as an
        // empty list.
        QVERIFY(!kelora::waitFor(getCatalogFile("p1", ContentType::Live)));
        QVERIFY(!kelora::waitFor(getCatalogVersion("p2", ContentType::Vod)));
        QCOMPARE(kelora::waitFor(getStreams("p2", ContentType::Vod)), QJsonArray());
    }

    void categoriesWithPreferences_data() {
        QTest::addColumn<QJsonArray>("hidden");
        QTest::addColumn<QJsonObject>("ranks"); // category id text -> rank; "#3" stands for the number 3
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("no preferences: by name")
            << QJsonArray() << QJsonObject() << QStringList{"apple", "Banana", "cherry", "News", "Zoo"};
        // Of the three hidden ids only "2" takes effect, and apple goes. The text "3" does not
        // match Zoo, whose id is the number 3, and "9" belongs to no category and is ignored.
        QTest::newRow("hidden ids left out, by type")
            << QJsonArray{"2", "3", "9"} << QJsonObject() << QStringList{"Banana", "cherry", "News", "Zoo"};
        QTest::newRow("numeric hidden id")
            << QJsonArray{3} << QJsonObject() << QStringList{"apple", "Banana", "cherry", "News"};
        // News has rank 0 and cherry rank 1, so they lead in that order; apple, Banana and Zoo
        // have no rank and follow by name.
        QTest::newRow("ranked first, the rest by name")
            << QJsonArray() << QJsonObject{{"5", 1}, {"1", 0}}
            << QStringList{"News", "cherry", "apple", "Banana", "Zoo"};
        // Rank 0 is a rank, not a sign that none is set: Banana, cherry and Zoo share it, are
        // ordered by name among themselves, and still come before apple and News.
        QTest::newRow("all ranks 0: ranked by name, then the rest by name")
            << QJsonArray() << QJsonObject{{"5", 0}, {"#3", 0}, {"4", 0}}
            << QStringList{"Banana", "cherry", "Zoo", "apple", "News"};
        // News is hidden although it has the lowest rank, so hiding wins over ranking. Banana then
        // leads with rank 7, which shows that ranks may have gaps.
        QTest::newRow("ranks with hidden") << QJsonArray{"1"} << QJsonObject{{"1", 0}, {"4", 7}}
                                           << QStringList{"Banana", "apple", "cherry", "Zoo"};
    }

    void categoriesWithPreferences() {
        QFETCH(QJsonArray, hidden);
        QFETCH(QJsonObject, ranks);
        QFETCH(QStringList, expected);
        kelora::waitFor(putCategories("p1", ContentType::Live, arr(categoriesJson)));

        CategoryPrefs prefs;
        for (const QJsonValue& id : hidden)
            prefs.hiddenCategoryIds.insert(id);
        // The keys of a JSON object are always text, so a number needs the mark: "#3" loses its
        // first character and becomes the number 3, while "5" is inserted as the text "5".
        for (auto it = ranks.begin(); it != ranks.end(); ++it) {
            const QJsonValue id =
                it.key().startsWith('#') ? QJsonValue(it.key().mid(1).toInt()) : QJsonValue(it.key());
            prefs.sortOrder.insert(id, it.value().toInteger());
        }
        QCOMPARE(names(kelora::waitFor(getCategories("p1", ContentType::Live, prefs)), "category_name"),
                 expected);
    }

    void categoriesComeFromTheCatalogFileWhenMissing() {
        // With nothing stored at all the fallback finds no catalogue either, and the result is an
        // empty list.
        QCOMPARE(kelora::waitFor(getCategories("p1", ContentType::Vod)), QJsonArray());
        kelora::waitFor(putCatalogFile("p1", ContentType::Vod, "v", "t", arr(categoriesJson), {}));
        // Removes only the separate category records. The copy inside the files row stays, and it
        // is the one getCategories has to fall back on.
        sql(dbPath(), "DELETE FROM categories");

        // The five categories come back from this very call; the caller does not depend on the
        // write-back being finished.
        QCOMPARE(kelora::waitFor(getCategories("p1", ContentType::Vod)).size(), 5);
        // The missing record is written back in the background.
        QTRY_COMPARE(
            kelora::waitFor(getCachedCategories("p1", ContentType::Vod)).value_or(QJsonArray()).size(), 5);
    }

    void streamsByCategoryMatchValueAndType_data() {
        QTest::addColumn<QJsonValue>("category");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("none") << QJsonValue() << QStringList{"a", "b", "c", "d", "e"};
        // Null and the empty text both mean no filter. These are the only rows that list "c",
        // which has no category_id and so matches no filter.
        QTest::newRow("empty text") << QJsonValue("") << QStringList{"a", "b", "c", "d", "e"};
        // Text and number are different categories here: "5" finds a and d, the number 5 finds
        // only b.
        QTest::newRow("text 5") << QJsonValue("5") << QStringList{"a", "d"};
        QTest::newRow("number 5") << QJsonValue(5) << QStringList{"b"};
        // Zero is a real category id and must not be taken for a missing filter; it selects e
        // alone.
        QTest::newRow("number 0") << QJsonValue(0) << QStringList{"e"};
        // A category without streams gives an empty list and does not fall back to the full one.
        QTest::newRow("unknown") << QJsonValue("7") << QStringList{};
    }

    void streamsByCategoryMatchValueAndType() {
        QFETCH(QJsonValue, category);
        QFETCH(QStringList, expected);
        const QJsonArray streams = arr(R"([{"stream_id": 1, "name": "a", "category_id": "5"},
                                           {"stream_id": 2, "name": "b", "category_id": 5},
                                           {"stream_id": 3, "name": "c"},
                                           {"stream_id": 4, "name": "d", "category_id": "5"},
                                           {"stream_id": 5, "name": "e", "category_id": 0}])");
        kelora::waitFor(putCatalogFile("p1", ContentType::Live, "v", "t", {}, streams));
        QCOMPARE(names(kelora::waitFor(getStreams("p1", ContentType::Live, category)), "name"), expected);
    }

    void metaKeepsThePasswordInTheCredentialStore() {
        // The time makes the password differ from run to run, so an entry left in the credential
        // store by an earlier run cannot satisfy the read further down.
        const QString password = u"s3cret-Pa55-%1"_s.arg(QDateTime::currentMSecsSinceEpoch());
        ProviderMeta meta;
        meta.id = "prov1";
        meta.name = "My IPTV";
        meta.url = "http://panel.test:8080";
        meta.type = ProviderType::Xtream;
        meta.username = "alice";
        meta.password = password;
        meta.epg_url = "http://panel.test/xmltv.php";
        meta.vod_count = 150000;
        kelora::waitFor(putMeta(meta));
        Settings(m_dir->path()).setDeviceId("unrelated"); // make sure the settings file exists

        QCOMPARE(kelora::waitFor(getMeta("prov1")), std::optional<ProviderMeta>(meta));
        const QList<ProviderMeta> all = kelora::waitFor(getAllMetas());
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.first(), meta);
        QVERIFY(!kelora::waitFor(getMeta("other")));

        // Nothing on disk carries the password: not the database, its log, nor the settings file.
        QStringList searched;
        // The listing does not descend into directories; it covers the files that lie directly in
        // the data directory.
        for (const QFileInfo& file : QDir(AppPaths::dataDir()).entryInfoList(QDir::Files)) {
            QFile f(file.filePath());
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            QVERIFY2(!bytes.contains(password.toUtf8()), qPrintable(file.fileName()));
            // A password stored in Base64 would pass the check above unnoticed, so that form is
            // searched for as well.
            QVERIFY2(!bytes.contains(password.toUtf8().toBase64()), qPrintable(file.fileName()));
            searched.append(file.fileName());
        }
        // Without this the loop would also pass on an empty or wrong directory, having searched
        // nothing of interest.
        QVERIFY2(searched.contains("provider-data.sqlite") && searched.contains("settings.ini"),
                 qPrintable(searched.join(' ')));
        // The credential is filed under the provider id. The outer value tells whether the read
        // worked, the inner optional whether there is a password.
        QCOMPARE(kelora::waitFor(CredentialStore::read("prov1")).value(), std::optional<QString>(password));

        // Without a password the stored one goes away too.
        meta.password.reset();
        // putMeta takes the record as the whole truth: an absent password means there is none, not
        // that the old one should stay.
        kelora::waitFor(putMeta(meta));
        QCOMPARE(kelora::waitFor(getMeta("prov1"))->password, std::nullopt);
    }

    void guideRoundTrip() {
        const QJsonArray programs = arr(R"([{"channel_id": "bbc.uk", "start": 1700000000, "stop": 1700003600,
                                            "title": "News", "description": "", "icon": null}])");
        QVERIFY(!kelora::waitFor(getGuide("p1")));
        // Set back by one millisecond, so a stamp made in the same moment still passes the
        // comparison below.
        const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
        kelora::waitFor(putGuide("p1", programs));
        QCOMPARE(kelora::waitFor(getGuide("p1")), std::optional<QJsonArray>(programs));

        // getGuide returns only the programmes, so the time of storing has to be read from its
        // column directly.
        const auto stamp = store::attempt(dbPath(), [](db::Connection& c) {
            db::Statement s(c, "SELECT fetched_at FROM epg WHERE playlist_id='p1'");
            // A missing row gives an empty text, which then fails the check for the final Z.
            return s.next() ? s.text(0) : QString();
        });
        // The stamp is parsed and compared as a moment, which must lie between the time noted
        // before the write and now.
        const QDateTime fetched = QDateTime::fromString(stamp.value(), Qt::ISODateWithMs);
        QVERIFY2(stamp.value().endsWith('Z') && fetched >= before &&
                     fetched <= QDateTime::currentDateTimeUtc(),
                 qPrintable(stamp.value()));
    }

    // A database written by an earlier version has only some of the stores; opening it adds the
    // missing ones and keeps every row.
    void upgradeKeepsOldRows() {
        // The old file has only files and meta and says it is version 3. Its catalogue is kept as
        // two JSON texts in a single row, so the reads below show whether those texts are still
        // reachable after the upgrade.
        sql(dbPath(), R"(
            CREATE TABLE files(playlist_id TEXT NOT NULL, type TEXT NOT NULL, version TEXT, fetched_at TEXT,
                               categories TEXT NOT NULL, streams TEXT NOT NULL, PRIMARY KEY(playlist_id, type));
            CREATE TABLE meta(id TEXT NOT NULL PRIMARY KEY, record TEXT NOT NULL);
            INSERT INTO files VALUES('p1', 'live', 'old', '2023-01-01T00:00:00.000Z',
                                     '[{"category_id":"1","category_name":"Old"}]',
                                     '[{"stream_id":1,"name":"Old channel","category_id":"1"}]');
            INSERT INTO meta VALUES('p1', '{"id":"p1","name":"Old provider","type":"m3u","live_count":1}');
            PRAGMA user_version=3;)");

        // This is the first operation to open the file through the store, so the upgrade happens
        // here and the later reads work on the result.
        QCOMPARE(kelora::waitFor(getCatalogVersion("p1", ContentType::Live)), std::optional<QString>("old"));
        QCOMPARE(names(kelora::waitFor(getStreams("p1", ContentType::Live)), "name"),
                 QStringList{"Old channel"});
        QCOMPARE(kelora::waitFor(getMeta("p1"))->name, "Old provider");
        // The old database has no categories table, so the name can only come from the JSON text
        // in its files row.
        QCOMPARE(names(kelora::waitFor(getCategories("p1", ContentType::Live)), "category_name"),
                 QStringList{"Old"});
        for (const char* name : {"files", "categories", "streams", "counts", "meta", "epg",
                                 "by_playlist_type_title", "by_category_title"})
            QVERIFY2(tables(dbPath()).contains(name), name);
        // Opening raises the number from 3 to 5. A change that raises the schema version again has
        // to change the number expected here too.
        const auto version = store::attempt(dbPath(), [](db::Connection& c) { return c.userVersion(); });
        QCOMPARE(version.value(), 5);
    }

    // Every operation catches its own failure: one diagnostic line, a neutral result.
    void failuresAreLoggedAndNeutral() {
        // A database that cannot be opened at all (a damaged one is set aside instead, below).
        QVERIFY(QDir().mkpath(dbPath()));

        // ignoreMessage also demands the line: the test fails if an expected message never
        // arrives. The end of the pattern wants text after the colon, so a line that gives no
        // cause does not match.
        const auto expect = [](const char* line) {
            QTest::ignoreMessage(QtCriticalMsg,
                                 QRegularExpression("^" + QRegularExpression::escape(line) + ": \\S.*"));
        };
        // One catalogue write produces two lines, because the catalogue and the categories are
        // stored in separate steps and a failure of the first does not stop the second.
        expect("[provider-data] Failed to cache vod for p1");
        expect("[provider-data] Failed to cache vod categories for p1");
        kelora::waitFor(putCatalogFile("p1", ContentType::Vod, "v", "t", {}, {}));
        expect("[provider-data] Failed to get cached vod for p1");
        QVERIFY(!kelora::waitFor(getCatalogFile("p1", ContentType::Vod)));
        expect("[provider-data] Failed to get cached live categories for p1");
        QVERIFY(!kelora::waitFor(getCachedCategories("p1", ContentType::Live)));
        // For streams the neutral result is an empty list; the readers of single records return no
        // value instead.
        expect("[provider-data] Failed to get cached live for p1");
        QCOMPARE(kelora::waitFor(getStreams("p1", ContentType::Live)), QJsonArray());
        expect("[provider-data] Failed to get cached meta for p1");
        QVERIFY(!kelora::waitFor(getMeta("p1")));
        expect("[provider-data] Failed to get all cached metas");
        QVERIFY(kelora::waitFor(getAllMetas()).isEmpty());
        expect("[provider-data] Failed to cache EPG for p1");
        kelora::waitFor(putGuide("p1", {}));
        expect("[provider-data] Failed to get cached EPG for p1");
        QVERIFY(!kelora::waitFor(getGuide("p1")));
    }

    // A damaged cache, whether SQLite or the parse of a stored text finds it, is moved aside on
    // first sight and the next write starts a new one.
    void damagedCacheIsSetAsideAndRebuilt_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("file cut short") << "truncate";
        QTest::newRow("not a database") << "overwrite";
        QTest::newRow("stored catalogue not JSON") << "text";
    }
    void damagedCacheIsSetAsideAndRebuilt() {
        QFETCH(QString, damage);
        const QJsonArray streams = arr(R"([{"stream_id": 2, "name": "B"}])");
        // The names alone come to 3000 times 100, or 300,000 characters, far more than the 32,768
        // bytes that the truncate row leaves of the file.
        QJsonArray many;
        for (int i = 0; i < 3000; ++i)
            many.append(QJsonObject{{"stream_id", i}, {"name", QString(100, u'n')}});
        kelora::waitFor(putCatalogFile("p1", ContentType::Vod, "v1", "t", {}, many));
        kelora::waitFor(putCatalogFile("p2", ContentType::Live, "v1", "t", {}, streams));
        // Moves the content of the write-ahead log into the database file first. Otherwise SQLite
        // could still take good pages from the log, and the damage done to the file would not
        // show.
        QVERIFY(store::attempt(dbPath(), [](db::Connection& c) { c.truncateLog(); }));
        QFile file(dbPath());
        if (damage == "truncate") {
            QVERIFY(file.resize(2 * 16384)); // the first pages only
        } else if (damage == "overwrite") {
            // ReadWrite keeps the rest of the file, where WriteOnly would empty it. Only the first
            // 4096 bytes are replaced, and they include the SQLite header.
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.write(QByteArray(4096, 'x'));
            file.close();
        } else {
            // For SQLite this is a perfectly good row; the damage shows only when the text is
            // parsed as JSON.
            sql(dbPath(), "UPDATE files SET streams='not json' WHERE playlist_id='p1'");
        }
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression(u"^\\[provider-data\\] Failed to get cached vod"_s));
        QVERIFY(!kelora::waitFor(getCatalogFile("p1", ContentType::Vod)));
        QVERIFY(QFile::exists(dbPath() + ".damaged"));
        // The catalogue of p2 is gone as well, even in the row where only the text of p1 was
        // spoilt: the whole database is set aside, not the bad record.
        QVERIFY(!kelora::waitFor(getCatalogFile("p2", ContentType::Live))); // a new, empty cache
        kelora::waitFor(putCatalogFile("p1", ContentType::Vod, "v2", "t", {}, streams));
        const auto rebuilt = kelora::waitFor(getCatalogFile("p1", ContentType::Vod));
        QVERIFY(rebuilt);
        QCOMPARE(rebuilt->streams, streams);
    }

    // Operations that opened the damaged file before it was set aside fail after it: the file in its
    // place by then is a new one, and it stays.
    void lateFailuresKeepTheNewFile() {
        const QJsonArray streams = arr(R"([{"stream_id": 2, "name": "B"}])");
        kelora::waitFor(putCatalogFile("p1", ContentType::Live, "v1", "t", {}, streams));
        // The count stands for what an operation remembers when it opens the file; setAside
        // compares it with the present count to see whether that file is still in place.
        const int openedAt = store::setAsideCount(dbPath());
        // The counts agree, so the file is moved away and the count rises by one. The write after
        // it then creates the new file.
        store::setAside(dbPath(), u"first"_s, openedAt);
        kelora::waitFor(putCatalogFile("p2", ContentType::Live, "v1", "t", {}, streams));
        // This call still brings the old count, which is now one behind, so it must leave the new
        // file with p2 in it alone.
        store::setAside(dbPath(), u"late"_s, openedAt);
        QCOMPARE(kelora::waitFor(getStreams("p2", ContentType::Live)), streams);
        // Two calls but one step up: the late one neither moved a file nor counted.
        QCOMPARE(store::setAsideCount(dbPath()), openedAt + 1);
    }

    // A write that fills the disk leaves no log behind that keeps the disk full, and a catalogue
    // write that cannot fit is refused before it starts, with the space it needs.
    void fullDiskGivesTheSpaceBack() {
        // Declared before the unmount guard and so destroyed after it: the directory is removed
        // once nothing is mounted on it any more.
        QTemporaryDir mountPoint;
        const QString root = mountPoint.path();
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=16m", "tmpfs", root}) != 0)
            QSKIP("a small tmpfs could not be mounted (needs root)");
        // The -l option detaches the mount even while something still has a file open on it, so a
        // test that fails midway does not leave it behind.
        const auto unmount = qScopeGuard([&root] { QProcess::execute("umount", {"-l", root}); });
        qputenv("KELORA_DATA_DIR", root.toUtf8());
        const QJsonArray small = arr(R"([{"stream_id": 1, "name": "One"}])");
        // Besides giving p1 a catalogue to look for at the end, this write creates the tables,
        // which the raw insert into epg needs.
        kelora::waitFor(putCatalogFile("p1", ContentType::Live, "v1", "t", {}, small));

        const auto filled = store::attempt(dbPath(), [](db::Connection& c) {
            c.truncateLog();
            db::Transaction t(c, db::Transaction::Kind::Write);
            // 400 rows of 100,000 random bytes ask for 40 MB on a disk of 16 MB, so the insert
            // runs out of space before the commit is reached.
            c.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                   "INSERT INTO epg(playlist_id, programs) SELECT 'junk' || i, randomblob(100000) FROM n");
            t.commit();
        });
        // The failure arrives as an empty result and not as an exception that would leave the
        // test.
        QVERIFY(!filled);
        // A log that was deleted passes too, since QFileInfo gives size 0 for a file that does not
        // exist.
        QVERIFY(QFileInfo(dbPath() + "-wal").size() < 256 * 1024);
        // A small write that succeeds right after the failed one shows that the space can really
        // be used again.
        kelora::waitFor(putCatalogFile("p2", ContentType::Live, "v1", "t", {}, small));
        QCOMPARE(kelora::waitFor(getStreams("p2", ContentType::Live)), small);

        // Each name has at least 70 characters, so 40,000 of them make 2.8 million characters
        // before ids, records and indexes are added.
        QJsonArray big;
        for (int i = 0; i < 40000; ++i)
            big.append(QJsonObject{{"stream_id", i}, {"name", u"Channel %1 "_s.arg(i) + QString(60, u'x')}});
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression(u"^\\[provider-data\\] Failed to cache live for p3: "
                                                "Not enough free space for the catalogue: it needs "
                                                "\\d+ MB free, \\d+ MB are"_s));
        kelora::waitFor(putCatalogFile("p3", ContentType::Live, "v1", "t", {}, big));
        // The refusal leaves no trace of p3, and the catalogue of p1 from before the disk was
        // filled is still intact.
        QVERIFY(!kelora::waitFor(getCatalogVersion("p3", ContentType::Live)));
        QCOMPARE(kelora::waitFor(getStreams("p1", ContentType::Live)), small);
    }
};

// Runs the tests with a core application and no GUI. The include after it brings in the moc
// output, which is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestProviderData)
#include "tst_provider_data.moc"
