#pragma once

#include "account/session_controller.h"
#include "account/synced_records.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace kelora {

using Qt::Literals::StringLiterals::operator""_s;

// One live category as the manager shows it.
struct ManagedCategory {
    QString id; // the provider's category_id as text
    QString name;
    bool hidden = false;
    qint64 sortOrder = 0;
    int streamCount = 0;
};

// The category manager of one provider: its live categories with their visibility and order,
// kept as category preferences on the account server. The model's rows are the shown ones (the
// search and the filter applied); the whole list is `all()`.
class CategoryManagerModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(kelora::SessionController* session READ session WRITE setSession NOTIFY sessionChanged FINAL)
    // The provider's playlist record; setting it opens the manager afresh and loads.
    Q_PROPERTY(QJsonObject provider READ provider WRITE setProvider NOTIFY providerChanged FINAL)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged FINAL)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged FINAL)
    // Whether the pointer can aim at a drag handle (a mouse); dragging needs one.
    Q_PROPERTY(bool finePointer MEMBER m_finePointer NOTIFY stateChanged FINAL)
    Q_PROPERTY(int shownCount READ shownCount NOTIFY stateChanged FINAL)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY stateChanged FINAL)
    Q_PROPERTY(int hiddenCount READ hiddenCount NOTIFY stateChanged FINAL)
    Q_PROPERTY(int visibleCount READ visibleCount NOTIFY stateChanged FINAL)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString selectedSummary READ selectedSummary NOTIFY stateChanged FINAL)
    Q_PROPERTY(int changedCount READ changedCount NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool orderChanged READ orderChanged NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool reorderAllowed READ reorderAllowed NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString dragged READ dragged NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool saving READ saving NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool savingOrder READ savingOrder NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged FINAL)
public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        NameRole,
        HiddenRole,
        SortOrderRole,
        StreamCountRole,
        SelectedRole,
        DraggedRole,
    };
    Q_ENUM(Roles)

    explicit CategoryManagerModel(QObject* parent = nullptr);

    // The rows in display order from the provider's categories (in name order), its live
    // preference records and its live streams.
    static QList<ManagedCategory> buildRows(const QJsonArray& categories,
                                            const QList<CategoryPrefRecord>& prefs,
                                            const QJsonArray& streams);
    // `rows` in `saved`'s order, each numbered by its place, then those missing from it.
    static QList<ManagedCategory> resetOrder(const QList<ManagedCategory>& rows,
                                             const QList<ManagedCategory>& saved);

    SessionController* session() const { return m_session; }
    void setSession(SessionController* session);
    QJsonObject provider() const { return m_provider; }
    void setProvider(const QJsonObject& provider);
    QString search() const { return m_search; }
    void setSearch(const QString& text);
    QString filter() const { return m_filter; }
    // "all", "visible" or "hidden"; clears the selection and the dragged row.
    void setFilter(const QString& filter);

    const QList<ManagedCategory>& all() const { return m_rows; }
    int shownCount() const { return static_cast<int>(m_shown.size()); }
    int totalCount() const { return static_cast<int>(m_rows.size()); }
    int hiddenCount() const;
    int visibleCount() const { return totalCount() - hiddenCount(); }
    int selectedCount() const { return static_cast<int>(m_selection.size()); }
    QString selectedSummary() const;
    int changedCount() const;
    bool orderChanged() const { return changedCount() > 0; }
    bool reorderAllowed() const;
    QString dragged() const { return m_dragged; }
    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    bool savingOrder() const { return m_savingOrder; }
    bool busy() const { return m_loading || m_saving || m_savingOrder; }
    QString error() const { return m_error; }

    Q_INVOKABLE void reload();
    Q_INVOKABLE void toggleSelected(const QString& id);
    Q_INVOKABLE void selectShown();
    Q_INVOKABLE void clearSelection();
    // Visibility of one row, the shown rows or the selected ones.
    Q_INVOKABLE void toggleHidden(const QString& id);
    Q_INVOKABLE void setShownHidden(bool hidden);
    Q_INVOKABLE void setSelectedHidden(bool hidden);
    Q_INVOKABLE void setHidden(const QStringList& ids, bool hidden);
    // Dragging with the mouse: start on a handle, drop onto a row (after it when `below`), end.
    Q_INVOKABLE void startDrag(const QString& id);
    Q_INVOKABLE bool acceptsDrop(const QString& targetId) const;
    Q_INVOKABLE void dropOn(const QString& targetId, bool below);
    Q_INVOKABLE void endDrag();
    Q_INVOKABLE void saveOrder();
    Q_INVOKABLE void resetOrder();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void sessionChanged();
    void providerChanged();
    void searchChanged();
    void filterChanged();
    void stateChanged();
    // Preferences were written: the live lists should be read again.
    void categoriesChanged();

private:
    QString playlistId() const { return m_provider.value("id").toString(); }
    std::shared_ptr<AccountClient> client() const;
    void rebuildShown();
    void setError(const QString& error);
    QCoro::Task<void> runLoad();
    QCoro::Task<void> runSetHidden(QStringList ids, bool hidden);
    QCoro::Task<void> runSaveOrder();

    QPointer<SessionController> m_session;
    QJsonObject m_provider;
    QList<ManagedCategory> m_rows;
    QList<ManagedCategory> m_saved;
    QList<int> m_shown; // indexes into m_rows
    QSet<QString> m_selection;
    QString m_search;
    QString m_filter = u"all"_s;
    QString m_dragged;
    bool m_finePointer = true;
    bool m_loading = false;
    bool m_saving = false;
    bool m_savingOrder = false;
    int m_loadGeneration = 0;
    QString m_error;
};

} // namespace kelora
