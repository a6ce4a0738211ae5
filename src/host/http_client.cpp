/*
 * Runs one blocking HTTP request on a new curl handle and folds the outcome into an HttpResponse.
 * perform() sets the options, and curl calls back into the functions below, which share one
 * Transfer on perform()'s stack. The callbacks note why they stopped a transfer, because curl
 * itself reports only a general code; perform() reads those notes afterwards to tell a deliberate
 * stop from a failure. With a redirect check or the address rule set, perform() walks the
 * redirects itself on the same handle.
 */
#include "http_client.h"

#include "address_check.h"
#include "demo_host.h"

#include <QUrl>

#include <curl/curl.h>
#ifndef _WIN32
#include <sys/socket.h>
#endif
#include <memory>

using namespace Qt::StringLiterals;

namespace kelora {

// The first match wins when a header is repeated. An absent header gives nullopt, a header without
// a value gives an empty array.
std::optional<QByteArray> HttpHeaders::value(const QByteArray& name) const {
    for (const auto& [n, v] : m_list)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return std::nullopt;
}

std::optional<QString> HttpHeaders::text(const QByteArray& name) const {
    const auto v = value(name);
    if (!v)
        return std::nullopt;
    // The bytes are compared unsigned because char may be signed: 0xC3 has to read as 195 to fail
    // the upper bound.
    for (const char c : *v) {
        const auto u = static_cast<unsigned char>(c);
        if (u != '\t' && (u < 32 || u > 126))
            return std::nullopt;
    }
    return QString::fromLatin1(*v);
}

namespace {

constexpr int maxRedirects = 10;

// State of one perform() call across its hops. The pointers are borrowed, and curl keeps this
// struct's address, so it must outlive the last transfer.
struct Transfer {
    const HttpRequest* request;
    HttpResponse* response;
    CURL* curl;
    // Set before a callback returns 0. curl then ends with CURLE_WRITE_ERROR, and this flag marks
    // that error as intended.
    bool stoppedByCaller = false;
    bool redirecting = false; // the current response is a redirect, its body is not wanted
    QString host;             // the host of the URL being fetched now
    bool addressRefused = false;
};

// curl calls this after name resolution, so the check sees the address about to be connected to
// and not just the host name.
curl_socket_t onOpenSocket(void* user, curlsocktype purpose, curl_sockaddr* address) {
    auto* t = static_cast<Transfer*>(user);
    if (purpose == CURLSOCKTYPE_IPCXN && !address_check::connectionAllowed(t->host, &address->addr)) {
        t->addressRefused = true;
        return CURL_SOCKET_BAD;
    }
    return socket(address->family, address->socktype, address->protocol);
}

QString hostOf(const QString& url) {
    return QUrl(url).host();
}

// Gets one header line per call, including the status line and the blank line that closes the
// block. Returning anything but n makes curl abort.
size_t onHeaderLine(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    QByteArray line(data, static_cast<qsizetype>(n));
    line = line.trimmed();
    HttpResponse& r = *t->response;
    if (line.startsWith("HTTP/")) {
        // A new response starts (after a redirect or a 1xx): headers belong to the last one only.
        r.headers.clear();
        r.headersDone = false;
        const QList<QByteArray> parts = line.split(' ');
        // "HTTP/1.1 404 Not Found" splits at the spaces and gives 404; a line without a second
        // part gives 0.
        r.status = parts.size() > 1 ? parts.at(1).toInt() : 0;
    } else if (line.isEmpty()) {
        // A 3xx counts as a redirect only with a Location header; a 304 without one is a final
        // response and reaches onHeaders.
        const bool redirect = r.status >= 300 && r.status < 400 && r.headers.value("location").has_value();
        t->redirecting = redirect;
        // The lower bound skips interim replies such as 100, whose blank line does not end the
        // final headers.
        if (r.status >= 200 && !redirect) {
            r.headersDone = true;
            if (t->request->onHeaders && !t->request->onHeaders(r.status, r.headers)) {
                t->stoppedByCaller = true;
                return 0;
            }
        }
    } else {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            r.headers.add(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    return n;
}

size_t onBodyData(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // Claiming the bytes as consumed lets the transfer end normally, so that perform() can go on
    // to the next hop.
    if (t->redirecting)
        return n;
    long code = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &code);
    if (!isSuccess(static_cast<int>(code)) && !t->request->readErrorBodies) {
        t->stoppedByCaller = true;
        return 0; // the body of an error reply is not read
    }
    if (t->request->onBody && isSuccess(static_cast<int>(code))) {
        if (!t->request->onBody(data, n)) {
            t->stoppedByCaller = true;
            return 0;
        }
    } else {
        QByteArray& body = t->response->body;
        // Fills the body exactly to the limit before stopping: with 65,000 bytes held and 1,000
        // arriving, 536 are kept, which makes 65,536.
        if (!isSuccess(static_cast<int>(code)) &&
            body.size() + static_cast<qsizetype>(n) > HttpRequest::maxErrorBodyBytes) {
            body.append(data, HttpRequest::maxErrorBodyBytes - body.size());
            t->stoppedByCaller = true;
            return 0;
        }
        body.append(data, static_cast<qsizetype>(n));
    }
    return n;
}

// A non-zero result ends the transfer with CURLE_ABORTED_BY_CALLBACK, which perform() reports as
// canceled.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    return t->request->cancel && t->request->cancel->load() ? 1 : 0;
}

struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

// KELORA_TEST_RESOLVE="host:port:address,..." pins names to addresses, like curl's --resolve.
curl_slist* testResolveList() {
    const QByteArray spec = qgetenv("KELORA_TEST_RESOLVE");
    curl_slist* list = nullptr;
    // An unset variable splits into one empty piece, which is skipped, so the list stays null and
    // perform() leaves the option alone.
    for (const QByteArray& entry : spec.split(',')) {
        const QByteArray e = entry.trimmed();
        if (!e.isEmpty())
            list = curl_slist_append(list, e.constData());
    }
    return list;
}

} // namespace

Status HttpClient::init() {
    // The static runs the global setup once even when several threads arrive together, and a
    // failure is remembered for later calls.
    static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    return rc == CURLE_OK ? okStatus() : Status::fail(QString::fromUtf8(curl_easy_strerror(rc)));
}

HttpResponse HttpClient::perform(const HttpRequest& request) {
    HttpResponse response;
    if (const Status ready = init(); !ready) {
        response.error = ready.error();
        return response;
    }
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        response.error = u"could not create an HTTP handle"_s;
        return response;
    }
    CURL* h = curl.get();
    Transfer transfer{&request, &response, h, false, false, QString(), false};
    char errbuf[CURL_ERROR_SIZE] = {0};
    const QByteArray url = request.url.toUtf8();

    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    // Keeps curl from using signals for timeouts, which does not work well with transfers on
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_USERAGENT, userAgent);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // With a redirect check the client follows redirects itself, so each target is checked first.
    const bool ownRedirects = request.redirectCheck || request.outsideAddressesOnly;
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, ownRedirects ? 0L : 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(maxRedirects));
    // Holds for each hop perform() starts itself as well, so a redirect cannot lead to a file: or
    // ftp: URL.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
