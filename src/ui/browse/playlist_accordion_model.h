#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace kelora {

struct AccordionPlaylist {
    QString id;
    QString name;
};

struct AccordionCategory {
    QString id;
    QString name;
};

// An active download as the accordion lists it under a provider's "downloaded" category.
struct AccordionDownload {
    QString id;
    QString title;
    QString state;
    std::optional<qint64> bytesDownloaded;
    std::optional<qint64> bytesTotal;

    // "Downloading", with " {p}%" when the total is non-zero and the bytes so far are known
    // (p capped at 100: servers that under-report their size overshoot).
    QString badge() const;
};

// The providers, each expandable to its categories, as one flat list of rows: a header per
// provider, then while expanded a loading row, its categories, and the active downloads under
// the "downloaded" category. The expanded set is the owner's when it gives one
// (`expandedPlaylists`), else the accordion's own; every wish to change it is reported.
class PlaylistAccordionModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList playlists WRITE setPlaylists READ playlistsVariant NOTIFY inputsChanged FINAL)
    Q_PROPERTY(QVariantMap categoriesByPlaylist WRITE setCategoriesByPlaylist READ categoriesVariant NOTIFY
                   inputsChanged FINAL)
    Q_PROPERTY(QString selectedPlaylistId READ selectedPlaylistId WRITE setSelectedPlaylistId NOTIFY
                   selectionChanged FINAL)
    Q_PROPERTY(QString selectedCategoryId READ selectedCategoryId WRITE setSelectedCategoryId NOTIFY
                   selectionChanged FINAL)
    Q_PROPERTY(QStringList expandedPlaylists READ expandedPlaylists WRITE setExpandedPlaylists NOTIFY
                   expandedPlaylistsChanged FINAL)
    Q_PROPERTY(bool autoExpandPlaylists READ autoExpandPlaylists WRITE setAutoExpandPlaylists NOTIFY
                   inputsChanged FINAL)
    Q_PROPERTY(QStringList loadingPlaylistIds READ loadingPlaylistIds WRITE setLoadingPlaylistIds NOTIFY
                   inputsChanged FINAL)
    Q_PROPERTY(QVariantMap downloadItemsByPlaylist WRITE setDownloadItemsByPlaylist READ downloadsVariant
                   NOTIFY inputsChanged FINAL)
    Q_PROPERTY(qreal initialScrollTop READ initialScrollTop WRITE setInitialScrollTop NOTIFY
                   initialScrollTopChanged FINAL)
    Q_PROPERTY(bool empty READ empty NOTIFY inputsChanged FINAL)
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY selectedRowChanged FINAL)
public:
    enum class Kind { Header, Loading, Category, Download };
    Q_ENUM(Kind)
    enum Roles {
        KindRole = Qt::UserRole + 1,
        PlaylistIdRole,
        ItemIdRole,
        TextRole,
        CountRole,
        ExpandedRole,
        SelectedRole,
        BadgeRole,
        AccessibleNameRole,
    };

    explicit PlaylistAccordionModel(QObject* parent = nullptr);

    // Typed inputs for C++ owners.
    void setPlaylistList(const QList<AccordionPlaylist>& playlists);
    void setCategories(const QHash<QString, QList<AccordionCategory>>& categories);
    void setDownloads(const QHash<QString, QList<AccordionDownload>>& downloads);
    void setSelection(const QString& playlistId, const QString& categoryId);

    // The same inputs as QML writes them: [{id, name}], {id: [{category_id, category_name}]},
    // {id: [{id, title, state, bytesDownloaded, bytesTotal}]}.
    void setPlaylists(const QVariantList& playlists);
    void setCategoriesByPlaylist(const QVariantMap& categories);
    void setDownloadItemsByPlaylist(const QVariantMap& downloads);
    QVariantList playlistsVariant() const;
    QVariantMap categoriesVariant() const;
    QVariantMap downloadsVariant() const;

    QString selectedPlaylistId() const { return m_selectedPlaylist; }
    QString selectedCategoryId() const { return m_selectedCategory; }
    void setSelectedPlaylistId(const QString& id) { setSelection(id, m_selectedCategory); }
    void setSelectedCategoryId(const QString& id) { setSelection(m_selectedPlaylist, id); }
    QStringList expandedPlaylists() const { return m_expanded; }
    // Hands the set to the owner for good: from now on only the owner changes it.
    void setExpandedPlaylists(const QStringList& ids);
    bool autoExpandPlaylists() const { return m_autoExpand; }
    void setAutoExpandPlaylists(bool on);
    QStringList loadingPlaylistIds() const { return m_loading; }
    void setLoadingPlaylistIds(const QStringList& ids);
    qreal initialScrollTop() const { return m_initialScrollTop; }
    void setInitialScrollTop(qreal offset);
    bool empty() const { return m_playlists.isEmpty(); }
    // The selected category's row, -1 when it is not listed.
    int selectedRow() const { return m_selectedRow; }

    // A row was chosen: a header reports `playlistSelect` and toggles; a category reports
    // `categorySelect`; a download reports `downloadCancel`.
    Q_INVOKABLE void activate(int row);
    // The list scrolled to `offset`.
    Q_INVOKABLE void reportScroll(qreal offset);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void inputsChanged();
    void selectionChanged();
    void expandedPlaylistsChanged();
    void initialScrollTopChanged();
    void selectedRowChanged();

    void categorySelect(const QString& playlistId, const QString& categoryId);
    void playlistSelect(const QString& playlistId);
    void expandedChange(const QStringList& ids);
    void scrollPositionChange(qreal offset);
    void downloadCancel(const QString& downloadId);
    // The view scrolls to `offset`.
    void scrollRequested(qreal offset);
    // The view brings `selectedRow` into view (nearest edge) on its next frame.
    void revealSelected();

private:
    struct Row {
        Kind kind = Kind::Header;
        QString playlistId;
        QString itemId;
        QString text;
        int count = 0;
        bool expanded = false;
        bool selected = false;
        QString badge;
        bool sameKey(const Row& o) const {
            return kind == o.kind && playlistId == o.playlistId && itemId == o.itemId;
        }
        bool operator==(const Row&) const = default;
    };

    QList<Row> buildRows() const;
    void rebuild();
    void requestExpanded(const QStringList& ids);
    void autoExpand();
    void setOwnExpanded(const QStringList& ids);

    QList<AccordionPlaylist> m_playlists;
    QHash<QString, QList<AccordionCategory>> m_categories;
    QHash<QString, QList<AccordionDownload>> m_downloads;
    QString m_selectedPlaylist;
    QString m_selectedCategory;
    QStringList m_expanded;
    bool m_ownerHoldsExpanded = false;
    bool m_ownSetStarted = false;
    bool m_autoExpand = true;
    QStringList m_loading;
    qreal m_initialScrollTop = 0;
    qreal m_reportedScroll = 0;
    QList<Row> m_rows;
    int m_selectedRow = -1;
};

} // namespace kelora
