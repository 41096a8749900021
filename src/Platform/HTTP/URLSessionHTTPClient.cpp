#include "Platform/HTTP/URLSessionHTTPClient.h"

#include "Core/Async/EventLoop.h"
#include "Core/Error.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>

#include <memory>

namespace {

const QString timeoutText = QStringLiteral("请求超时。");
const QString cancelledText = QStringLiteral("已取消。");

std::optional<qint64> statusOf(const QNetworkReply* reply) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        return std::nullopt;
    }
    return status.toLongLong();
}

// A 3xx head that Qt may still follow: its body is not the answer.
bool mayBeFollowed(const QNetworkReply* reply) {
    const auto status = statusOf(reply);
    if (!status) {
        return false;
    }
    switch (*status) {
    case 301:
    case 302:
    case 303:
    case 305:
    case 307:
    case 308:
        return reply->hasRawHeader("Location");
    default:
        return false;
    }
}

// The errors by which Qt reports an HTTP status (or a redirect it refused):
// the answer itself, not a failure of the transfer.
bool isStatusError(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentReSendError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::TooManyRedirectsError:
        return true;
    default:
        return false;
    }
}

// What went wrong, said in the user's language; Qt's own text follows it.
QString failureSentence(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("服务器拒绝了连接。");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("服务器关闭了连接。");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("找不到服务器，请检查连接 URL。");
    case QNetworkReply::TimeoutError:
        return QStringLiteral("连接超时。");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("无法建立安全连接（TLS 握手失败）。");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return QStringLiteral("网络暂时不可用。");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return QStringLiteral("无法通过代理服务器连接。");
    case QNetworkReply::ProtocolUnknownError:
        return QStringLiteral("不支持这个地址的协议。");
    case QNetworkReply::ProtocolFailure:
        return QStringLiteral("服务器的回应不符合 HTTP 协议。");
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("重定向次数过多。");
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("服务器要求重定向到不安全的地址。");
    default:
        return QStringLiteral("网络请求失败。");
    }
}

// The failure of a transfer: before the answer's head, or while its body
// was read (the answer then stops short).
QString failureText(const QNetworkReply* reply, bool whileReadingBody) {
    QString text = failureSentence(reply->error());
    if (whileReadingBody) {
        text.prepend(QStringLiteral("回答未接收完整："));
    }
    const QString detail = reply->errorString().trimmed();
    if (!detail.isEmpty()) {
        text += QStringLiteral("（") + detail + QStringLiteral("）");
    }
    return text;
}

// One request in flight: what the reply's signals have told so far.
class Transfer {
public:
    explicit Transfer(Async::StreamWriter<QByteArray> body)
        : body(std::move(body)) {}

    QPointer<QNetworkReply> reply;
    Async::StreamWriter<QByteArray> body;
    HTTPResponse response;
    bool headKnown = false;
    bool finished = false;
    bool cancelledByUs = false;
    std::exception_ptr failure;
    std::coroutine_handle<> headWaiter;
    TaskHandle::Subscription callerCancel;
    TaskHandle::Subscription readerCancel;

    void cancel() {
        if (finished || !reply) {
            return;
        }
        cancelledByUs = true;
        reply->abort();
    }

    void takeHead() {
        if (headKnown) {
            return;
        }
        headKnown = true;
        response.statusCode = statusOf(reply);
        response.headers = reply->rawHeaderPairs();
        wakeHeadWaiter();
    }

    void wakeHeadWaiter() {
        if (headWaiter) {
            Async::resumeLater(std::exchange(headWaiter, {}));
        }
    }

    void readAvailable() {
        if (!reply->isOpen()) {
            return;
        }
        const QByteArray chunk = reply->readAll();
        if (!chunk.isEmpty()) {
            body.send(chunk);
        }
    }

    void onMetaDataChanged() {
        if (statusOf(reply) && !mayBeFollowed(reply)) {
            takeHead();
        }
    }

