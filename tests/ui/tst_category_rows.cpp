/*
 * Checks the row order and numbering that the category manager derives from a provider's
 * categories and stored preferences, without a server or a window. Small builders make the JSON
 * categories and preference records, the static model functions turn them into rows, and
 * describe() flattens the rows to one line of text, so that a single comparison covers order,
 * number and visibility.
 */
#include "ui/providers/category_manager_model.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;
using kelora::CategoryManagerModel;
using kelora::CategoryPrefRecord;
using kelora::ManagedCategory;

namespace {
QJsonArray categories(const QStringList& names) {
    QJsonArray out;
    // Ids count from 1 and are JSON numbers, while the preference records name them as text, so
    // "4" has to match 4.
    for (qsizetype i = 0; i < names.size(); ++i)
        out.append(QJsonObject{{"category_id", static_cast<int>(i + 1)}, {"category_name", names.at(i)}});
    return out;
}

CategoryPrefRecord pref(const QString& categoryId, bool hidden, std::optional<qint64> order) {
    CategoryPrefRecord r;
    r.category_id = categoryId;
    r.hidden = hidden;
    r.sort_order = order;
    return r;
}

QString describe(const QList<ManagedCategory>& rows) {
    QStringList out;
    // A row prints as name:number with an h when hidden, so a hidden Kids at 5 reads Kids:5h.
    for (const ManagedCategory& r : rows)
        out << u"%1:%2%3"_s.arg(r.name).arg(r.sortOrder).arg(r.hidden ? u"h"_s : QString());
    return out.join(u' ');
}
} // namespace

// How the category manager orders a provider's categories from the stored preferences, and how a
// reset puts back the saved order.
class CategoryRowsTest : public QObject {
    Q_OBJECT
private slots:
    void buildRows_data() {
        QTest::addColumn<QList<CategoryPrefRecord>>("prefs");
        QTest::addColumn<QString>("expected");
        // Categories (ids in name order): 1 Arts, 2 Kids, 3 News, 4 Sport.
        QTest::newRow("no preferences: name order")
            << QList<CategoryPrefRecord>{} << u"Arts:0 Kids:1 News:2 Sport:3"_s;
        // The largest rank is 5, so the base is 6. An unranked row adds its place in the full name
        // order to it: Arts is place 0 and gets 6, News is place 2 and gets 8. Number 7 stays free
        // because Kids, place 1, has its own rank.
        QTest::newRow("ranked first, the rest after the largest rank in name order")
            << QList<CategoryPrefRecord>{pref("4", false, 0), pref("2", true, 5)}
            << u"Sport:0 Kids:5h Arts:6 News:8"_s;
        QTest::newRow("a record without a number counts for visibility only")
            << QList<CategoryPrefRecord>{pref("3", true, std::nullopt)} << u"Arts:0 Kids:1 News:2h Sport:3"_s;
        QTest::newRow("records of vanished categories are ignored but raise the base")
            << QList<CategoryPrefRecord>{pref("99", true, 7)} << u"Arts:8 Kids:9 News:10 Sport:11"_s;
        // Both ranks are 1, so the base is 2: Kids at place 1 gets 3 and News at place 2 gets 4.
        QTest::newRow("equal numbers fall back to name order")
            << QList<CategoryPrefRecord>{pref("4", false, 1), pref("1", false, 1)}
            << u"Arts:1 Sport:1 Kids:3 News:4"_s;
    }
    void buildRows() {
        QFETCH(QList<CategoryPrefRecord>, prefs);
        QFETCH(QString, expected);
        const auto rows = CategoryManagerModel::buildRows(categories({"Arts", "Kids", "News", "Sport"}),
                                                          prefs, QJsonArray());
        QCOMPARE(describe(rows), expected);
    }

    void streamCountsFollowTheCategoryIdByValue() {
        // Text "1" and number 1 both count for Arts, giving 2; News has no stream and must read 0.
        const QJsonArray streams{QJsonObject{{"category_id", "1"}}, QJsonObject{{"category_id", 1}},
                                 QJsonObject{{"category_id", 2}}};
        const auto rows = CategoryManagerModel::buildRows(categories({"Arts", "Kids", "News"}), {}, streams);
        QCOMPARE(rows.at(0).streamCount, 2);
        QCOMPARE(rows.at(1).streamCount, 1);
        QCOMPARE(rows.at(2).streamCount, 0);
    }

    void resetPutsBackTheSavedOrderAndAppendsNewRows() {
        const auto saved =
            CategoryManagerModel::buildRows(categories({"Arts", "Kids", "News"}), {}, QJsonArray());
        QList<ManagedCategory> moved = saved;
        // After the move the order is Kids, News, Arts, and the insertion below makes it Kids,
        // Weather, News, Arts. The reset sorts by the saved list and numbers afresh, so Weather's
        // 40 becomes 3.
        moved.move(0, 2);
        moved[0].hidden = true; // current values are kept
        ManagedCategory added;
        added.id = u"9"_s;
        added.name = u"Weather"_s;
        added.sortOrder = 40;
        moved.insert(1, added);
        QCOMPARE(describe(CategoryManagerModel::resetOrder(moved, saved)),
                 u"Arts:0 Kids:1h News:2 Weather:3"_s);
    }
};

QTEST_GUILESS_MAIN(CategoryRowsTest)
#include "tst_category_rows.moc"
