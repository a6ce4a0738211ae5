/*
 * Feeds a PlaylistAccordionModel through its setters, activates rows by index, and checks the
 * flattened list together with the signals sent on the way. Each slot builds its own model, so no
 * state passes between them; they share only the small fixtures and the helper that turns rows
 * into text. The fixtures fix the row numbers used throughout: with the first provider open, its
 * header is row 0, its categories are rows 1 to 3 and the second header is row 4. Spies are
 * created after the setup where only later signals should count.
 */
#include "ui/browse/playlist_accordion_model.h"

#include <QSignalSpy>
#include <QTest>

using namespace kelora;
using Kind = PlaylistAccordionModel::Kind;

namespace {
// Each row as "kind:label", with the badge after a bar: the accordion as a reader sees it.
QStringList rows(const PlaylistAccordionModel& m) {
    QStringList out;
    for (int i = 0; i < m.rowCount(); ++i) {
        const QModelIndex ix = m.index(i);
        // The integer of KindRole indexes this table without a bounds check, so the names must
        // stand in the order of Kind's values, and a new kind needs its own entry here.
        static const char* kinds[] = {"header", "loading", "category", "download"};
        QString row = QString::fromLatin1(kinds[m.data(ix, PlaylistAccordionModel::KindRole).toInt()]) + ":" +
                      m.data(ix, PlaylistAccordionModel::TextRole).toString();
        // A row with an empty badge gets no bar at all, so expected strings for plain rows end
        // with the label.
        if (const QString badge = m.data(ix, PlaylistAccordionModel::BadgeRole).toString(); !badge.isEmpty())
            row += "|" + badge;
        out << row;
    }
    return out;
}

QList<AccordionPlaylist> twoPlaylists() {
    return {{"p1", "First"}, {"p2", "Second"}};
}
// The id "downloaded" marks the category under which download rows appear. It sits between two
// others so that a misplaced download row shows up in the order. The second provider has a list
// with nothing in it: it can be expanded, but adds no rows.
QHash<QString, QList<AccordionCategory>> categories() {
    return {{"p1", {{"c1", "News"}, {"downloaded", "Downloaded"}, {"c2", "Kids"}}}, {"p2", {}}};
}
} // namespace

// The accordion's rules without a view: rows, expansion, selection, downloads, scrolling.
class TestPlaylistAccordion : public QObject {
    Q_OBJECT
private slots:
    void withoutPlaylistsItIsEmpty() {
        PlaylistAccordionModel m;
        QSignalSpy expanded(&m, &PlaylistAccordionModel::expandedChange);
        m.setPlaylistList({});
        QVERIFY(m.empty());
        QCOMPARE(m.rowCount(), 0);
        // With no provider there is no first one to open, so auto-expansion sends no request.
        QCOMPARE(expanded.count(), 0);
    }

    void headersCountCategoriesAndTheFirstOpens() {
        PlaylistAccordionModel m;
        m.setCategories(categories());
        m.setPlaylistList(twoPlaylists());
        QVERIFY(!m.empty());
        // No expanded set was handed to this model, so it keeps its own and opens the first
        // provider itself.
        QCOMPARE(m.expandedPlaylists(), QStringList{"p1"});
        QCOMPARE(rows(m), (QStringList{"header:First", "category:News", "category:Downloaded",
                                       "category:Kids", "header:Second"}));
        // The count includes the Downloaded category, hence 3 for the first provider.
        QCOMPARE(m.data(m.index(0), PlaylistAccordionModel::CountRole).toInt(), 3);
        QCOMPARE(m.data(m.index(4), PlaylistAccordionModel::CountRole).toInt(), 0);

        // A provider without categories opens to nothing; choosing a header reports and toggles.
        QSignalSpy chosen(&m, &PlaylistAccordionModel::playlistSelect);
        m.activate(4);
        QCOMPARE(chosen.takeFirst(), QVariantList{"p2"});
        // The newly opened provider is appended and the first stays open, so several can be open
        // at once. The row count stays at 5 because p2 has no categories.
        QCOMPARE(m.expandedPlaylists(), (QStringList{"p1", "p2"}));
        QCOMPARE(m.rowCount(), 5);
        m.activate(0);
        // Closing the first provider takes its three category rows away, 5 - 3 = 2, although the
        // second is still open.
        QCOMPARE(rows(m), (QStringList{"header:First", "header:Second"}));
        QVERIFY(!m.data(m.index(0), PlaylistAccordionModel::ExpandedRole).toBool());
    }

