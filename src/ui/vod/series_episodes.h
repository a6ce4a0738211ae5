#pragma once

#include "catalog/provider_meta.h"
#include "player/playback_state.h"
#include "row_list_model.h"
#include "vod_items.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace kelora {

class VodCatalog;

// The seasons and episodes of the series a detail view shows: read through the loader's VOD
// catalogue, opened at the episode last watched, with the chosen season and episode.
class SeriesEpisodes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the Series screen")
    Q_PROPERTY(kelora::RowListModel* seasons READ seasons CONSTANT FINAL)
    Q_PROPERTY(kelora::RowListModel* episodes READ episodes CONSTANT FINAL)
    Q_PROPERTY(bool loading READ loading NOTIFY changed FINAL)
    Q_PROPERTY(QString message READ message NOTIFY changed FINAL)
    Q_PROPERTY(int seasonIndex READ seasonIndex NOTIFY changed FINAL)
    Q_PROPERTY(int episodeIndex READ episodeIndex NOTIFY changed FINAL)
    Q_PROPERTY(QString selectedEpisodeId READ selectedEpisodeId NOTIFY changed FINAL)
public:
    // The series' playback record (the episode last watched, the finished ones), asked once the
    // episodes are there and again after playback.
    using LastWatched = std::function<std::optional<PlaybackRecord>()>;

    using QObject::QObject;

    RowListModel* seasons() { return &m_seasonRows; }
    RowListModel* episodes() { return &m_episodeRows; }
    bool loading() const { return m_loading; }
    QString message() const { return m_message; }
    int seasonIndex() const { return m_seasonIndex; }
    int episodeIndex() const { return m_episodeIndex; }
    const vod::Episode* selected() const;
    QString selectedEpisodeId() const;
    bool busy() const { return m_loading; }

    // Forgets the shown series and reads another one's episodes (M3U providers have none).
    void load(VodCatalog& catalog, std::optional<ProviderMeta> provider, QString seriesId,
              LastWatched lastWatched);
    Q_INVOKABLE void selectSeason(int index);
    Q_INVOKABLE void selectEpisode(int index);
    // Selects an episode by id; false when the list has none such.
    bool selectEpisodeId(const QString& id);
    // The watched marks again, after playback.
    void refreshWatched();
    const QList<vod::Season>& seasonList() const { return m_seasons; }

signals:
    void changed();
    // The selected episode is another one (or the list came).
    void selectionChanged();

private:
    static QCoro::Task<void> loadTask(QPointer<SeriesEpisodes> self, QPointer<VodCatalog> catalog,
                                      ProviderMeta provider, QString seriesId, quint64 generation);
    void show(QList<vod::Season> seasons, QString message, QHash<int, QString> posters = {});
    void updateRows();

    RowListModel m_seasonRows{
        {QStringLiteral("label"), QStringLiteral("selected"), QStringLiteral("poster")}};
    // `watched` is true for an episode played to its end; `progress` is the share of the one
    // stopped part-way (0 to 1), else -1.
    RowListModel m_episodeRows{{QStringLiteral("number"), QStringLiteral("title"), QStringLiteral("duration"),
                                QStringLiteral("plot"), QStringLiteral("image"), QStringLiteral("watched"),
                                QStringLiteral("progress"), QStringLiteral("label"),
                                QStringLiteral("selected")}};
    QHash<int, QString> m_posters; // season number → poster
    std::optional<PlaybackRecord> m_record;
    QList<vod::Season> m_seasons;
    int m_seasonIndex = 0;
    int m_episodeIndex = 0;
    bool m_loading = false;
    QString m_message;
    quint64 m_generation = 0;
    LastWatched m_lastWatched;
};

} // namespace kelora
