#include "Platform/HTTP/HTTPClientProtocol.h"

namespace {

bool sameName(const QByteArray& a, const QByteArray& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

void HTTPRequest::setHeader(const QByteArray& name, const QByteArray& value) {
    for (auto& entry : headers) {
        if (sameName(entry.first, name)) {
            // The new name's letter case is the one sent.
            entry = {name, value};
            return;
        }
    }
    headers.append({name, value});
}

std::optional<QByteArray> HTTPRequest::header(const QByteArray& name) const {
    for (const auto& entry : headers) {
        if (sameName(entry.first, name)) {
            return entry.second;
        }
    }
    return std::nullopt;
}

namespace HTTPBodyLimit {

qint64 forStatus(std::optional<qint64> status) {
    return status && *status >= 200 && *status <= 299 ? success : failure;
}

} // namespace HTTPBodyLimit

QCoro::Task<BoundedBody> readBody(Async::Stream<QByteArray> body, qint64 limit) {
    BoundedBody result;
    while (auto chunk = co_await body.next()) {
        const qint64 room = limit - result.bytes.size();
        if (chunk->size() > room) {
            result.bytes += chunk->left(room);
            result.truncated = true;
            // Nothing more is read: dropping the stream aborts the transfer.
            body.cancel();
            break;
        }
        result.bytes += *chunk;
    }
    co_return result;
}
