#pragma once

#include "provider/provider_record.h"

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace kelora::recording {

// What of a provider's connections is taken now.
struct ConnectionUse {
    int playing = 0;    // a channel or item of the provider playing in the app
    int recordings = 0; // recordings of the provider running
};

// Why one more connection to a provider must not be opened now, or none. Without a known limit
// (an M3U playlist, a panel that names none or names 0) nothing is refused: the provider itself
// answers a connection too many, and the recording then fails with its answer.
std::optional<QString> refusal(const QString& providerName, std::optional<int> limit, ConnectionUse use);

// The most of `busy` (start, end) intervals that run at one moment inside [start, end).
int peakOverlap(const QList<QPair<qint64, qint64>>& busy, qint64 start, qint64 end);
// Why a recording of [start, end) cannot be planned beside `overlapping` others, or none.
std::optional<QString> scheduleRefusal(const QString& providerName, std::optional<int> limit,
                                       int overlapping);

// The panel's `max_connections` for an Xtream provider (one login), none for M3U, a failed login or
// a panel that names none.
QCoro::Task<std::optional<int>> panelConnectionLimit(ProviderRecord provider);

} // namespace kelora::recording
