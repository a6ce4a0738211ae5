// Movie and series names prepared for search: what a search finds, and that the prepared names
// follow the whole-catalogue record however that record is written.
#include "catalog/provider_data.h"
#include "catalog/schema.h"
#include "catalog/search_names.h"
#include "platform/async.h"
#include "test_env.h"

#include <QJsonDocument>
#include <QtTest>
#include <memory>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

using namespace kelora;
using namespace kelora::catalog;

namespace {
QJsonArray arr(const char* json) {
    return QJsonDocument::fromJson(json).array();
}

void sql(const QString& path, const char* statements) {
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, statements, nullptr, nullptr, &error);
    const QString message = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(message));
}

QStringList found(const QString& playlistId, ContentType type, const QString& query) {
    const auto r = kelora::waitFor(searchNames(playlistId, type, searchNeedle(query.trimmed())));
    if (!r)
        return {u"error: "_s + r.error()};
    QStringList out;
    for (quint32 i : r.value().items)
        out << r.value().names->name(i);
    return out;
}

const char* movies = R"([
  {"stream_id": 1, "name": "World NEWS Tonight", "category_id": "5"},
  {"stream_id": "2", "name": "Ärger im Revier", "category_id": 5},
  {"name": "Newsroom", "category_id": null},
  {"stream_id": 4, "name": "ÉTÉ news", "category_id": "7"},
  {"stream_id": 5, "name": "Istanbul", "category_id": "7"},
  {"stream_id": 6}
])";
} // namespace

class TestSearchNames : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempDataDir> m_data;

    QString dbPath() const { return store::databasePath(); }

private slots:
    void init() { m_data = std::make_unique<test::TempDataDir>(); }

    void folding_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("case") << "news" << QStringList{"World NEWS Tonight", "Newsroom", "ÉTÉ news"};
        QTest::newRow("upper query") << "NEWS TO" << QStringList{"World NEWS Tonight"};
        QTest::newRow("accented letters fold too") << "été" << QStringList{"ÉTÉ news"};
        QTest::newRow("no locale rules: I is i") << "istan" << QStringList{"Istanbul"};
        QTest::newRow("inner spaces count") << "s t" << QStringList{"World NEWS Tonight"};
        QTest::newRow("one letter") << "ä" << QStringList{"Ärger im Revier"};
        QTest::newRow("nothing") << "zzz" << QStringList{};
    }
    // Matches are substrings of the lower-cased names, listed in provider order.
    void folding() {
        QFETCH(QString, query);
        QFETCH(QStringList, names);
        kelora::waitFor(putCatalogFile("p", ContentType::Vod, "v1", "t1", {}, arr(movies)));
        QCOMPARE(found("p", ContentType::Vod, query), names);
    }

    // What a result needs of each item comes back with its JSON type and the search key.
    void itemFields() {
        kelora::waitFor(putCatalogFile("p", ContentType::Vod, "v1", "t1", {}, arr(movies)));
        const auto r = kelora::waitFor(searchNames("p", ContentType::Vod, QByteArray()));
        QVERIFY(r.isOk());
        const SearchNames& n = *r.value().names;
        QCOMPARE(n.size(), 6);
        QCOMPARE(n.key(0), u"1"_s);
        QCOMPARE(n.categoryId(0), QJsonValue(u"5"_s));
        QCOMPARE(n.categoryId(1), QJsonValue(5));
        QCOMPARE(n.key(2), u"Newsroom"_s); // no id: the name
        QVERIFY(n.categoryId(2).isNull());
        QCOMPARE(n.key(5), u"6"_s);
        QCOMPARE(n.name(5), QString()); // no name: matches nothing, yet keeps its place
        QVERIFY(n.categoryId(5).isUndefined());
        QVERIFY(r.value().items.empty()); // an empty needle finds nothing
    }

    // A provider without movies, and one type kept apart from the other.
    void missingRecord() {
        kelora::waitFor(putCatalogFile("p", ContentType::Series, "v1", "t1", {},
                                       arr(R"([{"series_id": 9, "name": "News Saga"}])")));
        QCOMPARE(found("p", ContentType::Vod, "news"), QStringList());
        QCOMPARE(found("other", ContentType::Series, "news"), QStringList());
        QCOMPARE(found("p", ContentType::Series, "news"), QStringList{"News Saga"});
    }

    // The prepared names follow every write of the whole-catalogue record, also one that another
    // path makes straight into the table, and a database from before they existed.
    void followsTheCatalogue() {
        kelora::waitFor(putCatalogFile("p", ContentType::Vod, "v1", "t1", {}, arr(movies)));
        QCOMPARE(found("p", ContentType::Vod, "revier"), QStringList{"Ärger im Revier"});

        kelora::waitFor(putCatalogFile("p", ContentType::Vod, "v1", "t1", {},
                                       arr(R"([{"stream_id": 1, "name": "Revierwache"}])")));
        QCOMPARE(found("p", ContentType::Vod, "revier"), QStringList{"Revierwache"});

        sql(dbPath(), R"(UPDATE files SET streams='[{"stream_id":3,"name":"Im Revier"}]')");
        QCOMPARE(found("p", ContentType::Vod, "revier"), QStringList{"Im Revier"});

        sql(dbPath(), "DROP TABLE search_names; DROP TRIGGER IF EXISTS search_names_file_insert;"
                      " DROP TRIGGER IF EXISTS search_names_file_update;"
                      " DROP TRIGGER IF EXISTS search_names_file_delete;");
        QCOMPARE(found("p", ContentType::Vod, "revier"), QStringList{"Im Revier"});

        sql(dbPath(), "DELETE FROM files");
        QCOMPARE(found("p", ContentType::Vod, "revier"), QStringList());
    }

    // A damaged catalogue fails the search instead of finding nothing.
    void unreadableCatalogue() {
        kelora::waitFor(putCatalogFile("p", ContentType::Vod, "v1", "t1", {}, arr(movies)));
        sql(dbPath(), "UPDATE files SET streams='not json'");
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"Failed to get cached vod for p"_s));
        QVERIFY(found("p", ContentType::Vod, "news").value(0).startsWith(u"error: "_s));
    }
};

QTEST_GUILESS_MAIN(TestSearchNames)
#include "tst_search_names.moc"
