/*
 * Decides whether a provider can take one more stream, now or at a planned time, and words the
 * refusal when it cannot. A limit comes from the panel's login reply, and a missing or
 * non-positive one means that nothing is refused. Immediate starts compare the limit with what is
 * in use; planned ones compare it with the peak that the interval sweep finds among the other
 * recordings. The functions keep no state, so the caller has to gather the current use and the
 * busy intervals first.
 */
#include "connection_rule.h"

#include "provider/xtream_client.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kelora::recording {

namespace {
QString connections(int n) {
    return n == 1 ? u"1 connection"_s : u"%1 connections"_s.arg(n);
}
QString recordings(int n) {
    return n == 1 ? u"1 recording"_s : u"%1 recordings"_s.arg(n);
}
QString nameOr(const QString& name) {
    return name.trimmed().isEmpty() ? u"This provider"_s : name.trimmed();
}
} // namespace

// With limit 2, one channel playing and one recording, taken is 2 and the text says that all are
// in use (a channel playing, 1 recording running). With only one of them, 1 < 2 and nothing is
// refused.
std::optional<QString> refusal(const QString& providerName, std::optional<int> limit, ConnectionUse use) {
    if (!limit || *limit <= 0)
        return std::nullopt;
    const int taken = use.playing + use.recordings;
    if (taken < *limit)
        return std::nullopt;
    QStringList what;
    if (use.playing > 0)
        what << u"a channel playing"_s;
    if (use.recordings > 0)
        what << recordings(use.recordings) + u" running"_s;
    return u"Cannot record: %1 allows %2 at a time and %3 in use (%4). Stop one and try again."_s.arg(
        nameOr(providerName), connections(*limit), *limit == 1 ? u"it is"_s : u"all are"_s,
        what.join(u", "_s));
}

int peakOverlap(const QList<QPair<qint64, qint64>>& busy, qint64 start, qint64 end) {
    // Sweep the interval ends inside [start, end): +1 at a start, -1 at an end; an end sorts
    // before a start at the same moment, so back-to-back recordings do not overlap.
    QList<QPair<qint64, int>> edges;
    for (const auto& [s, e] : busy) {
        // Intervals that only touch the window do not count. An empty or reversed one is dropped
        // too, since its -1 would sort before its +1 and upset the running sum.
        if (e <= start || s >= end || e <= s)
            continue;
        edges.append({std::max(s, start), +1});
        edges.append({std::min(e, end), -1});
    }
    std::sort(edges.begin(), edges.end());
    int now = 0, peak = 0;
    // For (0,60), (60,120) and (50,100) in the window [30,90) the sum runs 1, 2, 1, 2, 1, 0, so
    // the peak is 2.
    for (const auto& edge : edges) {
        now += edge.second;
        peak = std::max(peak, now);
    }
    return peak;
}

std::optional<QString> scheduleRefusal(const QString& providerName, std::optional<int> limit,
                                       int overlapping) {
    if (!limit || *limit <= 0 || overlapping < *limit)
        return std::nullopt;
    return u"Cannot schedule: %1 allows %2 at a time and %3 already planned at that time."_s.arg(
        nameOr(providerName), connections(*limit),
        overlapping == 1 ? u"1 recording is"_s : u"%1 recordings are"_s.arg(overlapping));
}

QCoro::Task<std::optional<int>> panelConnectionLimit(ProviderRecord provider) {
    if (!provider.isXtream() || provider.username.isEmpty())
        co_return std::nullopt;
    const auto login = co_await xtreamAuthenticate(provider.url, provider.username, provider.password);
    if (!login)
        co_return std::nullopt;
    const auto limit = accountSummaryOf(login.value()).max_streams;
    // A value above 1000 is treated as no limit, which also keeps the narrowing to int below in
    // range.
    if (!limit || *limit <= 0 || *limit > 1000)
        co_return std::nullopt;
    co_return int(*limit);
}

} // namespace kelora::recording
