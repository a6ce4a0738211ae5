// The grid model pages through a real catalogue: title order, page by page, dropped stale pages.
#include "catalog/provider_data.h"
#include "catalog/schema.h"
#include "catalog/stream_index.h"
#include "loader/stream_page_model.h"
#include "platform/async.h"
#include "test_env.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace kelora;
using namespace Qt::StringLiterals;

namespace {
constexpr int movieCount = 530;

// Provider order is the reverse of title order; every third movie is in category "3".
QJsonArray movies() {
    QJsonArray out;
    for (int i = movieCount - 1; i >= 0; --i)
        out.append(QJsonObject{{"stream_id", 1000 + i},
                               {"name", u"Movie %1"_s.arg(i, 3, 10, QLatin1Char('0'))},
                               {"stream_icon", u"http://img.example/%1.jpg"_s.arg(i)},
                               {"category_id", i % 3 == 0 ? "3" : "1"}});
    return out;
}

// Asks for pages the way a view does until the model has no more to give.
void pageThrough(StreamPageModel& model) {
    for (;;) {
        QTRY_VERIFY(!model.loading());
        if (!model.canFetchMore({}))
            return;
        model.fetchMore({});
        model.fetchMore({}); // a second call while the page is on its way asks for nothing
        QVERIFY(model.loading());
    }
}
} // namespace

class TestStreamPageModel : public QObject {
    Q_OBJECT

    test::TempDataDir m_dir;

private slots:
    void initTestCase() { kelora::waitFor(catalog::writeStreamIndex("p1", ContentType::Vod, movies())); }

    void pagesThroughTheWholeCatalogueInTitleOrder() {
        StreamPageModel model;
        QAbstractItemModelTester tester(&model);
        model.setPageSize(100);
        model.setPlaylistId("p1");
        model.setType(ContentType::Vod);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        pageThrough(model);
        QCOMPARE(model.rowCount(), movieCount);
        QCOMPARE(inserted.count(), 6); // five full pages and a last one of 30
        QVERIFY(model.error().isEmpty());
        for (int row = 0; row < movieCount; ++row) {
            const QModelIndex index = model.index(row);
            QCOMPARE(index.data(StreamPageModel::NameRole).toString(),
                     u"Movie %1"_s.arg(row, 3, 10, QLatin1Char('0')));
            QCOMPARE(index.data(StreamPageModel::ItemIdRole).toInt(), 1000 + row);
        }
        const QModelIndex first = model.index(0);
        QCOMPARE(first.data(StreamPageModel::ImageRole).toString(), u"http://img.example/0.jpg"_s);
        QCOMPARE(first.data(StreamPageModel::RecordRole).toJsonObject().value("category_id").toString(),
                 u"3"_s);
        QCOMPARE(model.roleNames().value(StreamPageModel::ItemIdRole), QByteArray("itemId"));
    }

    // A page asked for before the category changed never reaches the new selection.
    void aPageOfAnOldSelectionIsDropped() {
        StreamPageModel model;
        model.setPageSize(50);
        model.setPlaylistId("p1");
        model.setType(ContentType::Vod);
        model.fetchMore({});
        model.setCategoryId("3");
        QCOMPARE(model.rowCount(), 0);
        pageThrough(model);
        QCOMPARE(model.rowCount(), (movieCount + 2) / 3);
        for (int row = 0; row < model.rowCount(); ++row)
            QCOMPARE(model.index(row).data(StreamPageModel::RecordRole).toJsonObject().value("category_id"),
                     QJsonValue("3"));
    }

    // A page that cannot be read (no index, an unreadable catalogue record) ends the paging.
    void aFailedPageEndsThePaging() {
        kelora::waitFor(catalog::putCatalogFile("p2", ContentType::Vod, "v", "t", {}, movies()));
        catalog::store::attempt(catalog::store::databasePath(),
                                [](catalog::db::Connection& c) { c.exec("UPDATE files SET streams='[{'"); });
        StreamPageModel model;
        model.setPlaylistId("p2");
        model.setType(ContentType::Vod);
        pageThrough(model);
        QCOMPARE(model.rowCount(), 0);
        QVERIFY2(model.error().contains("not valid JSON"), qPrintable(model.error()));
        QVERIFY(!model.canFetchMore({}));
    }
};

QTEST_GUILESS_MAIN(TestStreamPageModel)
#include "tst_stream_page_model.moc"
