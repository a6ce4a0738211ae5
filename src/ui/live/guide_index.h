#pragma once

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

namespace kelora {

struct GuideProgramme {
    qint64 start = 0;
    qint64 stop = 0;
    QString title;
    QString description;
};

// One provider's programmes grouped by guide channel id, each group sorted by start. Building
// it only notes where each channel's programmes lie in the provider's list; a group is read and
// sorted the first time it is asked for, so a big guide costs little more than one pass and
// the grid pays only for the channels it shows. Groups are read on the thread that asks
// (the UI thread); the index is not shared between threads once built.
class GuideIndex {
public:
    static std::shared_ptr<const GuideIndex> build(const QJsonArray& programmes);
    // From groups already sorted by start (the days store's reads).
    static std::shared_ptr<const GuideIndex> fromGroups(QHash<QString, QList<GuideProgramme>> groups);

    // The group of a guide channel id; null when it has no programmes.
    const QList<GuideProgramme>* find(const QString& channelId) const;
    // The first programme of a group running at `now`.
    static const GuideProgramme* current(const QList<GuideProgramme>* group, qint64 now);
    qsizetype channelCount() const { return m_positions.isEmpty() ? m_groups.size() : m_positions.size(); }

private:
    QJsonArray m_programmes;
    QHash<QString, QList<qsizetype>> m_positions; // channel id -> places in m_programmes
    mutable QHash<QString, std::shared_ptr<const QList<GuideProgramme>>> m_groups; // read so far
};

// Grouped guides per provider, built on a worker thread once per change of the guide data and
// kept until the data changes again, so that leaving the page and coming back does not group
// again. `built` reports a provider whose grouping has finished.
class GuideCache : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The provider's grouped guide, or null while it is being grouped (starts the grouping).
    std::shared_ptr<const GuideIndex> get(const QString& playlistId, const QJsonArray& programmes);
    // The guide data changed: every grouping is dropped.
    void invalidate();

signals:
    void built(const QString& playlistId);

private:
    struct Entry {
        std::shared_ptr<const GuideIndex> index;
        quint64 generation = 0;
    };
    QHash<QString, Entry> m_entries;
    QHash<QString, quint64> m_building; // provider -> generation being built
    quint64 m_generation = 1;
};

} // namespace kelora
