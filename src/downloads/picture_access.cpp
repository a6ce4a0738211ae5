/*
 * Serves pictures through the QNetworkAccessManager interface but transfers them with HttpClient,
 * under the same address rule as downloads. createRequest hands back a PictureReply at once, which
 * is settled later from the disk cache or by fetchPicture on the io pool; the handler stores a
 * good body, then calls succeed or fail. Both ignore a reply that is already finished. The worker
 * shares only the cancel flag with the reply.
 */
#include "picture_access.h"

#include "download_url.h"
#include "host/http_client.h"
#include "platform/async.h"

#include <QAbstractNetworkCache>
#include <QAtomicInt>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;

namespace kelora {

Status validatePictureUrl(const QString& url) {
    return validateDownloadUrl(url);
}

namespace {

// With ok set, body holds the whole picture and contentType may be empty; otherwise error and code
// tell why and body is empty.
struct Fetched {
    bool ok = false;
    QByteArray body;
    QByteArray contentType;
    QString error;
    QNetworkReply::NetworkError code = QNetworkReply::UnknownNetworkError;
};

// Blocks until the transfer ends, so the callback can fill locals by reference. The shared pointer
// is held by value because request.cancel is a raw pointer that must stay valid even if the reply
// is deleted meanwhile.
Fetched fetchPicture(const QString& url, std::shared_ptr<std::atomic<bool>> cancel) {
    Fetched out;
    bool tooBig = false;
    HttpRequest request;
    request.url = url;
    request.timeoutMs = PictureAccessFactory::timeoutMs;
    request.cancel = cancel.get();
    request.redirectCheck = validatePictureUrl;
    request.outsideAddressesOnly = true;
    request.onBody = [&out, &tooBig](const char* data, size_t size) {
        // Checked before appending, so the body never grows past maxBytes; a picture of exactly
        // that size is accepted.
        if (out.body.size() + static_cast<qint64>(size) > PictureAccessFactory::maxBytes) {
            tooBig = true;
            return false;
        }
        out.body.append(data, static_cast<qsizetype>(size));
        return true;
    };
    const HttpResponse reply = HttpClient::perform(request);
    // Tested first because stopping from the callback also leaves the reply not ok, which would
    // hide the size behind a general network error.
    if (tooBig) {
        out.error = u"Picture is larger than %1 bytes"_s.arg(PictureAccessFactory::maxBytes);
        out.code = QNetworkReply::UnknownContentError;
    } else if (reply.refused) {
        out.error = *reply.refused;
        out.code = QNetworkReply::ContentAccessDenied;
    } else if (!reply.ok) {
        out.error = reply.error;
        out.code = reply.timedOut ? QNetworkReply::TimeoutError : QNetworkReply::UnknownNetworkError;
    } else if (!isSuccess(reply.status)) {
        out.error = u"HTTP %1"_s.arg(reply.status);
        out.code = QNetworkReply::ContentNotFoundError;
    } else {
        out.ok = true;
        out.contentType = reply.headers.value("content-type").value_or(QByteArray());
    }
    if (!out.ok)
        out.body.clear();
    return out;
}

// A reply whose body is in memory once it finishes; its signals always come from the event loop.
class PictureReply : public QNetworkReply {
public:
    PictureReply(const QNetworkRequest& request, QObject* parent) : QNetworkReply(parent) {
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::GetOperation);
        // Unbuffered, so QIODevice keeps no second copy and m_offset alone tracks how far the
        // reader has come.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    const std::shared_ptr<std::atomic<bool>>& cancelFlag() const { return m_cancel; }

    // Finishes the reply within this call instead of waiting for the worker, which is given the
    // flag through request.cancel. A late result from the worker then meets isFinished and is
    // dropped.
    void abort() override {
        m_cancel->store(true);
        if (!isFinished())
            fail(OperationCanceledError, u"Operation canceled"_s);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_data.size() - m_offset + QIODevice::bytesAvailable(); }

