/*
 * Exercises the live TV page from its time arithmetic up to playback. Most cases fill a
 * LiveScreenModel with hand-made LiveData, choose a provider and then a category, and read back
 * rows, panel texts and preview. The guide index and the category check finish later in the event
 * loop, so cases wait for guideReady() or poll a spy before they judge. Catch-up cases add stored
 * guide days, a local HTTP server and a player, and the last ones load the QML grid in a real
 * window. The cases share one data folder and one Settings object.
 */
#include "catalog/guide_days.h"
#include "catalog/records.h"
#include "fixture_server.h"
#include "platform/app_paths.h"
#include "platform/async.h"
#include "platform/settings.h"
#include "player_media.h"
#include "test_env.h"
#include "ui/live/channel_history.h"
#include "ui/live/guide_index.h"
#include "ui/live/guide_window.h"
#include "ui/live/live_screen_model.h"
#include "ui/player/vod_player_model.h"

#include <QCollator>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <memory>

using namespace Qt::StringLiterals;
using namespace kelora;

// Static QML plugins have to be referenced by the program, or the linker can drop them and "import
// Kelora.Live" in the inline QML below would fail to resolve.
Q_IMPORT_QML_PLUGIN(Kelora_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Kelora_PlayerPlugin)
Q_IMPORT_QML_PLUGIN(Kelora_LivePlugin)

namespace {
// An omitted epg is a null QJsonValue, not an undefined one, so the key is still written, with
// null as its value. The model must treat that like a missing guide id and fall back to the row
// id.
QJsonObject stream(int id, const QString& name, const QString& category, const QJsonValue& epg = {}) {
    QJsonObject s{{"stream_id", id}, {"name", name}, {"category_id", category}};
    if (!epg.isUndefined())
        s.insert("epg_channel_id", epg);
    return s;
}
QJsonObject programme(const QString& channel, qint64 start, qint64 stop, const QString& title,
                      const QString& description = {}) {
    // The description key is left out when empty, which lets panelFallsBackStepByStep() reach the
    // panel's text for a programme without one.
    QJsonObject p{{"channel_id", channel}, {"start", start}, {"stop", stop}, {"title", title}};
    if (!description.isEmpty())
        p.insert("description", description);
    return p;
}
QDateTime local(int h, int m) {
    // Local time on a fixed Monday. Expected labels such as 11:30 PM then hold in whatever time
    // zone the test runs.
    return QDateTime(QDate(2026, 1, 5), QTime(h, m));
}

// One provider "p1" with News and Kids, and a second provider "p2".
LiveData sample() {
    LiveData d;
    d.playlists = {{"p1", "Alpha TV", {{"id", "p1"}, {"type", "m3u"}}}, {"p2", "Beta TV", {{"id", "p2"}}}};
    ProviderLiveData p1;
    p1.categories = {QJsonObject{{"category_id", "news"}, {"category_name", "News"}},
                     QJsonObject{{"category_id", "kids"}, {"category_name", "Kids"}}};
    p1.streams = {stream(3, "zeta", "news", "z.tv"), stream(1, u"\u00c4rzte"_s, "news"),
                  stream(2, "Beta", "news", ""), stream(4, "Cartoons", "kids", QJsonValue::Null)};
    d.byPlaylist.insert("p1", p1);
    ProviderLiveData p2;
    // Category id "all" exists in p2 and not in p1, so a provider and category that do not belong
    // together can be told apart.
    p2.categories = {QJsonObject{{"category_id", "all"}, {"category_name", "All"}}};
    p2.streams = {stream(9, "Other", "all")};
    d.byPlaylist.insert("p2", p2);
    d.favorites.insert("p1", {});
    return d;
}

// One provider "n" with one category of `count` channels "Ch 01", "Ch 02", ...
LiveData numbered(int count) {
    LiveData d;
    d.playlists = {{"n", "Numbers", {{"id", "n"}, {"type", "m3u"}}}};
    d.byPlaylist["n"].categories = {QJsonObject{{"category_id", "all"}, {"category_name", "All"}}};
    QJsonArray streams;
    // Channels are added from last to first, so a correct order can come only from sorting. Names
    // are padded to two digits, which sorts "Ch 02" before "Ch 10", and ids start at 101, so
    // typing 12 must find row 11 by its place and not by a stream id.
    for (int i = count; i >= 1; --i)
        streams.append(stream(100 + i, u"Ch %1"_s.arg(i, 2, 10, QLatin1Char('0')), "all"));
    d.byPlaylist["n"].streams = streams;
    return d;
}

// The row's programme blocks by title.
QHash<QString, GuideBlock> blocksByTitle(LiveScreenModel& m, int row) {
    // Blocks sharing a title would overwrite each other here, so the titles within one tested row
    // have to differ. A title that is absent gives a default GuideBlock when read with value().
    QHash<QString, GuideBlock> out;
    for (const QVariant& v : m.rows()->index(row, 0).data(GuideRowsModel::BlocksRole).toList())
        out.insert(v.value<GuideBlock>().title, v.value<GuideBlock>());
    return out;
}

QStringList rowNames(LiveScreenModel& m) {
    QStringList names;
    for (int i = 0; i < m.channelCount(); ++i)
        names << m.rows()->index(i, 0).data(GuideRowsModel::NameRole).toString();
    return names;
}
} // namespace

// The live screen's rules: the time window, programme placement, rows, panel, category repair and
// the channel history, over data handed in as the loader holds it; and the grid's delegates over
// a big category in a real window.
class TestLiveScreen : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempDataDir> m_dir;
    // Declared after m_dir and therefore destroyed before it, while the temporary folder still
    // exists.
    std::unique_ptr<Settings> m_settings;

