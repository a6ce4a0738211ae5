#pragma once

#include "db.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// The programme guide beyond the next 24 hours: every programme of a provider's guide from its
// catch-up depth back to a week ahead, kept by guide channel and start time so the guide grid can
// show any day of it. Each download writes a new set beside the one readers use; the new set
// replaces the old one only once it is complete, so a failed download leaves the old days.
namespace kelora::catalog {

// One programme as the days store keeps it; times are seconds since the epoch.
struct DayProgramme {
    QString channelId;
    qint64 start = 0;
    qint64 stop = 0;
    QString title;
    QString description;
    QString icon;
};

// Programmes grouped by guide channel id, each group sorted by start.
using DayGroups = QHash<QString, QList<DayProgramme>>;

// Writes one download's programmes in batches, on a thread of its own with a connection of its own
// (write() waits only while a few batches are queued). Without commit() the rows written are
// removed again. Store failures are logged once and never reach the download. Blocking: use it
// from worker threads.
class GuideDaysWriter {
public:
    explicit GuideDaysWriter(QString playlistId);
    ~GuideDaysWriter();
    GuideDaysWriter(const GuideDaysWriter&) = delete;
    GuideDaysWriter& operator=(const GuideDaysWriter&) = delete;

    void write(QList<DayProgramme> batch);
    // The set becomes the provider's days; older sets go.
    void commit();

private:
    struct State;
    std::unique_ptr<State> d;
};

// The programmes of these guide channels that overlap [from, to) in the provider's current set,
// with what the grid draws of them: times and title (no description or icon).
QCoro::Task<DayGroups> readGuideDays(QString playlistId, QStringList channelIds, qint64 from, qint64 to);
// Whether the provider has a complete set.
QCoro::Task<bool> hasGuideDays(QString playlistId);

namespace store {
// Creates the tables when a database made before them lacks them.
void ensureGuideDays(db::Connection& c);
void clearGuideDays(db::Connection& c, const QString& playlistId);
} // namespace store

} // namespace kelora::catalog
