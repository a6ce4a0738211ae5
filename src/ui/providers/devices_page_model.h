/*
 * Gives QML a list of an account's devices and a page object that renames and deletes them.
 * DevicesPageModel holds the rows, the delete confirmation and the rename fields as its own
 * members, and QML re-reads each changing property when the NOTIFY signal named beside it fires.
 * The session is supplied from outside through a writable property. Loading and renaming are
 * coroutines, with flags and error strings carrying their progress and outcome to the page.
 */
#pragma once

#include "pending_delete.h"
#include "record_rows_model.h"

#include "account/session_controller.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kelora {

using Qt::Literals::StringLiterals::operator""_s;

// The devices signed in to the account, oldest first; this installation's row is marked.
class DeviceRowsModel : public RecordRowsModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
public:
    // Numbering starts just past Qt::UserRole (256), so the first role is 257 and none collides
    // with Qt's built-in roles.
    enum Roles { IdRole = Qt::UserRole + 1, NameRole, DeviceIdRole, PairedRole, ThisDeviceRole };
    Q_ENUM(Roles)

    using RecordRowsModel::RecordRowsModel;

    void setThisDevice(const QString& deviceId);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QString m_thisDevice;
};

// The devices page: list, rename and delete with an inline confirmation. The keyboard highlight
// runs over the devices and then "← Back to EPG" (index = number of devices).
class DevicesPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(kelora::SessionController* session READ session WRITE setSession NOTIFY sessionChanged FINAL)
    Q_PROPERTY(kelora::DeviceRowsModel* devices READ devices CONSTANT FINAL)
    Q_PROPERTY(QString view READ view NOTIFY viewChanged FINAL)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged FINAL)
    Q_PROPERTY(QString pageError READ pageError WRITE setPageError NOTIFY pageErrorChanged FINAL)
    Q_PROPERTY(int highlight READ highlight WRITE setHighlight NOTIFY highlightChanged FINAL)
    Q_PROPERTY(QString deleteTarget READ deleteTarget NOTIFY deleteChanged FINAL)
    Q_PROPERTY(bool deleting READ deleting NOTIFY deleteChanged FINAL)
    Q_PROPERTY(QJsonObject editing READ editing NOTIFY viewChanged FINAL)
    Q_PROPERTY(QString nameField READ nameField WRITE setNameField NOTIFY nameFieldChanged FINAL)
    Q_PROPERTY(bool canSave READ canSave NOTIFY nameFieldChanged FINAL)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged FINAL)
    Q_PROPERTY(QString editError READ editError NOTIFY editErrorChanged FINAL)
public:
    static constexpr int maxNameLength = 100;

    explicit DevicesPageModel(QObject* parent = nullptr);

    SessionController* session() const { return m_session; }
    void setSession(SessionController* session);
    // Points at a member of the page, so the model lives exactly as long as the page and a caller
    // must not delete it. The pointer never changes, which is what allows the property to be
    // CONSTANT.
    DeviceRowsModel* devices() { return &m_rows; }
    QString view() const { return m_view; }
    bool loading() const { return m_loading; }
    QString pageError() const { return m_pageError; }
    void setPageError(const QString& error);
    int highlight() const { return m_highlight; }
    void setHighlight(int index);
    QString deleteTarget() const { return m_delete.target(); }
    bool deleting() const { return m_delete.running(); }
    // Has no signal of its own: QML re-reads it on viewChanged, so a change to m_editing needs
    // that signal too.
    QJsonObject editing() const { return m_editing; }
    QString nameField() const { return m_name; }
    // At most 100 characters are kept.
    void setNameField(const QString& name);
    // A name of blanks, such as three spaces, trims to empty and cannot be saved; nothing can
    // while a save runs.
    bool canSave() const { return !m_saving && !m_name.trimmed().isEmpty(); }
    bool saving() const { return m_saving; }
    QString editError() const { return m_editError; }

    Q_INVOKABLE void load();
    Q_INVOKABLE void openRename(const QString& id);
    Q_INVOKABLE void cancelRename();
    Q_INVOKABLE void saveRename();
    Q_INVOKABLE void requestDelete(const QString& id);
    Q_INVOKABLE void cancelDelete();
    Q_INVOKABLE void confirmDelete();
    // "ArrowUp", "ArrowDown" and "Enter" in the list view, once loaded; true when used.
    Q_INVOKABLE bool handleKey(const QString& name);

signals:
    void sessionChanged();
    void viewChanged();
    void loadingChanged();
    void pageErrorChanged();
    void highlightChanged();
    void deleteChanged();
    void nameFieldChanged();
    void savingChanged();
    void editErrorChanged();
    void backRequested();

private:
    std::shared_ptr<AccountClient> client() const;
    void setLoading(bool on);
    void setSaving(bool on);
    void setEditError(const QString& error);
    void setView(const QString& view);
    QCoro::Task<void> loadList();
    // The strings come by value because a coroutine keeps its parameters in its frame; references
    // could dangle once it suspends and the caller returns.
    QCoro::Task<void> runRename(QString id, QString name);

    // Turns null by itself when the session is destroyed, so session() may return null even after
    // one was set.
    QPointer<SessionController> m_session;
    DeviceRowsModel m_rows;
    QString m_view = u"list"_s;
    // Starts true, so before the first load() QML sees a loading page rather than an account
    // without devices.
    bool m_loading = true;
    int m_loadGeneration = 0;
    QString m_pageError;
    int m_highlight = 0;
    PendingDelete m_delete;
    QJsonObject m_editing;
    QString m_name;
    bool m_saving = false;
    QString m_editError;
};

} // namespace kelora
