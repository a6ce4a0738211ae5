#pragma once

#include "transport.h"

#include <QCoroTask>
#include <coroutine>
#include <deque>

namespace kelora {

// Caps the number of Xtream requests in flight. Waiters are served first come, first served, and
// a released slot passes straight to the next waiter. Use from one thread (the one that runs the
// requesting coroutines); it needs that thread's event loop to wake waiters.
class ConnectionLimiter {
public:
    explicit ConnectionLimiter(int limit = 3) : m_max(limit < 1 ? 1 : limit) {}
    ConnectionLimiter(const ConnectionLimiter&) = delete;
    ConnectionLimiter& operator=(const ConnectionLimiter&) = delete;

    int maxConcurrent() const { return m_max; }
    int activeConnections() const { return m_active; }
    int waiting() const { return static_cast<int>(m_queue.size()); }

    struct Acquire {
        ConnectionLimiter* limiter;
        bool await_ready() noexcept;
        void await_suspend(std::coroutine_handle<> waiter) { limiter->m_queue.push_back(waiter); }
        void await_resume() const noexcept {}
    };
    // co_await limiter.acquire(): goes on at once when a slot is free, else when one is passed on.
    Acquire acquire() { return Acquire{this}; }
    void release();

    // acquire, xtreamFetch with the default time-out, release whatever the outcome.
    QCoro::Task<Result<HttpReply>> fetch(QString url, RequestOptions options = {});

private:
    int m_max;
    int m_active = 0;
    std::deque<std::coroutine_handle<>> m_queue;
};

} // namespace kelora
