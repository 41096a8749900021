#pragma once

#include "Core/Async/Stream.h"
#include "Core/Async/TaskHandle.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <optional>
#include <utility>

using HTTPHeaderList = QList<std::pair<QByteArray, QByteArray>>;

// A finished HTTP request.
struct HTTPRequest {
    QByteArray method = "GET";
    QUrl url;
    // In the order they were set; at most one per name ignoring case.
    HTTPHeaderList headers;
    QByteArray body;
    // The longest wait for the connection or for more data; not a limit on
    // the whole exchange.
    std::chrono::milliseconds timeout{60000};

    // Sets a header, replacing one of the same name in any letter case.
    void setHeader(const QByteArray& name, const QByteArray& value);
    std::optional<QByteArray> header(const QByteArray& name) const;
};

// The transport's description of an answer.
struct HTTPResponse {
    // Absent when the answer is not an HTTP response.
    std::optional<qint64> statusCode;
    HTTPHeaderList headers;
};

// How much of a body that is not read as a stream is taken: the rest is
// discarded unread (the transfer is aborted), so a proxy that answers with a
// page of megabytes costs neither the memory nor the time to lay it out.
namespace HTTPBodyLimit {
// An answer whose status is outside 200 to 299: only its text is used.
inline constexpr qint64 failure = 64 * 1024;
// A whole 2xx answer (one JSON reply of the model, long ones included).
inline constexpr qint64 success = 4 * 1024 * 1024;

// The limit for a body of this status (nullopt: not an HTTP answer).
qint64 forStatus(std::optional<qint64> status);
} // namespace HTTPBodyLimit

struct HTTPDataResult {
    // At most HTTPBodyLimit::forStatus() bytes.
    QByteArray body;
    HTTPResponse response;
    // The body went on past the limit: `body` holds its beginning.
    bool truncated = false;
};

struct HTTPBytesResult {
    HTTPResponse response;
    // The body as it arrives; fails with a SystemError when the transfer
    // breaks or times out. Dropping it aborts the transfer.
    Async::Stream<QByteArray> body;
};

struct BoundedBody {
    QByteArray bytes;
    bool truncated = false;
};

// Reads a body up to `limit` bytes. A longer one is cut there and its
// stream dropped, which aborts the transfer; a failure while reading is
// rethrown unchanged.
QCoro::Task<BoundedBody> readBody(Async::Stream<QByteArray> body, qint64 limit);

// The HTTP seam of the model clients.
//
// Both operations fail with a SystemError (its description is the system's
// text for the failure) when no answer arrives: no connection, a timeout, a
// cancelled task. Any HTTP status is an answer, not a failure. Cancelling
// the task aborts the transfer. Called on the main thread.
class HTTPClientProtocol {
public:
    virtual ~HTTPClientProtocol() = default;

    // Completes once the whole body has arrived, or the part of it that
    // HTTPBodyLimit allows for its status (the transfer is then aborted).
    virtual QCoro::Task<HTTPDataResult> data(HTTPRequest request, TaskHandle task) = 0;
    // Completes once the status and headers have arrived.
    virtual QCoro::Task<HTTPBytesResult> bytes(HTTPRequest request, TaskHandle task) = 0;
};
