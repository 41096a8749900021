#include "Services/EventStream.h"

#include "Core/TextUtilities.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>

void LineSplitter::feed(QByteArrayView bytes, QList<QByteArrayView>& lines) {
    // An empty read may have no data at all, and memchr must not see null.
    if (bytes.isEmpty()) {
        return;
    }
    const char* data = bytes.data();
    const qsizetype size = bytes.size();
    qsizetype position = 0;
    if (m_afterCR) {
        m_afterCR = false;
        if (data[0] == '\n') {
            position = 1;
        }
    }
    const char* end = data + size;
    // The next LF and the next CR (memchr is far quicker than a byte loop),
    // each searched for again only once the lines went past it: a stream of
    // lone CRs costs no more than one of LFs.
    const auto next = [end](const char* from, char c) {
        const void* found = std::memchr(from, c, end - from);
        return found ? static_cast<const char*>(found) : end;
    };
    const char* nextLF = next(data + position, '\n');
    const char* nextCR = next(data + position, '\r');
    while (position < size) {
        const char* begin = data + position;
        if (nextLF < begin) {
            nextLF = next(begin, '\n');
        }
        if (nextCR < begin) {
            nextCR = next(begin, '\r');
        }
        const char* terminator = std::min(nextLF, nextCR);
        if (terminator == end) {
            m_pending.append(begin, end - begin);
            return;
        }
        if (m_pending.isEmpty()) {
            lines.append(QByteArrayView(begin, terminator - begin));
        } else {
            // Only the first line of a read can be joined to earlier bytes.
            m_pending.append(begin, terminator - begin);
            m_joined = std::exchange(m_pending, QByteArray());
            lines.append(m_joined);
        }
        position = terminator - data + 1;
        if (*terminator == '\r') {
            if (position < size) {
                if (data[position] == '\n') {
                    ++position;
                }
            } else {
                m_afterCR = true;
            }
        }
    }
}

std::optional<QByteArray> LineSplitter::finish() {
    m_afterCR = false;
    if (m_pending.isEmpty()) {
        return std::nullopt;
    }
    return std::exchange(m_pending, QByteArray());
}

namespace {

bool isASCIIWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isSpaceOrTab(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

std::optional<QByteArray> dataPayload(QByteArrayView line) {
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isASCIIWhitespace(line.at(begin))) {
        ++begin;
    }
    while (end > begin && isASCIIWhitespace(line.at(end - 1))) {
        --end;
    }
    QByteArrayView trimmed = line.sliced(begin, end - begin);
    QByteArray owned;
    bool isOwned = false;
    if (!trimmed.isEmpty() && (static_cast<unsigned char>(trimmed.front()) >= 0x80 ||
                               static_cast<unsigned char>(trimmed.back()) >= 0x80)) {
        // Possibly Unicode white space at an end: the slow, exact path.
        owned = TextUtilities::trimmed(QString::fromUtf8(trimmed)).toUtf8();
        trimmed = owned;
        isOwned = true;
    }
    if (!trimmed.startsWith("data:")) {
        return std::nullopt;
    }
    qsizetype payloadBegin = 5;
    qsizetype payloadEnd = trimmed.size();
    while (payloadBegin < payloadEnd && isSpaceOrTab(trimmed.at(payloadBegin))) {
        ++payloadBegin;
    }
    while (payloadEnd > payloadBegin && isSpaceOrTab(trimmed.at(payloadEnd - 1))) {
        --payloadEnd;
    }
    const QByteArrayView payload = trimmed.sliced(payloadBegin, payloadEnd - payloadBegin);
    if (isOwned) {
        return payload.toByteArray();
    }
    // Points into the caller's line: no copy on the hot path.
    return QByteArray::fromRawData(payload.data(), payload.size());
}

std::optional<QString> utf8Text(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

bool isSuccessStatus(qint64 status) {
    return status >= 200 && status <= 299;
}

QCoro::Task<QByteArray> fetchWholeAnswer(std::shared_ptr<HTTPClientProtocol> httpClient,
                                         HTTPRequest request, HTTPErrorMapper mapHTTPError,
                                         SecretMask mask, TaskHandle task) {
    HTTPDataResult answer;
    try {
        answer = co_await httpClient->data(std::move(request), task);
    } catch (const DeepSeekError& error) {
        throw mask.apply(error);
    } catch (...) {
        throw mask.apply(DeepSeekError::transport(describeError(std::current_exception())));
    }
    if (!answer.response.statusCode) {
        throw DeepSeekError::invalidResponse();
    }
    const qint64 status = *answer.response.statusCode;
    if (!isSuccessStatus(status)) {
        throw mask.apply(mapHTTPError(status, answer.body, answer.truncated));
    }
    if (answer.truncated) {
        throw DeepSeekError::decoding(QStringLiteral("回答超过 %1 MB，已停止接收。")
                                          .arg(HTTPBodyLimit::success / (1024 * 1024)));
    }
    co_return answer.body;
}

QCoro::Task<> relayEventStream(std::shared_ptr<HTTPClientProtocol> httpClient, HTTPRequest request,
                               std::shared_ptr<EventLineReader> reader,
                               HTTPErrorMapper mapHTTPError, SecretMask mask,
                               Async::StreamWriter<QString> writer) {
    const TaskHandle task = writer.task();
    HTTPBytesResult answer;
    try {
        answer = co_await httpClient->bytes(std::move(request), task);
    } catch (...) {
        writer.fail(mask.apply(DeepSeekError::transport(describeError(std::current_exception()))));
        co_return;
    }
    if (!writer.isOpen()) {
        co_return;
    }
    if (!answer.response.statusCode) {
        writer.fail(DeepSeekError::invalidResponse());
        co_return;
    }
    const qint64 status = *answer.response.statusCode;

    try {
        if (!isSuccessStatus(status)) {
            const BoundedBody body =
                co_await readBody(std::move(answer.body), HTTPBodyLimit::failure);
            writer.fail(mask.apply(mapHTTPError(status, body.bytes, body.truncated)));
            co_return;
        }

        LineSplitter splitter;
        QList<QByteArrayView> lines;
        QStringList fragments;
        // False when the stream ended here or its reader went away.
        auto handle = [&](QByteArrayView line) {
            if (!writer.isOpen()) {
                return false;
            }
            fragments.clear();
            const bool more = reader->readLine(line, fragments);
            for (const QString& fragment : std::as_const(fragments)) {
                writer.send(fragment);
            }
            if (!more) {
                writer.finish();
            }
            return more && writer.isOpen();
        };
        while (auto chunk = co_await answer.body.next()) {
            lines.clear();
            splitter.feed(*chunk, lines);
            for (const QByteArrayView line : std::as_const(lines)) {
                if (!handle(line)) {
                    co_return;
                }
            }
        }
        if (const auto last = splitter.finish()) {
            if (!handle(*last)) {
                co_return;
            }
        }
        writer.finish();
    } catch (...) {
        writer.fail(mask.apply(std::current_exception()));
    }
}
