#include "native_fetch.h"

#include "host_bridge.h"
#include "http_client.h"
#include "http_status.h"

using namespace Qt::StringLiterals;

namespace kelora {

Result<QString> fetchUrl(const QString& url, int timeoutMs) {
    if (const Status ready = HttpClient::init(); !ready)
        return Result<QString>::fail(u"Failed to build HTTP client: "_s + ready.error());
    HttpRequest request;
    request.url = url;
    request.timeoutMs = timeoutMs;
    const HttpResponse reply = HttpClient::perform(request);
    if (reply.ok && !isSuccess(reply.status))
        return Result<QString>::fail(u"HTTP %1 from %2"_s.arg(httpStatusText(reply.status), url));
    if (!reply.ok) {
        // Once a 2xx header block has arrived, a failure belongs to reading the body.
        if (reply.headersDone && isSuccess(reply.status))
            return Result<QString>::fail(u"Failed to read response body: "_s + reply.error);
        return Result<QString>::fail(u"Failed to fetch %1: %2"_s.arg(url, reply.error));
    }
    return Result<QString>::ok(QString::fromUtf8(reply.body));
}

void registerFetchCommands(HostBridge& bridge) {
    bridge.registerCommand({"fetch_url", {{"url"}}, CommandSpec::Runs::Worker, [](const QJsonObject& a) {
                                auto r = fetchUrl(a.value("url").toString());
                                return r ? CommandResult::ok(r.value()) : CommandResult::fail(r.error());
                            }});
}

} // namespace kelora
