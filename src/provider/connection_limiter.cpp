#include "connection_limiter.h"

#include <QTimer>

namespace kelora {

bool ConnectionLimiter::Acquire::await_ready() noexcept {
    if (limiter->m_active < limiter->m_max) {
        ++limiter->m_active;
        return true;
    }
    return false;
}

void ConnectionLimiter::release() {
    if (!m_queue.empty()) {
        const std::coroutine_handle<> next = m_queue.front();
        m_queue.pop_front();
        // The slot passes to the waiter; it runs on its own turn of the event loop, not inside
        // the releasing caller.
        QTimer::singleShot(0, [next] { next.resume(); });
        return;
    }
    if (m_active > 0)
        --m_active;
}

QCoro::Task<Result<HttpReply>> ConnectionLimiter::fetch(QString url, RequestOptions options) {
    co_await acquire();
    Result<HttpReply> reply = co_await xtreamFetch(url, options);
    release();
    co_return reply;
}

} // namespace kelora