#ifdef _WIN32
    curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
    // Closing the connection after each transfer makes every hop open a new socket, and so pass
    // onOpenSocket again when that is set.
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutMs));
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeaderLine);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBodyData);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024L);
    if (request.cancel) {
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    }
    // HEAD needs NOBODY: sent as a custom verb, curl would wait for the body that Content-Length
    // announces.
    if (request.method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET") {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.constData());
    }
    // POST and PATCH come here even with an empty body, so that a length of 0 is sent. POSTFIELDS
    // alone would make the verb POST; the custom request above keeps PATCH and others. curl does
    // not copy these bytes, so request.body must stay unchanged until the end.
    if (!request.body.isEmpty() || request.method == "POST" || request.method == "PATCH") {
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.constData());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
    }
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    {
        curl_slist* list = nullptr;
        for (const auto& [name, value] : request.headers)
            list = curl_slist_append(list, (name + ": " + value).constData());
        // A header name without a value removes curl's own "Expect: 100-continue", which could
        // hold back the body while waiting for an interim reply.
        if (!request.body.isEmpty() && request.method != "GET")
            list = curl_slist_append(list, "Expect:");
        // curl keeps only the pointer to the list, so the owner stays in scope until the last hop
        // is done. The same goes for the two lists below.
        headers.reset(list);
    }
    if (headers)
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    std::unique_ptr<curl_slist, SlistDeleter> resolve(testResolveList());
    if (resolve)
        curl_easy_setopt(h, CURLOPT_RESOLVE, resolve.get());
    std::unique_ptr<curl_slist, SlistDeleter> connectTo;
    if (const auto entry = demo_host::curlConnectTo()) {
        connectTo.reset(curl_slist_append(nullptr, entry->constData()));
        curl_easy_setopt(h, CURLOPT_CONNECT_TO, connectTo.get());
    }

    if (request.outsideAddressesOnly) {
        curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, onOpenSocket);
        curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &transfer);
    }
    const auto refusedAddress = [&response] {
        response.refused = QString::fromLatin1(refusedAddressText);
        response.error = *response.refused;
        return response;
    };

    transfer.host = hostOf(request.url);
    CURLcode rc = curl_easy_perform(h);
    // A refused address matters only if the transfer failed too.
    if (transfer.addressRefused && rc != CURLE_OK)
        return refusedAddress();
    long code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    // Each pass follows one redirect. The loop ends at the first response that is not a redirect,
    // or when a hop fails before its headers, as redirecting is cleared before each request.
    for (int hops = 0; ownRedirects && transfer.redirecting; ++hops) {
        char* next = nullptr;
        curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &next);
        if (!next)
            break;
        // Copied at once, because the string belongs to the handle and the next transfer may
        // replace it.
        const QString target = QString::fromUtf8(next);
        // Ten redirects are requested at hops 0 to 9; an eleventh ends here without being
        // requested.
        if (hops == maxRedirects) {
            response.error = u"Maximum (%1) redirects followed"_s.arg(maxRedirects);
            return response;
        }
        if (const Status allowed = request.redirectCheck ? request.redirectCheck(target) : okStatus();
            !allowed) {
            response.refused = allowed.error();
            response.error = allowed.error();
            return response;
        }
        const QByteArray nextUrl = target.toUtf8();
        curl_easy_setopt(h, CURLOPT_URL, nextUrl.constData());
        // Clears what the previous hop left, so that a hop failing early does not report the
        // redirect's status or error text as its own.
        transfer.redirecting = false;
        transfer.stoppedByCaller = false;
        response.status = 0;
        response.headersDone = false;
        errbuf[0] = 0;
        // Must be set before the transfer starts, since onOpenSocket judges the address together
        // with this host.
        transfer.host = hostOf(target);
        rc = curl_easy_perform(h);
        if (transfer.addressRefused && rc != CURLE_OK)
            return refusedAddress();
        code = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    }
    if (code > 0)
        response.status = static_cast<int>(code);
    if (rc == CURLE_OK || (transfer.stoppedByCaller && rc == CURLE_WRITE_ERROR)) {
        if (rc != CURLE_OK && isSuccess(response.status) && request.onHeaders) {
            // stopped by the caller's own decision; it knows why
            response.canceled = true;
            response.error = u"transfer stopped"_s;
            return response;
        }
        // A stop at an error status still counts as completed: a 404 whose body was left unread
        // has rc CURLE_WRITE_ERROR, yet gives ok with status 404.
        response.ok = rc == CURLE_OK || !isSuccess(response.status);
        if (rc == CURLE_OK)
            return response;
        if (response.ok) {
            response.headersDone = true;
            return response; // stopped on purpose at an error status
        }
        // Reached when onBody stopped a 2xx transfer that had no onHeaders callback.
        response.canceled = true;
        response.error = u"transfer stopped"_s;
        return response;
    }
    response.canceled = rc == CURLE_ABORTED_BY_CALLBACK;
    response.timedOut = rc == CURLE_OPERATION_TIMEDOUT;
    response.error = errbuf[0] ? QString::fromUtf8(errbuf) : QString::fromUtf8(curl_easy_strerror(rc));
    return response;
}

} // namespace kelora