private slots:
    void initTestCase() {
        // Time labels, the date text and the collation of names follow the default locale, so it
        // is fixed before a model or collator is made.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Creating the folder object also sets KELORA_DATA_DIR. It has to come before the first
        // use of the application's data paths, or stored guide days and settings would go
        // elsewhere.
        m_dir = std::make_unique<test::TempDataDir>();
        m_settings = std::make_unique<Settings>(m_dir->path());
    }

    void windowAtTwentyThreeForty() {
        // The window starts at the half hour before the clock: 23:40 gives 23:30. Its 19 labels
        // are half an hour apart, so the last is 18 steps, or nine hours, later at 8:30 AM, and
        // the labels have to wrap at midnight.
        const guide::Window w = guide::Window::at(local(23, 40));
        QCOMPARE(w.labels.size(), 19);
        QCOMPARE(w.labels.first(), u"11:30 PM"_s);
        QCOMPARE(w.labels.at(1), u"12:00 AM"_s);
        QCOMPARE(w.labels.at(2), u"12:30 AM"_s);
        QCOMPARE(w.labels.at(4), u"1:30 AM"_s);
        QCOMPARE(w.labels.last(), u"8:30 AM"_s);
        QCOMPARE(w.origin, local(23, 30).toSecsSinceEpoch());
        // One hour is 260 px wide, so ten minutes after the origin is 43.3 px.
        QCOMPARE(w.nowX, 10.0 / 60 * 260);
        QCOMPARE(w.dateText, u"Mon, Jan 5"_s);
        // A programme after midnight falls on the next day's date.
        const qint64 nextDayOne = QDateTime(QDate(2026, 1, 6), QTime(1, 0)).toSecsSinceEpoch();
        // 1:00 AM is 90 minutes after 23:30, which puts the block at 390 px. Placing by time of
        // day alone would give a negative offset here.
        QCOMPARE(guide::place(nextDayOne, nextDayOne + 1800, w.origin)->x, 1.5 * 260);
        QCOMPARE(guide::hourLabel(13.5), u"1:30 PM"_s);
        QCOMPARE(guide::hourLabel(12), u"12:00 PM"_s);
        // Half an hour before midnight counts as -0.5 and must wrap to the evening before instead
        // of printing a negative hour.
        QCOMPARE(guide::hourLabel(-0.5), u"11:30 PM"_s);
    }

    void blockPlacement_data() {
        QTest::addColumn<int>("startMinute"); // relative to a 10:00 window start
        QTest::addColumn<int>("stopMinute");
        QTest::addColumn<bool>("drawn");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("width");
        // The hour before the origin is cut off: x stops at 0 and the width covers just the 60
        // minutes from 10:00 to 11:00, which is 260 px.
        QTest::newRow("09:00-11:00 starts at the left edge") << -60 << 60 << true << 0.0 << 260.0;
        // A minute is 260 / 60 = 4.3 px, below the minimum of 8 px that a programme with some
        // length gets. The next row shows that equal start and stop are exempt from this minimum
        // and keep width 0.
        QTest::newRow("one minute is 8 px") << 30 << 31 << true << 130.0 << 8.0;
        QTest::newRow("a moment takes no width") << 30 << 30 << true << 130.0 << 0.0;
        QTest::newRow("ended before the window") << -120 << -60 << false << 0.0 << 0.0;
        // Both edges of the window are inclusive. A programme stopping exactly at the origin has
        // nothing left in view, yet it is drawn at the minimum width, while one that stopped an
        // hour earlier is dropped.
        QTest::newRow("ends right at the start") << -60 << 0 << true << 0.0 << 8.0;
        // The window spans 19 half hours, or 570 minutes, which is 2470 px. A start at minute 570
        // is still drawn and its 30 minutes keep their full 130 px past the edge; a start at
        // minute 571 is dropped.
        QTest::newRow("starts at the window's end") << 570 << 600 << true << 2470.0 << 130.0;
        QTest::newRow("starts after the window") << 571 << 600 << false << 0.0 << 0.0;
    }
    void blockPlacement() {
        QFETCH(int, startMinute);
        QFETCH(int, stopMinute);
        QFETCH(bool, drawn);
        const qint64 origin = local(10, 0).toSecsSinceEpoch();
        const auto b = guide::place(origin + startMinute * 60, origin + stopMinute * 60, origin);
        QCOMPARE(b.has_value(), drawn);
        if (drawn) {
            // The expected numbers mean something only for a drawn block, since an empty optional
            // has no x or width to read.
            QTEST(b->x, "x");
            QTEST(b->width, "width");
        }
    }

    void revealKeepsTheFocusedRowInView_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("expected");
        // 100 rows, a 320-px view (10 rows).
        QTest::newRow("already in view") << 3 << 0.0 << 0.0;
        // Rows are 32 px high. Row 2 starts at 64 px, above the view's top at 320, so the offset
        // becomes 64 and the row is the first one shown.
        QTest::newRow("above: scrolls up to it") << 2 << 320.0 << 64.0;
        // Row 20 ends at 21 * 32 = 672 px. Taking away the view height of 320 gives 352, the
        // smallest scroll that shows the whole row.
        QTest::newRow("below: scrolls down so it is the last") << 20 << 0.0 << 352.0;
        // Row 99 ends at 3200 px, so the offset is 2880. That is also the largest offset at which
        // the list still fills the view.
        QTest::newRow("last row stays within range") << 99 << 0.0 << 2880.0;
    }
    void revealKeepsTheFocusedRowInView() {
        QFETCH(int, index);
        QFETCH(double, y);
        QTEST(guide::revealOffset(index, y, 320, 100), "expected");
    }

    void rowsSortedNumberedAndKeyed() {
        LiveScreenModel m;
        m.setData(sample());
        m.setPlaylistId("p1");
        m.setCategoryId("news");
        QCOMPARE(rowNames(m), (QStringList{u"\u00c4rzte"_s, "Beta", "zeta"}));
        const QModelIndex first = m.rows()->index(0, 0);
        QCOMPARE(first.data(GuideRowsModel::RowIdRole).toString(), u"stream_1"_s);
        QCOMPARE(first.data(GuideRowsModel::NumberRole).toString(), u"1"_s);
        QCOMPARE(first.data(GuideRowsModel::LogoRole).toString(), u"TV"_s);
        // The guide id: epg_channel_id, else the row id when it is absent or null; "" stays "".
        QCOMPARE(first.data(GuideRowsModel::EpgChannelIdRole).toString(), u"stream_1"_s);
        QCOMPARE(m.rows()->index(1, 0).data(GuideRowsModel::EpgChannelIdRole).toString(), QString());
        QCOMPARE(m.rows()->index(2, 0).data(GuideRowsModel::EpgChannelIdRole).toString(), u"z.tv"_s);
        QCOMPARE(m.channelAt(2), (PreviewChannel{"p1", "3", "zeta", "", "", ""}));

        // An unknown category leaves the provider in place but yields no rows, so the hint asks
        // for a category. The message about missing playlists needs data without a provider, as
        // the empty LiveData below gives.
        m.setCategoryId("missing");
        QCOMPARE(m.channelCount(), 0);
        QCOMPARE(m.emptyText(), u"Select a category to view channels."_s);
        m.setData({});
        QCOMPARE(m.emptyText(), u"No playlists configured. Add one in the web portal."_s);
    }

    // Rows come from the provider's list sorted once by name and then filtered: the same as
    // sorting each category on its own, also with names that tie, repeated stream ids and
    // channels without an id.
    void rowsFilterTheSortedListLikeASortOfTheCategory() {
        LiveData d = sample();
        QJsonArray& streams = d.byPlaylist["p1"].streams;
        streams.append(stream(6, "beta", "kids"));
        streams.append(stream(7, "Beta", "news"));
        streams.append(QJsonObject{{"name", "Anonymous"}, {"category_id", "news"}}); // keyed by place
        streams.append(stream(3, "Zeta again", "kids"));                             // id 3 twice
        d.favorites["p1"] = {"3", "6"};
        // The order is built after the appends because it describes this exact list; built earlier
        // it would not cover the four new channels.
        d.byPlaylist["p1"].order = LiveChannelOrder::build(streams); // as the loader hands it over
        LiveScreenModel m;
        m.setData(d);
        m.setPlaylistId("p1");
        for (const QString& category : {u"news"_s, u"kids"_s, u"__favorites__"_s}) {
            // The expected rows are worked out separately: filter the provider's list first, then
            // sort what is left. The model works the other way round, and both ways must give the
            // same sequence of keys.
            QList<std::pair<QString, qsizetype>> expected;
            for (qsizetype i = 0; i < streams.size(); ++i) {
                const QJsonObject o = streams.at(i).toObject();
                // The key is computed with the place in the provider's full list, which is why
                // that place is carried along in the pair instead of the place among the filtered
                // channels.
                const QString key = catalog::channelKey(o, i);
                if (category == u"__favorites__"_s ? d.favorites["p1"].contains(key)
                                                   : o.value("category_id").toString() == category)
                    expected.append({o.value("name").toString(), i});
            }
            QCollator collator{QLocale()};
            // A stable sort keeps list order for equal names. News holds "Beta" twice, ids 2 and
            // 7, and they must stay in that order, so an unstable sort could make this check fail
            // at random.
            std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
                return collator.compare(a.first, b.first) < 0;
            });
            m.setCategoryId(category);
            QStringList want, got;
            for (qsizetype r = 0; r < expected.size(); ++r) {
                want << catalog::channelKey(streams.at(expected[r].second).toObject(), expected[r].second);
                got << m.rows()->index(int(r), 0).data(GuideRowsModel::ChannelKeyRole).toString();
            }
            QCOMPARE(m.channelCount(), int(expected.size()));
            QCOMPARE(got, want);
        }
        // A repeated id finds its last row in the list; the history finds the first in the
        // provider's list, numbered by its place among all channels.
        m.setCategoryId("__favorites__");
        // Favorites holds beta (6), zeta (3) and "Zeta again" (3), in that order, so the last row
        // with key 3 is row 2.
        QCOMPARE(m.rowOfKey("3"), 2); // "Anonymous" is keyed by its name, not by its place 6
        QCOMPARE(m.historyChannel("3").name, u"zeta"_s);
        QCOMPARE(m.historyChannel("3").number, u"7"_s);
        QCOMPARE(m.rowOfKey("404"), -1);
    }

    // Panels whose channels carry numeric ids, text ids or none at all, and repeated names: every
    // row click previews the channel drawn on that row, in a category and in Favorites; a place in
    // the list is never taken for another channel's numeric id.
    void rowClickPreviewsThatRow_data() {
        QTest::addColumn<QJsonArray>("streams");
        QTest::addColumn<QStringList>("favorites");
        // Passing {} for the id gives a null value, so stream_id is written as null and does not
        // count as an id. Such a channel is keyed by its address, which is why the favourites
        // below name "u/m" and "u/n2".
        const auto ch = [](const QJsonValue& id, const QString& name, const QString& url) {
            QJsonObject o{{"name", name}, {"category_id", "all"}, {"url", url}};
            if (!id.isUndefined())
                o.insert("stream_id", id);
            return o;
        };
        QTest::newRow("numeric ids") << QJsonArray{ch(12, "B", "u/12"), ch(3, "A", "u/3"), ch(7, "C", "u/7")}
                                     << QStringList{"3", "7"};
        QTest::newRow("text ids") << QJsonArray{ch("x-1", "B", "u/x1"), ch("x-2", "A", "u/x2")}
                                  << QStringList{"x-2"};
        // A channel with nothing to key it by sits at place 1, and "1" is another channel's favourite id.
        QTest::newRow("some ids missing")
            << QJsonArray{ch(1, "Zed", "u/1"), QJsonObject{{"category_id", "all"}}, ch({}, "Mid", "u/m"),
                          ch(2, "Beta", "u/2")}
            << QStringList{"1", "u/m"};
        // Number 5 and text "5" give the same key, so both channels are favourites and Favorites
        // holds three rows here. The two channels without an id are told apart by their addresses
        // although their names match.
        QTest::newRow("repeated names") << QJsonArray{ch({}, "News", "u/n1"), ch({}, "News", "u/n2"),
                                                      ch(5, "News", "u/5"), ch("5", "News", "u/5b")}
                                        << QStringList{"u/n2", "5"};
        // Id 0 is a real id and must not be taken for a missing one. The channel without id and
        // address falls back to its name as key.
        QTest::newRow("nothing but a name")
            << QJsonArray{QJsonObject{{"name", "Only"}, {"category_id", "all"}}, ch(0, "Zero", "u/0")}
            << QStringList{"Only"};
    }
    void rowClickPreviewsThatRow() {
        QFETCH(QJsonArray, streams);
        QFETCH(QStringList, favorites);
        LiveData d;
        d.playlists = {{"p", "Panel", {{"id", "p"}}}};
        d.byPlaylist["p"].categories = {QJsonObject{{"category_id", "all"}, {"category_name", "All"}}};
        d.byPlaylist["p"].streams = streams;
        // The set holds keys as text, in the form channelKey() gives them, whatever type the id
        // had in the JSON.
        d.favorites["p"] = QSet<QString>(favorites.begin(), favorites.end());
        LiveScreenModel m;
        m.setData(d);
        m.setPlaylistId("p");
        for (const QString& category : {u"all"_s, QString(favoritesCategoryId)}) {
            m.setCategoryId(category);
            // Without this check an empty category would skip the row loop and pass without
            // testing anything.
            QVERIFY2(m.channelCount() > 0, qPrintable(category));
            for (int row = 0; row < m.channelCount(); ++row) {
                // Stopping first makes each choice start from nothing playing. Choosing a channel
                // that already plays has another meaning: a second choice of the row opens full
                // screen, as remoteKeys() uses it.
                m.stopPreview();
                m.chooseRow(row);
                const QModelIndex shown = m.rows()->index(row, 0);
                QCOMPARE(m.focusedIndex(), row);
                QCOMPARE(m.previewChannel().name, shown.data(GuideRowsModel::NameRole).toString());
                QCOMPARE(m.previewChannel().url, shown.data(GuideRowsModel::UrlRole).toString());
                QCOMPARE(m.previewChannel().id, shown.data(GuideRowsModel::ChannelKeyRole).toString());
                if (category == favoritesCategoryId)
                    QVERIFY(favorites.contains(m.previewChannel().id));
            }
        }
        // Favorites lists exactly the channels whose own key is a favourite.
        int own = 0;
        // channelKey() is also given the place in the list, so the itemKey() test keeps channels
        // without a key of their own out of the count. In "some ids missing" this gives 2, Zed by
        // its id and Mid by its address, and not the bare channel at place 1.
        for (qsizetype i = 0; i < streams.size(); ++i)
            own += !catalog::itemKey(streams.at(i).toObject()).isEmpty() &&
                   favorites.contains(catalog::channelKey(streams.at(i).toObject(), i));
        QCOMPARE(m.channelCount(), own);
    }

    // The keyboard and remote on the live page, key by key over 15 channels "Ch 01".."Ch 15":
    // what plays, in which mode, where the focus is, and the sound.
    void remoteKeys_data() {
        QTest::addColumn<int>("startRow"); // -1: nothing plays; else that row plays in the strip
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<QString>("keys");    // space-separated: digits, names below, or a letter
        QTest::addColumn<QString>("playing"); // "" for none
        QTest::addColumn<int>("focused");
        QTest::addColumn<bool>("handledAll");

        // Numbers count rows from 1, so 12 plays row 11.
        QTest::newRow("typed number plays it") << -1 << false << "1 2 Enter"
                                               << "Ch 12" << 11 << true;
        // Number 40 is beyond the 15 channels. The keys still count as handled, while the channel
        // and focus stay where they were.
        QTest::newRow("number beyond the list") << 3 << false << "4 0 Enter"
                                                << "Ch 04" << 3 << true;
        // Typing 5 moves from Ch 03 to Ch 05 and makes Ch 03 the previous channel, so a lone 0
        // returns there. The next row has no previous channel, and 0 then changes nothing but is
        // still handled.
        QTest::newRow("0 alone: previous channel") << 2 << false << "5 Enter 0 Enter"
                                                   << "Ch 03" << 2 << true;
        QTest::newRow("0 without a previous one") << 2 << false << "0 Enter"
                                                  << "Ch 03" << 2 << true;
        // From Ch 05 the steps go to 06, 07 and back to 06: channel up raises the number.
        QTest::newRow("channel up and down") << 4 << false << "ChUp ChUp ChDown"
                                             << "Ch 06" << 5 << true;
        QTest::newRow("media keys wrap") << 0 << false << "Prev"
                                         << "Ch 15" << 14 << true;
        QTest::newRow("wrap forward") << 14 << true << "Next"
                                      << "Ch 01" << 0 << true;
        // With nothing playing the step starts from the focused row, which is 0 at first, so
        // channel up plays row 1 in the strip.
        QTest::newRow("nothing plays: the strip opens") << -1 << false << "ChUp"
                                                        << "Ch 02" << 1 << true;
        // In full screen Up and PgUp raise the channel number: 05, 06, 07, 08, then Down and
        // PgDown return to 07 and 06. In the strip the same keys are refused, as the row after
        // this one shows, so the guide can use them to move its focus.
        QTest::newRow("full screen arrows, TV-wise") << 4 << true << "Up Up PgUp Down PgDown"
                                                     << "Ch 06" << 5 << true;
        QTest::newRow("strip: arrows are the guide's") << 4 << false << "Up PgDown"
                                                       << "Ch 05" << 4 << false;
        // An Enter with no digits typed is returned as unhandled, which leaves it free for other
        // controls.
        QTest::newRow("Enter without a number is not taken") << 4 << true << "Enter"
                                                             << "Ch 05" << 4 << false;
    }
    void remoteKeys() {
        QFETCH(int, startRow);
        QFETCH(bool, fullScreen);
        QFETCH(QString, keys);
        QFETCH(QString, playing);
        QFETCH(int, focused);
        QFETCH(bool, handledAll);
        LiveScreenModel m;
        m.setData(numbered(15));
        m.setPlaylistId("n");
        m.setCategoryId("all");
        if (startRow >= 0) {
            m.chooseRow(startRow);
            // The second choice of the playing row switches the strip to full screen.
            if (fullScreen)
                m.chooseRow(startRow);
        }
        const QHash<QString, int> named{
            {"Enter", Qt::Key_Return},   {"ChUp", Qt::Key_ChannelUp},     {"ChDown", Qt::Key_ChannelDown},
            {"Next", Qt::Key_MediaNext}, {"Prev", Qt::Key_MediaPrevious}, {"Up", Qt::Key_Up},
            {"Down", Qt::Key_Down},      {"PgUp", Qt::Key_PageUp},        {"PgDown", Qt::Key_PageDown}};
        bool all = true;
        for (const QString& k : keys.split(' ')) {
            const bool digit = k.size() == 1 && k.at(0).isDigit();
            const int key = digit ? Qt::Key_0 + k.toInt() : named.value(k);
            // playerKey() stands before the && so that each key is sent even after an earlier one
            // was refused. With the operands swapped, the first refusal would stop the later keys
            // from reaching the model.
            all = m.playerKey(key, digit ? k : QString()) && all;
        }
        QCOMPARE(all, handledAll);
        QCOMPARE(m.previewChannel().name, playing);
        QCOMPARE(m.focusedIndex(), focused);
        // The mode should survive channel changes: a case that began in full screen ends there,
        // and one that began with nothing playing or in the strip ends in the strip.
        QCOMPARE(m.previewMode(), playing.isEmpty()             ? LiveScreenModel::NoPreview
                                  : fullScreen && startRow >= 0 ? LiveScreenModel::FullScreen
                                                                : LiveScreenModel::Bar);
        QVERIFY(m.typedNumber().isEmpty());
    }

    // A typed number is taken when typing pauses; a sixth digit starts a new number.
    void typedNumberTakenAfterAPause() {
        LiveScreenModel m;
        m.setData(numbered(15));
        m.setPlaylistId("n");
        m.setCategoryId("all");
        QSignalSpy typed(&m, &LiveScreenModel::typedNumberChanged);
        // Five digits fill the number, so the 9 does not make 000009 but starts again as 9.
        for (const char* digit : {"0", "0", "0", "0", "0", "9"})
            m.playerKey(Qt::Key_0 + QByteArray(digit).toInt(), QString::fromLatin1(digit));
        QCOMPARE(m.typedNumber(), u"9"_s);
        // No Enter is sent. The model must take the number by itself once the typing pause is
        // over, so this polls while the event loop runs.
        QTRY_COMPARE(m.previewChannel().name, u"Ch 09"_s);
        QVERIFY(m.typedNumber().isEmpty());
    }

    // Volume and mute: M and the mute key toggle; + and - step within 0-100, + unmutes.
    void volumeKeys() {
        LiveScreenModel m;
        QVERIFY(m.playerKey(Qt::Key_Minus, u"-"_s));
        QCOMPARE(m.volume(), 100 - LiveScreenModel::volumeStep);
        // One step up restores 100 and the second must be held there instead of going above it.
        QVERIFY(m.playerKey(Qt::Key_Plus, u"+"_s) && m.playerKey(Qt::Key_VolumeUp, {}));
        QCOMPARE(m.volume(), 100);
        QVERIFY(m.playerKey(Qt::Key_M, u"m"_s));
        QVERIFY(m.muted());
        QVERIFY(m.playerKey(Qt::Key_VolumeMute, {}));
        QVERIFY(!m.muted());
        m.setMuted(true);
        // 25 presses must bring 100 down to 0, so this needs a volumeStep of at least 4. Lowering
        // the volume keeps the sound muted, unlike raising it.
        for (int i = 0; i < 25; ++i)
            m.playerKey(Qt::Key_VolumeDown, {});
        QCOMPARE(m.volume(), 0);
        QVERIFY(m.muted());
        // The = key works like +, which shares that key on many keyboards and would otherwise need
        // Shift.
        m.playerKey(Qt::Key_Equal, u"="_s);
        QVERIFY(!m.muted());
        QCOMPARE(m.volume(), LiveScreenModel::volumeStep);
    }

    // The focus walks the rows within the list; while the strip plays, the preview follows the
    // focus once it rests, and never when nothing plays or full screen.
    void focusMovesAndThePreviewFollows() {
        LiveScreenModel m;
        m.setData(numbered(15));
        m.setPlaylistId("n");
        m.setCategoryId("all");
        // With no delay the preview follows as soon as the event loop runs. It still cannot change
        // between two direct calls, which the checks after chooseRow(2) depend on.
        m.setFollowDelay(0);
        m.moveFocus(-3);
        QCOMPARE(m.focusedIndex(), 0);
        m.moveFocus(100);
        QCOMPARE(m.focusedIndex(), 14);
        // The wait gives a pending follow timer the chance to fire, so the check can prove that
        // moving the focus does not start playback on its own.
        QTest::qWait(20);
        QCOMPARE(m.previewMode(), LiveScreenModel::NoPreview);

        m.chooseRow(2);
        m.moveFocus(1);
        m.moveFocus(1);
        QCOMPARE(m.panelTitle(), u"Ch 05"_s); // the panel at once
        // Both moves happened without the event loop running, so the old channel still plays while
        // the panel already shows row 4. Then the preview goes to Ch 05, the row where the focus
        // came to rest.
        QCOMPARE(m.previewChannel().name, u"Ch 03"_s);
        QTRY_COMPARE(m.previewChannel().name, u"Ch 05"_s);
        QCOMPARE(m.previewMode(), LiveScreenModel::Bar);

        m.setPreviewMode(LiveScreenModel::FullScreen);
        m.moveFocus(1);
        // The focus is on another row now, and the playing channel must stay even after the event
        // loop had time for the follow timer.
        QTest::qWait(20);
        QCOMPARE(m.previewChannel().name, u"Ch 05"_s);
    }

    // The preview belongs to its provider: choosing another provider's category stops it.
    void previewBelongsToItsProvider() {
        LiveScreenModel m;
        m.setData(sample());
        m.setPlaylistId("p1");
        m.setCategoryId("news");
        m.chooseRow(0);
        QVERIFY(m.previewShown());
        QCOMPARE(m.previewChannel().playlistId, u"p1"_s);
        // The provider is set first and the category second, so the model passes through a state
        // where p2 is paired with "news", a category it does not have. Once both are set, the old
        // preview must be gone and the focus back on row 0.
        m.setPlaylistId("p2");
        m.setCategoryId("all");
        QCOMPARE(m.previewMode(), LiveScreenModel::NoPreview);
        QVERIFY(m.previewChannel().isEmpty());
        QVERIFY(!m.previewShown() && !m.fullscreen());
        QCOMPARE(m.focusedIndex(), 0);
        m.chooseRow(0);
        QCOMPARE(m.previewChannel().name, u"Other"_s);
        QCOMPARE(m.previewChannel().playlistId, u"p2"_s);
    }

    // Programmes of interleaved channels, out of order, with a numeric channel id.
    void guideGroupsByChannelSortedByStart() {
        // Five programmes give three channels. The last one has the number 7 as its channel id and
        // no title, and must be found under the text "7".
        const auto index = GuideIndex::build({programme("a", 300, 400, "A3"), programme("a", 100, 200, "A1"),
                                              programme("b", 100, 200, "B1"), programme("a", 200, 300, "A2"),
                                              QJsonObject{{"channel_id", 7}, {"start", 5}, {"stop", 6}}});
        QCOMPARE(index->channelCount(), 3);
        const QList<GuideProgramme>* a = index->find("a");
        QVERIFY(a);
        QStringList titles;
        for (const GuideProgramme& p : *a)
            titles << p.title;
        QCOMPARE(titles, (QStringList{"A1", "A2", "A3"}));
        // This compares addresses, not contents: a second lookup has to return the same list
        // object.
        QCOMPARE(index->find("a"), a); // read once, then kept
        QCOMPARE(index->find("b")->size(), 1);
        QCOMPARE(index->find("7")->first().stop, 6);
        QVERIFY(!index->find("c"));
        // Time 250 lies between A2's start at 200 and its stop at 300.
        QCOMPARE(GuideIndex::current(a, 250)->title, u"A2"_s);
    }

    void favoritesCategoryComesAndGoesWithRepair() {
        LiveScreenModel m;
        QSignalSpy repair(&m, &LiveScreenModel::categoryRepair);
        LiveData d = sample();
        m.setData(d);
        m.setPlaylistId("p1");
        m.setCategoryId("news");
        QCOMPARE(m.categories("p1").first().id, u"news"_s);

        d.favorites["p1"] = {"4"};
        m.setData(d);
        QCOMPARE(m.categories("p1").first(), (LiveCategory{"__favorites__", "Favorites"}));
        m.setCategoryId("__favorites__");
        QCOMPARE(rowNames(m), QStringList{"Cartoons"});
        // The category check runs from the event loop, so the loop has to turn before an empty spy
        // proves that no repair was asked for.
        QCoreApplication::processEvents();
        QVERIFY(repair.isEmpty());

        // The last favourite goes while Favorites is selected: the first category takes over.
        d.favorites["p1"] = {};
        m.setData(d);
        QTRY_COMPARE(repair.size(), 1);
        QCOMPARE(repair.first(), (QVariantList{"p1", "news"}));
        // The model reports the replacement through the signal but does not select it. The
        // category is still Favorites, now without channels, until the receiver sets the new one.
        QCOMPARE(m.channelCount(), 0);

        // A category that the preferences hid is replaced too; an unselected one is left alone.
        repair.clear();
        m.setCategoryId("hidden");
        QTRY_COMPARE(repair.size(), 1);
        // An empty category means that nothing is selected, so it must not lead to a repair; the
        // count stays at the one made for "hidden".
        m.setCategoryId("");
        QCoreApplication::processEvents();
        QCOMPARE(repair.size(), 1);
        // A provider and category that change one after the other are judged together.
        m.setPlaylistId("p2");
        m.setCategoryId("all");
        QCoreApplication::processEvents();
        QCOMPARE(repair.size(), 1);
    }

    void panelFallsBackStepByStep() {
        LiveScreenModel m;
        LiveData d = sample();
        const qint64 now = local(20, 10).toSecsSinceEpoch();
        d.epg.insert("p1",
                     QJsonArray{programme("z.tv", now - 600, now + 1200, "Late News", "Tonight's headlines"),
                                programme("stream_1", now - 600, now + 1200, "Doctors")});
        // The clock is set before the data so that the current programme is judged at 20:10 and
        // not at the real time of the run.
        m.setClock(local(20, 10));
        m.setData(d);
        QCOMPARE(m.panelTitle(), u"Select a category"_s);
        QCOMPARE(m.categoryText(), u"No category selected"_s);
        m.setPlaylistId("p1");
        m.setCategoryId("news");
        m.setFocusedIndex(2);
        // The guide is indexed in the background, so the panel can name a programme only after
        // guideReady() turns true.
        QTRY_VERIFY(m.guideReady());
        QCOMPARE(m.panelTitle(), u"Late News"_s);
        QCOMPARE(m.focusedNumber(), u"Channel 3"_s);
        QCOMPARE(m.panelDetail(), guide::timeRange(now - 600, now + 1200));
        QCOMPARE(m.panelDescription(), u"Tonight's headlines"_s);
        QCOMPARE(m.providerName(), u"Alpha TV"_s);
        QCOMPARE(m.categoryText(), u"News"_s);

        m.setFocusedIndex(0); // a programme without description
        QCOMPARE(m.panelDescription(), u"No program description available."_s);
        // Beta's guide id is an empty text, which matches no programme and does not fall back to
        // the row id. The panel then shows the channel name and the size of the category.
        m.setFocusedIndex(1); // no programmes at all
        QCOMPARE(m.panelTitle(), u"Beta"_s);
        QCOMPARE(m.panelDetail(), u"3 channels in category"_s);
        QCOMPARE(m.panelDescription(), u"No current EPG program for this channel."_s);
        QVERIFY(m.rows()->index(1, 0).data(GuideRowsModel::NoGuideRole).toBool());
        // An index past the last row is accepted but focuses no channel, so the panel falls back
        // one step further, to the category name.
        m.setFocusedIndex(7); // beyond the list
        QVERIFY(!m.hasFocused());
        QCOMPARE(m.panelTitle(), u"News"_s);

        // Blocks and their looks; the overlay's programme is looked up under the row's guide id.
        const QVariantList blocks = m.rows()->index(2, 0).data(GuideRowsModel::BlocksRole).toList();
        QCOMPARE(blocks.size(), 1);
        QCOMPARE(blocks.first().value<GuideBlock>().state, GuideBlockStates::Current);
        m.chooseRow(2);
        QCOMPARE(m.previewChannel().id, u"3"_s);
        QCOMPARE(m.previewProgram().value("title").toString(), u"Late News"_s);
        // The programme stopped at 20:30, so moving the clock alone has to turn its block to Past
        // and clear the overlay's programme, without new data.
        m.setClock(local(20, 40)); // it has ended
        QCOMPARE(
            m.rows()->index(2, 0).data(GuideRowsModel::BlocksRole).toList().first().value<GuideBlock>().state,
            GuideBlockStates::Past);
        QVERIFY(m.previewProgram().isEmpty());
    }

    // A recording from the channel menu: the programme on now, or the later one under the cursor;
    // a channel without a guide gives the channel alone.
    void recordTargetNamesTheProgramme() {
        LiveScreenModel m;
        LiveData d = sample();
        const qint64 now = local(20, 10).toSecsSinceEpoch();
        d.epg.insert("p1", QJsonArray{programme("z.tv", now - 600, now + 1200, "Late News"),
                                      programme("z.tv", now + 1200, now + 4800, "Film")});
        m.setClock(local(20, 10));
        m.setData(d);
        m.setPlaylistId("p1");
        m.setCategoryId("news");
        QTRY_VERIFY(m.guideReady());
        // A cursor position of -1 means that no place in the row was pointed at, so the programme
        // running at the clock's time is chosen.
        const QVariantMap onNow = m.recordTarget(2, -1);
        QCOMPARE(onNow.value("title").toString(), u"Late News"_s);
        QCOMPARE(onNow.value("channelId").toString(), u"3"_s);
        QCOMPARE(onNow.value("playlistId").toString(), u"p1"_s);
        QCOMPARE(onNow.value("providerName").toString(), u"Alpha TV"_s);
        QCOMPARE(onNow.value("provider").toMap().value("id").toString(), u"p1"_s);
        QCOMPARE(qint64(onNow.value("stop").toDouble()), now + 1200);
        // This is 20:40 as a place in the row. With the window starting at 20:00 it is 2400 s *
        // 260 / 3600 = 173 px, ten minutes into the film.
        const double filmX = double(now + 1800 - m.windowOrigin()) * 260 / 3600;
        QCOMPARE(m.recordTarget(2, filmX).value("title").toString(), u"Film"_s);
        const QVariantMap noGuide = m.recordTarget(1, -1);
        QCOMPARE(noGuide.value("channelId").toString(), u"2"_s);
        // The missing "start" key is how a caller can tell a channel without a programme. A row
        // outside the list gives an empty map instead.
        QVERIFY(!noGuide.contains("start"));
        QVERIFY(m.recordTarget(9, -1).isEmpty());
    }

    void openRequestFindsTheChannelsCategory() {
        LiveScreenModel m;
        LiveData d = sample();
        // The category "gone" is not in the provider's list, so this channel can be reached
        // through Favorites alone.
        d.byPlaylist["p1"].streams.append(stream(5, "Hidden", "gone"));
        d.favorites["p1"] = {"5"};
        m.setData(d);
        const QVariantMap found =
            m.resolveOpen({{"kind", "programme"}, {"playlistId", "p1"}, {"streamId", "4"}});
        QCOMPARE(found.value("categoryId").toString(), u"kids"_s);
        QCOMPARE(found.value("channelKey").toString(), u"4"_s);
        // A favourite in a hidden category opens under Favorites.
        QCOMPARE(
            m.resolveOpen({{"kind", "channel"}, {"playlistId", "p1"}, {"streamId", "5"}}).value("categoryId"),
            u"__favorites__"_s);
        QVERIFY(m.resolveOpen({{"kind", "channel"}, {"playlistId", "p1"}, {"streamId", "404"}}).isEmpty());
        // A programme that names only its guide channel.
        const QVariantMap byGuide =
            m.resolveOpen({{"kind", "programme"}, {"playlistId", "p1"}, {"epgChannelId", "z.tv"}});
        QCOMPARE(byGuide.value("channelKey").toString(), u"3"_s);
        // Stream 4 exists, but a request of another kind must not be answered with a channel.
        QVERIFY(m.resolveOpen({{"kind", "movie"}, {"playlistId", "p1"}, {"streamId", "4"}}).isEmpty());
    }

    void historyOrderLimitAndClear() {
        const QString key = QLatin1String(Settings::channelHistoryKey);
        SettingsStore raw(AppPaths::settingsFile(m_dir->path()));
        // The broken value has to be stored before ChannelHistory first reads the setting. Reading
        // it as empty lets the later records build a fresh object over it.
        raw.set(key, u"[1,2]"_s); // not an object: read as empty
        ChannelHistory history(m_settings.get());
        QVERIFY(history.read("p1").isEmpty());
        const auto channel = [](int n) {
            return QVariantMap{
                {"id", QString::number(n)}, {"name", u"Ch %1"_s.arg(n)}, {"number", QString::number(n)}};
        };
        for (int n = 1; n <= 3; ++n)
            history.record("p1", channel(n));
        // Another provider's entry, used at the end to show that clear() removes one provider's
        // list and keeps the rest.
        history.record("p2", channel(7));
        // Again on a channel already there: it moves to the top, once.
        const QVariantList again = history.record("p1", channel(2));
        QStringList ids;
        for (const QVariant& e : again)
            ids << e.toMap().value("channelId").toString();
        QCOMPARE(ids, (QStringList{"2", "3", "1"}));
        QCOMPARE(again.first().toMap().value("number").toString(), u"2"_s);
        QVERIFY(again.first().toMap().value("lastPlayedAt").toString().endsWith(u'Z'));

        // Three entries stand as 2, 3, 1, and eight more make eleven. The limit is ten, so the
        // last one, channel 1, drops out, while channel 2 survives because it was played again.
        for (int n = 4; n <= 11; ++n)
            history.record("p1", channel(n));
        const QVariantList full = history.read("p1");
        QCOMPARE(full.size(), 10);
        QCOMPARE(full.first().toMap().value("channelId").toString(), u"11"_s);
        QVERIFY(std::none_of(full.begin(), full.end(), [](const QVariant& e) {
            return e.toMap().value("channelId").toString() == u"1"_s; // the oldest went
        }));

        history.clear("p1");
        QVERIFY(history.read("p1").isEmpty());
        QCOMPARE(history.read("p2").size(), 1);
        // This reads the stored text itself, which shows that the change reached the settings file
        // and not just the history object.
        QVERIFY(QJsonDocument::fromJson(raw.get(key)->toUtf8()).object().contains("p2"));
    }

    void fullScreenRecordsHistory() {
        // Earlier cases share these settings and can leave entries behind, so the history is
        // emptied before its size is counted.
        m_settings->setChannelHistory({});
        LiveScreenModel m;
        m.setSettings(m_settings.get());
        m.setData(sample());
        m.setPlaylistId("p1");
        m.setCategoryId("news");
        m.chooseRow(2);
        QCOMPARE(m.previewMode(), LiveScreenModel::Bar);
        // Playing in the strip leaves no trace in the history; the switch to full screen below is
        // what records the channel.
        QVERIFY(m.history().isEmpty());
        m.setPreviewMode(LiveScreenModel::FullScreen);
        QCOMPARE(m.history().size(), 1);
        // The recorded number is zeta's row in News, 3. historyChannel() counts differently: over
        // the whole provider zeta would be number 4, after Cartoons at 3.
        QCOMPARE(m.history().first().toMap().value("number").toString(), u"3"_s);
        QVERIFY(m.playHistoryChannel("1")); // a history entry started
        QCOMPARE(m.history().first().toMap().value("channelId").toString(), u"1"_s);
        QCOMPARE(m.history().size(), 2);
        // The number of a history channel is its place among all of the provider's channels.
        QCOMPARE(m.historyChannel("4").number, u"3"_s);
        QVERIFY(m.historyChannel("404").isEmpty());
        m.clearHistory();
        QVERIFY(m.history().isEmpty());
        m.setPlaylistId("p2");
        QVERIFY(m.history().size() <= 1);
    }

    // Days back and ahead come from the days store. A past programme carries the catch-up mark
    // only on a channel with an archive and within its depth, and plays again through the
    // timeshift address built for its start and length: the panel's second form when the first
    // is missing.
    void daysAndCatchup() {
        QTemporaryDir media;
        const QString made = test::makePlayerMedia(media.path());
        // makePlayerMedia() returns an error text, so empty means success, and a failure prints
        // the reason.
        QVERIFY2(made.isEmpty(), qPrintable(made));
        test::FixtureServer server(media.path());
        QVERIFY(server.isRunning());

        const QDateTime now(QDate(2026, 1, 5), QTime(12, 0));
        // Gives a full hour on a day counted from the clock's date, so at(-1, 20) is 20:00 on
        // January 4.
        const auto at = [&](int days, int hour) {
            return QDateTime(now.date().addDays(days), QTime(hour, 0)).toSecsSinceEpoch();
        };
        {
            // The inner block ends the writer's life before the model reads the stored days;
            // commit() has to come first.
            catalog::GuideDaysWriter writer("p1");
            writer.write({{"z.tv", at(-1, 20), at(-1, 21), "Late news", {}, {}},
                          {"z.tv", at(-2, 10), at(-2, 11), "Too old", {}, {}},
                          {"z.tv", at(-2, 14), at(-2, 15), "Just kept", {}, {}},
                          {"z.tv", at(1, 20), at(1, 21) + 1800, "Tomorrow film", {}, {}},
                          {"stream_1", at(-1, 20), at(-1, 21), "No archive", {}, {}}});
            writer.commit();
        }
        LiveData d = sample();
        // The space and the ampersand would break an address if copied as they are. The expected
        // path below has them as u%20s and p%26w.
        d.playlists[0].record = {{"id", "p1"},
                                 {"type", "xstream"},
                                 {"url", server.url("")},
                                 {"username", "u s"},
                                 {"password", "p&w"}};
        QJsonObject archived = d.byPlaylist["p1"].streams.at(0).toObject(); // "zeta", z.tv
        archived.insert("tv_archive", 1);
        // The depth arrives as text here and as a number in m3uCatchupPlays(), and both forms have
        // to give two days.
        archived.insert("tv_archive_duration", "2");
        d.byPlaylist["p1"].streams[0] = archived;

        LiveScreenModel m;
        m.setClock(now);
        m.setData(d);
        m.setPlaylistId("p1");
        m.setCategoryId("news");
        QCOMPARE(rowNames(m), QStringList({u"\u00c4rzte"_s, "Beta", "zeta"}));
        const int zeta = 2, aerzte = 0;

        // Asking for five days back is held at -2, the depth of zeta's archive.
        m.setDayOffset(-5); // no further back than the deepest archive
        QCOMPARE(m.dayOffset(), -2);
        m.today();
        QVERIFY(!m.canGoForward() || m.dayOffset() < LiveScreenModel::maxDaysAhead);

        m.nextDay();
        QCOMPARE(m.dayLabel(), u"Tomorrow"_s);
        QTRY_VERIFY(m.guideReady());
        const GuideBlock film = blocksByTitle(m, zeta).value("Tomorrow film");
        // The page for another day starts at midnight, not at a half hour near the clock, so 20:00
        // lies 20 hours, or 5200 px, from the left edge.
        QCOMPARE(film.x, 20.0 * 260);
        QCOMPARE(film.width, 1.5 * 260);
        QCOMPARE(film.catchup, false);
        // The stored programme for this channel is yesterday's, so tomorrow's page has no guide
        // for it.
        QVERIFY(m.rows()->index(aerzte, 0).data(GuideRowsModel::NoGuideRole).toBool());

        m.setDayOffset(-1);
        QTRY_VERIFY(m.guideReady());
        QCOMPARE(blocksByTitle(m, zeta).value("Late news").catchup, true);
        // This programme has the same hours as "Late news", so the missing archive on its channel
        // is what withholds the mark.
        QCOMPARE(blocksByTitle(m, aerzte).value("No archive").catchup, false);
        m.previousDay();
        QTRY_VERIFY(m.guideReady());
        QCOMPARE(blocksByTitle(m, zeta).value("Just kept").catchup, true);
        QCOMPARE(blocksByTitle(m, zeta).value("Too old").catchup, false);
        // The catch-up item must follow the same limit as the mark: no address is built for a
        // programme outside the archive.
        QVERIFY(kelora::waitFor(m.catchupItem(zeta, at(-2, 10))).isEmpty());

        m.setDayOffset(-1);
        QTRY_VERIFY(m.guideReady());
        const QVariantMap item = kelora::waitFor(m.catchupItem(zeta, at(-1, 20)));
        // The panel's address carries the start in UTC, so the expected text is formed in UTC
        // while the programme was defined in local time. The 60 in the path is the length in
        // minutes.
        const QString when = QDateTime::fromSecsSinceEpoch(at(-1, 20), Qt::UTC).toString("yyyy-MM-dd:HH-mm");
        const QString primary = "/timeshift/u%20s/p%26w/60/" + when + "/3.ts";
        QCOMPARE(item.value("url").toString(), server.url(primary));
        // A route is registered for the second address form alone. The player has to try the first
        // one, fail, and move on to fallbackUrl, and the list of requests below confirms both
        // steps in that order.
        server.route({{"path", "/streaming/timeshift.php"},
                      {"query", QJsonObject{{"username", "u s"},
                                            {"password", "p&w"},
                                            {"stream", "3"},
                                            {"start", when},
                                            {"duration", "60"}}},
                      {"file", "h264_aac.mp4"},
                      {"ranges", true}});

        VodPlayerModel player(MediaEngine::Options{false, false, 10}, nullptr);
        player.setItemType("catchup");
        player.setUrl(item.value("url").toString());
        player.setFallbackUrl(item.value("fallbackUrl").toString());
        player.setOpen(true);
        QTRY_VERIFY_WITH_TIMEOUT(player.started(), 30000);
        QStringList paths;
        // The query is cut off at the question mark, because the comparisons concern paths.
        for (const QJsonValue& r : server.requests())
            paths << r.toObject().value("path").toString().section('?', 0, 0);
        QCOMPARE(paths.first(), primary);
        QVERIFY(paths.contains("/streaming/timeshift.php"));
        player.setOpen(false);
    }

    // An M3U channel with an archive plays a past programme from the address its playlist's
    // catch-up type and template give.
    void m3uCatchupPlays_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("query"); // the archive answers with utc and lutc in the query
        // The template's ${start} becomes the start in epoch seconds and ${duration} the length in
        // seconds, so an hour gives 3600, unlike the 60 minutes in the timeshift address.
        QTest::newRow("default") << "default"
                                 << "/archive/zeta-${start}-${duration}.mp4"
                                 << "" << false;
        // The template is a bare query that is added to the channel's live address. The "shift"
        // row expects the same result with no template, so there the model must form utc and lutc
        // by itself.
        QTest::newRow("append") << "append"
                                << "?utc={utc}&lutc={lutc}"
                                << "/live/zeta.ts" << true;
        QTest::newRow("shift") << "shift"
                               << ""
                               << "/live/zeta.ts" << true;
    }
    void m3uCatchupPlays() {
        QFETCH(QString, type);
        QFETCH(QString, source);
        QFETCH(QString, path);
        QFETCH(bool, query);
        QTemporaryDir media;
        const QString made = test::makePlayerMedia(media.path());
        QVERIFY2(made.isEmpty(), qPrintable(made));
        test::FixtureServer server(media.path());
        QVERIFY(server.isRunning());

        const QDateTime now(QDate(2026, 1, 5), QTime(12, 0));
        const qint64 start = QDateTime(now.date().addDays(-1), QTime(20, 0)).toSecsSinceEpoch();
        {
            catalog::GuideDaysWriter writer("p1");
            writer.write({{"z.tv", start, start + 3600, "Late news", {}, {}}});
            writer.commit();
        }
        LiveData d = sample();
        d.playlists[0].record = {{"id", "p1"}, {"type", "m3u"}, {"url", server.url("/list.m3u")}};
        QJsonObject archived = d.byPlaylist["p1"].streams.at(0).toObject(); // "zeta", z.tv
        archived.insert("url", server.url("/live/zeta.ts"));
        archived.insert("catchup", type);
        // The server's port is known only at run time, so a template that starts with a slash is
        // completed here. The others are passed on unchanged.
        archived.insert("catchup_source", source.startsWith(u'/') ? server.url(source) : source);
        archived.insert("tv_archive", 1);
        archived.insert("tv_archive_duration", 2);
        d.byPlaylist["p1"].streams[0] = archived;

        LiveScreenModel m;
        m.setClock(now);
        m.setData(d);
        m.setPlaylistId("p1");
        m.setCategoryId("news");
        const int zeta = 2;
        m.setDayOffset(-1);
        QTRY_VERIFY(m.guideReady());
        QCOMPARE(blocksByTitle(m, zeta).value("Late news").catchup, true);
        const QVariantMap item = kelora::waitFor(m.catchupItem(zeta, start));
        const QString expected =
            path.isEmpty()
                ? server.url(u"/archive/zeta-%1-3600.mp4"_s.arg(start))
                : server.url(u"%1?utc=%2&lutc=%3"_s.arg(path).arg(start).arg(now.toSecsSinceEpoch()));
        QCOMPARE(item.value("url").toString(), expected);
        // The path is taken without its query; where the query matters, it is added to the route
        // as separate fields below.
        QJsonObject route{{"path", QUrl(expected).path()}, {"file", "h264_aac.mp4"}, {"ranges", true}};
        if (query)
            route.insert("query", QJsonObject{{"utc", QString::number(start)},
                                              {"lutc", QString::number(now.toSecsSinceEpoch())}});
        server.route(route);

        VodPlayerModel player(MediaEngine::Options{false, false, 10}, nullptr);
        player.setItemType("catchup");
        player.setUrl(item.value("url").toString());
        player.setOpen(true);
        QTRY_VERIFY_WITH_TIMEOUT(player.started(), 30000);
        player.setOpen(false);
    }

    // In a past day the keyboard walks a row's programmes with Left and Right, from the first in
    // view, and Enter plays the chosen one again; with no programme chosen Enter chooses the
    // channel as ever.
    void keyboardPicksAPastProgramme() {
        const QDateTime now(QDate(2026, 1, 5), QTime(12, 0));
        const auto at = [&](int hour) {
            return QDateTime(now.date().addDays(-1), QTime(hour, 0)).toSecsSinceEpoch();
        };
        {
            // Days are stored per provider, so "k1" does not meet the days that other cases wrote
            // for p1 in the shared data folder.
            catalog::GuideDaysWriter writer("k1");
            writer.write({{"k.tv", at(10), at(11), "Morning", {}, {}},
                          {"k.tv", at(12), at(13), "Noon", {}, {}},
                          {"k.tv", at(20), at(21), "Evening", {}, {}}});
            writer.commit();
        }
        LiveData d;
        d.playlists = {{"k1", "Archive", {{"id", "k1"}, {"type", "xstream"}}}};
        ProviderLiveData data;
        data.categories = {QJsonObject{{"category_id", "all"}, {"category_name", "All"}}};
        QJsonObject channel = stream(7, "Kept", "all", "k.tv");
        channel.insert("tv_archive", 1);
        channel.insert("tv_archive_duration", 2);
        data.streams = {channel};
        d.byPlaylist.insert("k1", data);

        QQuickView view;
        view.engine()->addImportPath(u"qrc:/"_s);
        QQmlComponent component(view.engine());
        // The model is created by the QML itself, so the test fetches it from the grid's property
        // later instead of handing one in.
        component.setData("import QtQuick\nimport Kelora.Live\nGuideGrid { model: LiveScreenModel {} }",
                          QUrl(u"qrc:/test/Grid.qml"_s));
        // create() passes ownership to the caller. The pointer is declared after the view, so the
        // grid is deleted before the engine it belongs to.
        std::unique_ptr<QObject> made(component.create());
        auto* grid = qobject_cast<QQuickItem*>(made.get());
        QVERIFY2(grid, qPrintable(component.errorString()));
        // An item made by a component has no visual parent yet, and without one it would not be
        // drawn or receive keys.
        grid->setParentItem(view.contentItem());
        grid->setSize({1200, 400});
        view.resize(1200, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* model = grid->property("model").value<LiveScreenModel*>();
        model->setClock(now);
        model->setData(d);
        model->setPlaylistId("k1");
        model->setCategoryId("all");
        model->previousDay();
        QTRY_VERIFY(model->guideReady());
        QQuickItem* row = nullptr;
        auto* list = grid->findChild<QQuickItem*>("guideRows");
        // The list makes its delegates some time after the data changes, so the call is repeated
        // until row 0 exists. A null row can then not reach forceActiveFocus().
        QTRY_VERIFY(
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, 0)) &&
            row);
        row->forceActiveFocus();

        // Signals declared in QML have no C++ member pointer, so the spies need the text form with
        // SIGNAL().
        QSignalSpy catchup(grid, SIGNAL(catchup(int, QVariant)));
        QSignalSpy chosen(grid, SIGNAL(choose(int)));
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(chosen.size(), 1);
        // The first Right picks Noon although Morning comes earlier in the row, because Morning
        // lies left of what is in view. The second argument of catchup is the programme's start.
        QTest::keyClick(&view, Qt::Key_Right); // the first programme in view: the day opens at noon
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(catchup.size(), 1);
        QCOMPARE(catchup.last().at(1).toLongLong(), at(12));
        QTest::keyClick(&view, Qt::Key_Left);
        QTest::keyClick(&view, Qt::Key_Left); // stays on the first
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(catchup.last().at(1).toLongLong(), at(10));
        // Walking the programmes must not move the keyboard focus off the row, and the channel was
        // chosen just once, before a programme was picked.
        QVERIFY(row->hasActiveFocus());
        QCOMPARE(chosen.size(), 1);
    }

    // 50,000 channels in one category with a 7-day guide: the grid makes only the rows in view
    // and five above and below, also after scrolling.
    void bigCategoryMakesOnlyVisibleRows() {
        LiveData d;
        d.playlists = {{"big", "Big", {}}};
        ProviderLiveData data;
        data.categories = {QJsonObject{{"category_id", "all"}, {"category_name", "All"}}};
        QJsonArray streams, epg;
        // Integer division cuts the time to a whole day, giving midnight UTC, so the week starts
        // at or before the current time and covers it.
        const qint64 day = QDateTime::currentSecsSinceEpoch() / 86400 * 86400;
        for (int i = 0; i < 50000; ++i) {
            streams.append(stream(i, u"Channel %1"_s.arg(i, 5, 10, QLatin1Char('0')), "all"));
            // 84 two-hour shows for each of 2000 channels make 168,000 programmes. They are filed
            // under the row id because these channels have no guide id.
            if (i < 2000) // the whole week for the first rows is enough to draw blocks
                for (int h = 0; h < 7 * 24; h += 2)
                    epg.append(programme(u"stream_%1"_s.arg(i), day + h * 3600, day + (h + 2) * 3600,
                                         u"Show %1"_s.arg(h)));
        }
        data.streams = streams;
        d.byPlaylist.insert("big", data);
        d.epg.insert("big", epg);

        QQuickView view;
        view.engine()->addImportPath(u"qrc:/"_s);
        QQmlComponent component(view.engine());
        component.setData("import QtQuick\nimport Kelora.Live\nGuideGrid { model: LiveScreenModel {} }",
                          QUrl(u"qrc:/test/Grid.qml"_s));
        std::unique_ptr<QObject> made(component.create());
        auto* grid = qobject_cast<QQuickItem*>(made.get());
        QVERIFY2(grid, qPrintable(component.errorString()));
        grid->setParentItem(view.contentItem());
        grid->setSize({1200, 640});
        view.resize(1200, 640);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        auto* model = grid->property("model").value<LiveScreenModel*>();
        model->setData(d);
        model->setPlaylistId("big");
        model->setCategoryId("all");
        QCOMPARE(model->channelCount(), 50000);
        auto* list = grid->findChild<QQuickItem*>("guideRows");
        QVERIFY(list);
        const auto rows = [&] {
            int n = 0;
            // Hidden items are left out of the count, since a list can keep spare delegates around
            // for reuse.
            for (QQuickItem* child : list->property("contentItem").value<QQuickItem*>()->childItems())
                n += child->objectName().startsWith(u"channelRow:"_s) && child->isVisible();
            return n;
        };
        // Rounding up covers a row cut off at one edge and the extra one a cut at the other. A
        // list 600 px high gives 19 + 1 = 20, and five rows above and five below raise the limit
        // to 30.
        const int visible = static_cast<int>(std::ceil(list->height() / 32)) + 1;
        QTRY_VERIFY(model->guideReady());
        QTRY_VERIFY(rows() > 0);
        QVERIFY2(rows() <= visible + 10, qPrintable(QString::number(rows())));
        // The positions lie near row 156, at row 25,000 and close to the end of the 1,600,000 px
        // list, so jumps over thousands of rows are covered as well.
        for (double y : {5000.0, 800000.0, 1599000.0}) {
            list->setProperty("contentY", y);
            // The layout is done at once, so the count does not depend on when the next frame is
            // drawn.
            QMetaObject::invokeMethod(list, "forceLayout");
            QTRY_VERIFY(rows() > 0);
            QVERIFY2(rows() <= visible + 10, qPrintable(QString::number(rows())));
        }
        // The height must be exact although few rows exist. An estimate taken from the visible
        // delegates could be off and would misplace far rows.
        QCOMPARE(list->property("contentHeight").toDouble(), 50000.0 * 32);
    }
};

// The grid cases open real windows, so this needs an application object with GUI support, unlike a
// guiless test main.
QTEST_MAIN(TestLiveScreen)
#include "tst_live_screen.moc"
