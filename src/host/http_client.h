#pragma once

#include "platform/result.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>

namespace kelora {

// Response headers of the final response, in arrival order; names compare without case.
class HttpHeaders {
public:
    void add(QByteArray name, QByteArray value) { m_list.append({std::move(name), std::move(value)}); }
    void clear() { m_list.clear(); }
    std::optional<QByteArray> value(const QByteArray& name) const;
    // The value only when it is readable text: tabs and visible ASCII.
    std::optional<QString> text(const QByteArray& name) const;
    const QList<QPair<QByteArray, QByteArray>>& all() const { return m_list; }

private:
    QList<QPair<QByteArray, QByteArray>> m_list;
};

struct HttpRequest {
    QString url;
    QByteArray method = "GET"; // GET or HEAD, or any verb for the account server
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body; // sent when not empty (POST/PATCH)
    int timeoutMs = 120000;
    // Called once when the final response's header block has arrived; return false to stop.
    std::function<bool(int status, const HttpHeaders& headers)> onHeaders;
    // Called with each chunk of a 2xx body; return false to stop the transfer.
    std::function<bool(const char* data, size_t size)> onBody;
    // Receive bodies of non-2xx replies too (the account server's error JSON), up to
    // maxErrorBodyBytes: the rest of such a body is not read.
    bool readErrorBodies = false;
    static constexpr qsizetype maxErrorBodyBytes = 64 * 1024;
    // Set from another thread to abort at the next progress tick.
    const std::atomic<bool>* cancel = nullptr;
    // When set, every redirect target must pass it before it is requested; a refusal ends the
    // transfer with `refused`.
    std::function<Status(const QString& url)> redirectCheck;
    // For fetches on an outside party's word: every connection's actual address, after name
    // resolution and for every redirect, must be an outside one (address_check.h). Redirects are
    // then followed by the client itself, hop by hop.
    bool outsideAddressesOnly = false;
};

struct HttpResponse {
    bool ok = false;          // the transfer completed
    int status = 0;           // final HTTP status, 0 when none arrived
    bool headersDone = false; // the final response's header block arrived
    HttpHeaders headers;
    QByteArray body; // collected when no onBody callback is given
    QString error;   // the client's own description when !ok
    bool canceled = false;
    bool timedOut = false;
    std::optional<QString> refused; // why redirectCheck or the address check refused a target
};

// The refusal text of the connection address check.
inline constexpr const char* refusedAddressText = "Local/private download addresses are not allowed";

// The program's outgoing request profile: its user agent, HTTP/1.1, a fresh connection per call,
// at most 10 redirects, verified TLS, no compression, one overall time limit.
class HttpClient {
public:
    static constexpr const char* userAgent = "Mozilla/5.0 (compatible; Kelora/1.0)";

    // Sets the client up once; fails with why it could not be built.
    static Status init();
    // Blocking; call from a worker thread.
    static HttpResponse perform(const HttpRequest& request);
};

inline bool isSuccess(int status) {
    return status >= 200 && status <= 299;
}

} // namespace kelora
