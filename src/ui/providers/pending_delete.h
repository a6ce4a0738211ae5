#pragma once

#include "platform/result.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

namespace kelora {

// An inline delete confirmation: the record the user asked to delete, and whether the removal
// runs. One removal at a time; cancelling is not possible while it runs; a failed removal leaves
// the confirmation open.
class PendingDelete : public QObject {
    Q_OBJECT
public:
    using Remove = std::function<QCoro::Task<Status>(QString id)>;
    // After the removal, with its outcome.
    using Done = std::function<void(const QString& id, const Status& removed)>;

    using QObject::QObject;

    QString target() const { return m_target; }
    bool running() const { return m_running; }

    void request(const QString& id);
    void cancel();
    // Runs the removal of the target; nothing without one or while one runs.
    void confirm(Remove remove, Done done);

signals:
    void changed();

private:
    static QCoro::Task<void> run(QPointer<PendingDelete> self, QString id, Remove remove, Done done);

    QString m_target;
    bool m_running = false;
};

} // namespace kelora
