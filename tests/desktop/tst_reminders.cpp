#include "bus_fakes.h"
#include "desktop/notifications.h"
#include "desktop/reminders.h"
#include "platform/app_paths.h"
#include "platform/settings.h"
#include "platform/settings_store.h"
#include "test_env.h"
#include "ui/live/live_screen_model.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <memory>

using namespace Qt::StringLiterals;
using namespace kelora;

namespace {
const QDateTime t0 = QDateTime(QDate(2026, 3, 2), QTime(20, 0), Qt::UTC);
constexpr qint64 minute = 60;

QVariantMap programme(const QString& title, qint64 start, const QString& channel = u"News & <b>Co</b>"_s) {
    return {{"playlistId", "p1"},
            {"streamId", "7"},
            {"epgChannelId", "news.uk"},
            {"channelName", channel},
            {"title", title},
            {"start", double(start)},
            {"stop", double(start + 30 * minute)}};
}
} // namespace

// Programme reminders with a clock the test sets, a fake notification service on the private
// session bus, and the live screen that "Watch now" opens.
class TestReminders : public QObject {
    Q_OBJECT
    test::TempDataDir m_data;
    QDateTime m_now = t0;
    std::unique_ptr<test::Hosted<test::FakeNotifications>> m_fake;

    ReminderService::Clock clock() {
        return [this] { return m_now; };
    }
    // A call to the fake and back on the app's connection: what was sent before has arrived,
    // and what the fake sent before its answer has been delivered.
    static void roundTrip() {
        QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(
            QDBusMessage::createMethodCall("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                           "org.freedesktop.Notifications", "GetCapabilities"));
        QVERIFY(QTest::qWaitFor([&] { return call.isFinished(); }, 10000));
        QCoreApplication::processEvents();
    }

private slots:
    void init() {
        m_now = t0;
        m_fake = std::make_unique<test::Hosted<test::FakeNotifications>>(
            "fake-notifications", "org.freedesktop.Notifications", "/org/freedesktop/Notifications");
        QVERIFY(m_fake->ok());
        SettingsStore(AppPaths::settingsFile(m_data.path())).remove(Settings::remindersKey);
        SettingsStore(AppPaths::settingsFile(m_data.path())).remove(Settings::reminderLeadMinutesKey);
    }
    void cleanup() { m_fake.reset(); }

    // Exactly one notification, at the lead time and not before, with the two actions; the
    // provider's text reaches a markup-reading server as text. Shown once, it is gone.
    void oneNotificationAtTheLeadTime() {
        Settings settings(m_data.path());
        DesktopNotifications notifications(QDBusConnection::sessionBus());
        ReminderService reminders(&settings, &notifications, clock());
        const qint64 start = t0.toSecsSinceEpoch() + 10 * minute;
        QVERIFY(reminders.add(programme("Evening News", start)));
        QVERIFY(!reminders.add(programme("Evening News", start))); // once per programme
        QVERIFY(!reminders.add(programme("Over", t0.toSecsSinceEpoch() - minute)));
        QCOMPARE(reminders.count(), 1);
        QVERIFY(reminders.has("p1", "7", start));

        m_now = t0.addSecs(8 * minute - 1); // the default lead is two minutes
        reminders.check();
        m_now = t0.addSecs(8 * minute);
        reminders.check();
        reminders.check();
        QTRY_COMPARE(m_fake->get()->shown().size(), 1);
        const auto shown = m_fake->get()->shown().first();
        QCOMPARE(shown.summary, u"Evening News"_s);
        QVERIFY2(shown.body.startsWith("Starts at "), qPrintable(shown.body));
        QVERIFY2(shown.body.endsWith(" on News &amp; &lt;b&gt;Co&lt;/b&gt;"), qPrintable(shown.body));
        QCOMPARE(shown.actions, (QStringList{"watch", "Watch now", "dismiss", "Dismiss"}));
        QCOMPARE(shown.hints.value("desktop-entry").toString(), u"com.tovin.kelora"_s);
        QCOMPARE(reminders.count(), 0);
        QVERIFY(settings.reminders().isEmpty());
        QVERIFY(!reminders.toastVisible()); // the window has no focus
        m_now = t0.addSecs(9 * minute);
        reminders.check();
        roundTrip();
        QCOMPARE(m_fake->get()->shown().size(), 1);
    }

    // "Watch now" on the notification, or on the toast while the window has focus, opens the
    // reminded channel full screen; "Dismiss" opens nothing.
    void watchNowOpensTheChannel() {
        Settings settings(m_data.path());
        DesktopNotifications notifications(QDBusConnection::sessionBus());
        ReminderService reminders(&settings, &notifications, clock());
        bool focused = false;
        reminders.setWindowFocused([&focused] { return focused; });

        LiveData data;
        data.playlists = {{"p1", "Panel", {{"id", "p1"}}}};
        data.byPlaylist["p1"].categories = {QJsonObject{{"category_id", "all"}, {"category_name", "All"}}};
        data.byPlaylist["p1"].streams = {
            QJsonObject{{"stream_id", 3}, {"name", "Cartoons"}, {"category_id", "all"}},
            QJsonObject{
                {"stream_id", 7}, {"name", "News"}, {"category_id", "all"}, {"url", "http://x.test/7"}}};
        LiveScreenModel live;
        live.setData(data);
        live.setPlaylistId("p1");
        live.setCategoryId("all");
        connect(&reminders, &ReminderService::watchRequested, &live, &LiveScreenModel::openChannel);

        const qint64 start = t0.toSecsSinceEpoch() + 5 * minute;
        QVERIFY(reminders.add(programme("Late Show", start)));
        QVERIFY(reminders.add(programme("Later Show", start + 30 * minute)));
        m_now = t0.addSecs(3 * minute);
        reminders.check();
        QTRY_COMPARE(m_fake->get()->shown().size(), 1);
        m_fake->get()->invoke(1, "dismiss");
        m_fake->get()->invoke(1, "watch"); // a second click on a closed notification: ignored
        roundTrip();
        QCOMPARE(live.previewMode(), LiveScreenModel::NoPreview);

        m_now = t0.addSecs(33 * minute);
        focused = true;
        reminders.check();
        QTRY_COMPARE(m_fake->get()->shown().size(), 2);
        QVERIFY(reminders.toastVisible());
        QCOMPARE(reminders.toastTitle(), u"Later Show"_s);
        m_fake->get()->invoke(2, "watch");
        QTRY_COMPARE(live.previewMode(), LiveScreenModel::FullScreen);
        QCOMPARE(live.previewChannel().name, u"News"_s);
        QVERIFY(!reminders.toastVisible()); // answered on the desktop: the toast goes too

        // The toast's own button.
        live.stopPreview();
        QVERIFY(reminders.add(programme("Night Film", t0.toSecsSinceEpoch() + 60 * minute)));
        m_now = t0.addSecs(59 * minute);
        reminders.check();
        QVERIFY(reminders.toastVisible());
        reminders.watchToast();
        QCOMPARE(live.previewMode(), LiveScreenModel::FullScreen);
    }

    // Pending reminders and the lead time survive a restart; one whose programme ended while
    // the program was closed goes without a notification, one already due shows at once.
    void restartKeepsPendingReminders() {
        {
            Settings settings(m_data.path());
            ReminderService reminders(&settings, nullptr, clock());
            reminders.setLeadMinutes(10);
            QVERIFY(reminders.add(programme("Missed", t0.toSecsSinceEpoch() + 20 * minute)));
            QVERIFY(reminders.add(programme("Pending", t0.toSecsSinceEpoch() + 120 * minute)));
            QVERIFY(reminders.add(programme("Due", t0.toSecsSinceEpoch() + 75 * minute)));
        }
        m_now = t0.addSecs(70 * minute);
        Settings settings(m_data.path());
        DesktopNotifications notifications(QDBusConnection::sessionBus());
        ReminderService reminders(&settings, &notifications, clock());
        QCOMPARE(reminders.leadMinutes(), 10);
        QTRY_COMPARE(m_fake->get()->shown().size(), 1);
        QCOMPARE(m_fake->get()->shown().first().summary, u"Due"_s);
        QCOMPARE(reminders.count(), 1);
        QCOMPARE(reminders.reminders().first().title, u"Pending"_s);
        QCOMPARE(
            reminders.list()->data(reminders.list()->index(0, 0), ReminderListModel::TitleRole).toString(),
            u"Pending"_s);
        reminders.cancel(reminders.reminders().first().key());
        QCOMPARE(reminders.count(), 0);
        QVERIFY(Settings(m_data.path()).reminders().isEmpty());
    }

    // A newer guide moved the programme: the reminder follows it on the same channel and title,
    // and stays put when it is still there or nowhere to be found.
    void followsAMovedProgramme_data() {
        QTest::addColumn<QJsonArray>("guide");
        QTest::addColumn<qint64>("expected"); // minutes after t0
        const auto p = [](const QString& channel, const QString& title, qint64 startMinutes) {
            const qint64 start = t0.toSecsSinceEpoch() + startMinutes * minute;
            return QJsonObject{
                {"channel_id", channel}, {"title", title}, {"start", start}, {"stop", start + 1800}};
        };
        QTest::newRow("moved later") << QJsonArray{p("news.uk", "Quiz", 60), p("news.uk", "Film", 30)}
                                     << qint64(60);
        QTest::newRow("nearest of two")
            << QJsonArray{p("news.uk", "Quiz", 600), p("news.uk", "Quiz", 45)} << qint64(45);
        QTest::newRow("still there") << QJsonArray{p("news.uk", "Quiz", 30), p("news.uk", "Quiz", 50)}
                                     << qint64(30);
        QTest::newRow("other channel") << QJsonArray{p("sport.uk", "Quiz", 60)} << qint64(30);
        QTest::newRow("gone") << QJsonArray{p("news.uk", "Film", 30)} << qint64(30);
        QTest::newRow("a day away") << QJsonArray{p("news.uk", "Quiz", 30 + 25 * 60)} << qint64(30);
    }
    void followsAMovedProgramme() {
        QFETCH(QJsonArray, guide);
        QFETCH(qint64, expected);
        Settings settings(m_data.path());
        ReminderService reminders(&settings, nullptr, clock());
        QVERIFY(reminders.add(programme("Quiz", t0.toSecsSinceEpoch() + 30 * minute)));
        reminders.followGuide("p2", guide); // another provider's guide changes nothing
        reminders.followGuide("p1", guide);
        QCOMPARE(reminders.reminders().first().start, t0.toSecsSinceEpoch() + expected * minute);
        QCOMPARE(Settings(m_data.path()).reminders().value("p1").toArray().first()["start"].toInteger(),
                 t0.toSecsSinceEpoch() + expected * minute);
    }
};

QTEST_MAIN(TestReminders)
#include "tst_reminders.moc"