    void onReadyRead() {
        if (!headKnown && mayBeFollowed(reply)) {
            return;
        }
        takeHead();
        readAvailable();
    }

    void onFinished() {
        finished = true;
        const QNetworkReply::NetworkError error = reply->error();
        const bool answered = statusOf(reply).has_value();
        if (cancelledByUs) {
            failure = std::make_exception_ptr(SystemError(cancelledText));
        } else if (error == QNetworkReply::OperationCanceledError) {
            // Qt's transfer timeout aborts the reply the way abort() does.
            failure = std::make_exception_ptr(SystemError(timeoutText));
        } else if (error != QNetworkReply::NoError && !(answered && isStatusError(error))) {
            failure = std::make_exception_ptr(SystemError(failureText(reply, headKnown)));
        }

        if (!failure) {
            takeHead();
            readAvailable();
            body.finish();
        } else if (headKnown) {
            body.fail(failure);
        }
        wakeHeadWaiter();
        reply->deleteLater();
    }
};

struct HeadAwaiter {
    Transfer* transfer;

    bool await_ready() const { return transfer->headKnown || transfer->finished; }
    void await_suspend(std::coroutine_handle<> waiter) { transfer->headWaiter = waiter; }
    void await_resume() const {}
};

} // namespace

URLSessionHTTPClient::URLSessionHTTPClient() = default;

URLSessionHTTPClient::~URLSessionHTTPClient() = default;

URLSessionHTTPClient& URLSessionHTTPClient::shared() {
    static URLSessionHTTPClient instance;
    return instance;
}

QNetworkAccessManager* URLSessionHTTPClient::manager() {
    Q_ASSERT_X(QThread::currentThread() == QCoreApplication::instance()->thread(),
               "URLSessionHTTPClient", "requests are made on the main thread");
    if (!m_manager) {
        m_manager = new QNetworkAccessManager(QCoreApplication::instance());
    }
    return m_manager;
}

QCoro::Task<HTTPBytesResult> URLSessionHTTPClient::bytes(HTTPRequest request, TaskHandle task) {
    if (task.isCancelled()) {
        throw SystemError(cancelledText);
    }
    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::SameOriginRedirectPolicy);
    networkRequest.setTransferTimeout(static_cast<int>(request.timeout.count()));
    for (const auto& [name, value] : request.headers) {
        networkRequest.setRawHeader(name, value);
    }

    auto [bodyStream, bodyWriter] = Async::makeStream<QByteArray>();
    auto transfer = std::make_shared<Transfer>(std::move(bodyWriter));
    QNetworkReply* reply =
        manager()->sendCustomRequest(networkRequest, request.method, request.body);
    transfer->reply = reply;
    // The connections keep the transfer alive until the reply is deleted.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply,
                     [transfer]() { transfer->onMetaDataChanged(); });
    QObject::connect(reply, &QNetworkReply::readyRead, reply,
                     [transfer]() { transfer->onReadyRead(); });
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [transfer]() { transfer->onFinished(); });
    std::weak_ptr<Transfer> weak = transfer;
    auto cancel = [weak]() {
        if (const auto alive = weak.lock()) {
            alive->cancel();
        }
    };
    transfer->callerCancel = task.onCancelled(cancel);
    transfer->readerCancel = transfer->body.task().onCancelled(cancel);

    co_await HeadAwaiter{transfer.get()};
    if (!transfer->headKnown) {
        std::rethrow_exception(transfer->failure);
    }
    co_return HTTPBytesResult{transfer->response, std::move(bodyStream)};
}

QCoro::Task<HTTPDataResult> URLSessionHTTPClient::data(HTTPRequest request, TaskHandle task) {
    HTTPBytesResult answer = co_await bytes(std::move(request), task);
    const qint64 limit = HTTPBodyLimit::forStatus(answer.response.statusCode);
    BoundedBody body = co_await readBody(std::move(answer.body), limit);
    co_return HTTPDataResult{std::move(body.bytes), answer.response, body.truncated};
}