    void categoryRowsSelectAndHighlight() {
        PlaylistAccordionModel m;
        m.setCategories(categories());
        m.setPlaylistList(twoPlaylists());
        QSignalSpy selected(&m, &PlaylistAccordionModel::categorySelect);
        m.activate(3);
        QCOMPARE(selected.takeFirst(), (QVariantList{"p1", "c2"}));

        m.setSelection("p1", "c2");
        // A selected category highlights two rows: its own and the header of its provider at row
        // 0.
        QCOMPARE(m.selectedRow(), 3);
        QVERIFY(m.data(m.index(0), PlaylistAccordionModel::SelectedRole).toBool());
        QVERIFY(m.data(m.index(3), PlaylistAccordionModel::SelectedRole).toBool());
        // The same category id under another provider is not the selection.
        m.setCategories({{"p1", {{"c1", "News"}}}, {"p2", {{"c2", "Kids"}}}});
        // The selection is still p1 with c2, but p1 no longer has that category, so no row matches
        // and the result is -1.
        QCOMPARE(m.selectedRow(), -1);
    }

    // Auto-expansion with an owner that holds the set: the accordion only asks.
    void autoExpansionAsksTheOwner() {
        PlaylistAccordionModel m;
        QSignalSpy asked(&m, &PlaylistAccordionModel::expandedChange);
        // Passing a set, even an empty one, makes the caller its owner: from here on the model
        // sends expandedChange and leaves its own list as it was given.
        m.setExpandedPlaylists({});
        m.setPlaylistList(twoPlaylists());
        QCOMPARE(asked.takeFirst().first().toStringList(), QStringList{"p1"});
        QCOMPARE(m.expandedPlaylists(), QStringList()); // until the owner agrees
        m.setExpandedPlaylists({"p1"});
        // takeFirst emptied the spy, so zero here means that nothing was asked since.
        QCOMPARE(asked.count(), 0);

        // Selecting a collapsed provider opens it; an expanded one asks nothing.
        m.setSelection("p2", "");
        // The request carries the whole wanted set, not just the provider to add, so the owner can
        // store it as it is.
        QCOMPARE(asked.takeFirst().first().toStringList(), (QStringList{"p1", "p2"}));
        m.setExpandedPlaylists({"p1", "p2"});
        m.setSelection("p1", "");
        QCOMPARE(asked.count(), 0);

        // Emptied by the owner, the first provider is asked for again; switched off, nothing is.
        m.setExpandedPlaylists({});
        QCOMPARE(asked.takeFirst().first().toStringList(), QStringList{"p1"});
        m.setAutoExpandPlaylists(false);
        // p2 is collapsed here, the same situation that led to a request above; only the switch
        // makes the difference.
        m.setSelection("p2", "");
        QCOMPARE(asked.count(), 0);
    }

    void loadingRowComesFirst() {
        PlaylistAccordionModel m;
        m.setCategories(categories());
        m.setPlaylistList(twoPlaylists());
        m.setLoadingPlaylistIds({"p1", "p2"});
        // The categories already known stay listed below the loading row instead of being replaced
        // by it.
        QCOMPARE(
            rows(m).mid(0, 3),
            (QStringList{"header:First", QString::fromUtf8("loading:Loading categories…"), "category:News"}));
        // Collapsed providers show no loading row.
        QCOMPARE(rows(m).last(), "header:Second");
    }

    void downloadBadge_data() {
        QTest::addColumn<QVariant>("downloaded");
        QTest::addColumn<QVariant>("total");
        QTest::addColumn<QString>("badge");
        // 50 * 100 / 200 gives 25. The next rows hold the edges: 99.9 is cut to 99 so that 100%
        // does not show early, 150% is capped at 100, and a missing or zero total gives no
        // percentage, as does a missing byte count. An invalid QVariant stands for a missing
        // value.
        QTest::newRow("halfway") << QVariant(50) << QVariant(200) << "Downloading 25%";
        QTest::newRow("rounds down") << QVariant(999) << QVariant(1000) << "Downloading 99%";
        QTest::newRow("more than the total") << QVariant(150) << QVariant(100) << "Downloading 100%";
        QTest::newRow("total unknown") << QVariant(150) << QVariant() << "Downloading";
        QTest::newRow("total zero") << QVariant(150) << QVariant(0) << "Downloading";
        QTest::newRow("bytes unknown") << QVariant() << QVariant(100) << "Downloading";
    }
    void downloadBadge() {
        QFETCH(QVariant, downloaded);
        QFETCH(QVariant, total);
        QFETCH(QString, badge);
        PlaylistAccordionModel m;
        m.setCategories(categories());
        m.setPlaylistList(twoPlaylists());
        // Downloads go in as variant maps here, because the byte counts can then be absent; the
        // typed setDownloads is used in the next slot.
        m.setDownloadItemsByPlaylist({{"p1", QVariantList{QVariantMap{{"id", "d1"},
                                                                      {"title", "Film"},
                                                                      {"state", "downloading"},
                                                                      {"bytesDownloaded", downloaded},
                                                                      {"bytesTotal", total}}}}});
        // Row 3 comes directly after the Downloaded category at row 2.
        QCOMPARE(rows(m)[3], "download:Film|" + badge);
        QCOMPARE(m.data(m.index(3), PlaylistAccordionModel::AccessibleNameRole).toString(),
                 "Cancel download Film " + badge);
    }