    // Data, attributes and headers are in place before the first signal, since handlers may read
    // them at once. The status is 200 for a stored copy as well as a fetched one.
    void succeed(QByteArray data, const QByteArray& contentType) {
        if (isFinished())
            return;
        m_data = std::move(data);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
        if (!contentType.isEmpty())
            setHeader(QNetworkRequest::ContentTypeHeader, QString::fromLatin1(contentType));
        setHeader(QNetworkRequest::ContentLengthHeader, m_data.size());
        emit metaDataChanged();
        emit downloadProgress(m_data.size(), m_data.size());
        emit readyRead();
        setFinished(true);
        emit finished();
    }
    void fail(NetworkError code, const QString& text) {
        if (isFinished())
            return;
        setError(code, text);
        emit errorOccurred(code);
        setFinished(true);
        emit finished();
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        // With 10 bytes held and 8 read, a request for 4 copies 2. After that, -1 means no more
        // will come, while 0 means nothing yet.
        const qint64 n = std::min<qint64>(maxSize, m_data.size() - m_offset);
        if (n <= 0)
            return isFinished() ? -1 : 0;
        std::memcpy(data, m_data.constData() + m_offset, static_cast<size_t>(n));
        m_offset += n;
        return n;
    }

private:
    QByteArray m_data;
    qint64 m_offset = 0;
    std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);
};

class PictureAccessManager : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice*) override {
        auto* reply = new PictureReply(request, this);
        const QUrl url = request.url();
        const QString text = url.toString(QUrl::FullyEncoded);
        // Queued so that the caller gets the reply and can connect to its signals before it
        // settles. A reply deleted first takes the pending call with it.
        const auto later = [reply](auto f) {
            QMetaObject::invokeMethod(reply, std::move(f), Qt::QueuedConnection);
        };
        if (op != GetOperation) {
            later([reply] {
                reply->fail(QNetworkReply::OperationNotImplementedError, u"Not a picture request"_s);
            });
            return reply;
        }
        // Comes before the cache lookup, so the rule holds for stored copies too.
        if (const Status allowed = validatePictureUrl(text); !allowed) {
            later([reply, why = allowed.error()] { reply->fail(QNetworkReply::ContentAccessDenied, why); });
            return reply;
        }
        // Logos and posters hardly change: a stored copy is good enough.
        if (QAbstractNetworkCache* stored = cache()) {
            // The cache hands over ownership of the device. The copy's age and the request's own
            // cache settings are not looked at.
            std::unique_ptr<QIODevice> body(stored->data(url));
            if (body) {
                QByteArray bytes = body->readAll();
                const auto headers = stored->metaData(url).rawHeaders();
                QByteArray type;
                for (const auto& [name, value] : headers)
                    if (name.compare("content-type", Qt::CaseInsensitive) == 0)
                        type = value;
                later([reply, bytes = std::move(bytes), type] { reply->succeed(bytes, type); });
                return reply;
            }
        }
        // The cache may be gone when the transfer ends, so it is watched through QPointer and used
        // in the handler, not on the worker.
        QPointer<QAbstractNetworkCache> storeIn = cache();
        startOn(Pool::Io, [text, cancel = reply->cancelFlag()] {
            return fetchPicture(text, cancel);
        }).then(reply, [reply, url, storeIn](const Fetched& fetched) {
            if (!fetched.ok) {
                reply->fail(fetched.code, fetched.error);
                return;
            }
            // Storing is best effort: the reply gets the body whether or not the cache takes it.
            if (storeIn) {
                QNetworkCacheMetaData meta;
                meta.setUrl(url);
                meta.setSaveToDisk(true);
                meta.setRawHeaders({{"Content-Type", fetched.contentType}});
                meta.setAttributes({{QNetworkRequest::HttpStatusCodeAttribute, 200}});
                if (QIODevice* out = storeIn->prepare(meta)) {
                    if (out->write(fetched.body) == fetched.body.size())
                        storeIn->insert(out);
                    else
                        storeIn->remove(url);
                }
            }
            reply->succeed(fetched.body, fetched.contentType);
        });
        return reply;
    }
};

} // namespace

QNetworkAccessManager* PictureAccessFactory::create(QObject* parent) {
    // The engine makes one manager per loading thread; a disk cache must not share its folder.
    static QAtomicInt made;
    auto* manager = new PictureAccessManager(parent);
    auto* cache = new QNetworkDiskCache(manager);
    // The counter is shared by all managers in the process, giving folders 0, 1, 2 and so on.
    // Relaxed order is enough because only uniqueness matters. cacheBytes limits each folder, not
    // their sum.
    cache->setCacheDirectory(m_cacheDir + u"/%1"_s.arg(made.fetchAndAddRelaxed(1)));
    cache->setMaximumCacheSize(cacheBytes);
    manager->setCache(cache);
    return manager;
}

} // namespace kelora
