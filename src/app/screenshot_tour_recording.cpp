// The screenshot tour's steps for recordings: the Downloads page with a recording running (its
// size as it grows and its Stop) above a planned one.
#include "recording/recording_service.h"
#include "screenshot_tour.h"

#include <QQuickItem>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace kelora {

QCoro::Task<bool> ScreenshotTour::recordingSteps() {
    RecordingService* recordings = RecordingService::instance();
    showPage(u"epg"_s, 0);
    if (!recordings || !co_await untilShowing(u"page:epg"_s))
        co_return false;
    QObject* model = item(u"page:epg"_s)->property("model").value<QObject*>();
    if (!model)
        co_return false;
    const auto target = [model](int row) {
        QVariantMap out;
        QMetaObject::invokeMethod(model, "recordTarget", Q_RETURN_ARG(QVariantMap, out), Q_ARG(int, row),
                                  Q_ARG(double, -1));
        return out;
    };

    // The first channel now, as its menu would; the second channel's next programme planned.
    QVariantMap now = target(0);
    if (now.isEmpty())
        co_return false;
    now.insert(u"minutes"_s, 30);
    recordings->recordNow(now);
    QVariantMap later = target(1);
    QVariantMap next;
    QMetaObject::invokeMethod(model, "reminderTarget", Q_RETURN_ARG(QVariantMap, next), Q_ARG(int, 1),
                              Q_ARG(double, -1));
    if (!next.isEmpty()) {
        for (const char* key : {"title", "start", "stop"})
            later.insert(QString::fromLatin1(key), next.value(QString::fromLatin1(key)));
        recordings->recordProgramme(later);
    }
    const auto growing = [recordings] {
        for (const Recording& r : recordings->recordings())
            if (r.state == Recording::State::Recording && r.bytes > 256 * 1024)
                return true;
        return false;
    };
    if (!co_await until(growing, u"a running recording"_s))
        co_return false;

    showPage(u"downloads"_s, 2);
    if (!co_await untilShowing(u"recordingsSection"_s) || !co_await untilShowing(u"recordingStop"_s) ||
        !co_await shoot(u"28-downloads-recording"_s))
        co_return false;
    for (const Recording& r : recordings->recordings())
        recordings->remove(r.id);
    co_return true;
}

} // namespace kelora