    void onlyActiveDownloadsListUnderDownloaded() {
        PlaylistAccordionModel m;
        m.setCategories(categories());
        m.setPlaylistList(twoPlaylists());
        // The id doubles as the title, and 1 of 2 bytes gives the 50% expected below.
        const auto download = [](const char* id, const char* state) {
            return AccordionDownload{id, id, state, 1, 2};
        };
        m.setDownloads({{"p1",
                         {download("a", "downloading"), download("b", "completed"), download("c", "failed"),
                          download("d", "downloading")}},
                        {"p2", {download("e", "downloading")}}});
        // The completed b and the failed c are left out, a and d keep their order, and e stays
        // hidden because p2 is collapsed.
        QCOMPARE(rows(m), (QStringList{"header:First", "category:News", "category:Downloaded",
                                       "download:a|Downloading 50%", "download:d|Downloading 50%",
                                       "category:Kids", "header:Second"}));
        QSignalSpy cancel(&m, &PlaylistAccordionModel::downloadCancel);
        // Row 4 is d, after the header, News, Downloaded and a. Activating a download row asks to
        // cancel it and passes only its id.
        m.activate(4);
        QCOMPARE(cancel.takeFirst(), QVariantList{"d"});
    }

    // The view is told to bring the selection into view when the selection or the number of
    // expanded providers changes, and to scroll only to offsets it did not report itself.
    void revealAndScroll() {
        PlaylistAccordionModel m;
        m.setCategories(categories());
        m.setPlaylistList(twoPlaylists());
        QSignalSpy reveal(&m, &PlaylistAccordionModel::revealSelected);
        m.setSelection("p1", "c2");
        QCOMPARE(reveal.count(), 1);
        m.activate(m.rowCount() - 1); // opens the second provider
        // p2 adds no rows, so this signal comes from the number of expanded providers going from 1
        // to 2, not from a change in the row count.
        QCOMPARE(reveal.count(), 2);
        m.setDownloads({});
        QCOMPARE(reveal.count(), 2);

        QSignalSpy reported(&m, &PlaylistAccordionModel::scrollPositionChange);
        QSignalSpy requested(&m, &PlaylistAccordionModel::scrollRequested);
        m.reportScroll(120);
        m.reportScroll(120);
        // The second report repeats the same offset and is not passed on.
        QCOMPARE(reported.count(), 1);
        m.setInitialScrollTop(120); // where the list already is
        m.setInitialScrollTop(0);
        // 120 equals the offset last reported and 0 asks for no scrolling, so neither moves the
        // view.
        QCOMPARE(requested.count(), 0);
        m.setInitialScrollTop(300);
        QCOMPARE(requested.takeFirst(), QVariantList{300.0});
    }

    // Expanding and collapsing inserts and removes only the provider's rows, so a view keeps
    // the rows around them (and the focus on them).
    void expandingInsertsOnlyTheNewRows() {
        PlaylistAccordionModel m;
        m.setCategories(categories());
        m.setPlaylistList(twoPlaylists());
        QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
        m.activate(0);
        // The signal's arguments are parent, first and last; mid(1) drops the parent. Rows 1 to 3,
        // both included, are the three categories.
        QCOMPARE(removed.takeFirst().mid(1), (QVariantList{1, 3}));
        m.activate(0);
        QCOMPARE(inserted.takeFirst().mid(1), (QVariantList{1, 3}));
        // A reset would make a view rebuild all its rows, so the same lists reached by a reset
        // would still fail here.
        QCOMPARE(reset.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestPlaylistAccordion)
#include "tst_playlist_accordion.moc"
