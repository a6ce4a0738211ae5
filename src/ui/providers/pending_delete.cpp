/*
 * Holds one record id through request, cancel and confirm, then awaits the caller's removal and
 * reports its outcome, ignoring all three calls while that removal runs.
 */
#include "pending_delete.h"

namespace kelora {

void PendingDelete::request(const QString& id) {
    if (m_running || id == m_target)
        return;
    m_target = id;
    emit changed();
}

void PendingDelete::cancel() {
    if (m_running || m_target.isEmpty())
        return;
    m_target.clear();
    emit changed();
}

void PendingDelete::confirm(Remove remove, Done done) {
    if (m_running || m_target.isEmpty())
        return;
    m_running = true;
    emit changed();
    QCoro::connect(run(this, m_target, std::move(remove), std::move(done)), this, [] {});
}

// Static with a QPointer, since the object may die during the await; the callables live in this
// frame until then.
QCoro::Task<void> PendingDelete::run(QPointer<PendingDelete> self, QString id, Remove remove, Done done) {
    const Status removed = co_await remove(id);
    if (!self)
        co_return;
    self->m_running = false;
    if (removed)
        self->m_target.clear();
    emit self->changed();
    done(id, removed);
}

} // namespace kelora
