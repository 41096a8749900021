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
