#include "support/FakeHTTPClient.h"

#include "Core/Error.h"

#include <QTimer>

#include <QCoroTimer>

#include <chrono>
#include <deque>

struct FakeHTTPClient::State {
    std::deque<Reply> replies;
    QList<HTTPRequest> requests;
    int cancelled = 0;
};

namespace {

QCoro::Task<> nextTurn(std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
}

QCoro::Task<> feedBody(FakeHTTPClient::Reply reply, Async::StreamWriter<QByteArray> writer,
                       TaskHandle task, std::shared_ptr<int> cancelled) {
    const TaskHandle readerTask = writer.task();
    auto stopped = [&]() {
        return task.isCancelled() || readerTask.isCancelled();
    };
    for (const QByteArray& piece : std::as_const(reply.pieces)) {
        co_await nextTurn();
        if (stopped()) {
            *cancelled += 1;
            writer.fail(SystemError(QStringLiteral("已取消。")));
            co_return;
        }
        writer.send(piece);
    }
    if (reply.holdOpen) {
        while (!stopped()) {
            co_await nextTurn(std::chrono::milliseconds(5));
        }
        *cancelled += 1;
        writer.fail(SystemError(QStringLiteral("已取消。")));
        co_return;
    }
    co_await nextTurn();
    if (reply.failureAfterPieces) {
        writer.fail(reply.failureAfterPieces);
    } else {
        writer.finish();
    }
}

} // namespace

FakeHTTPClient::Reply FakeHTTPClient::answer(qint64 status, QList<QByteArray> pieces) {
    Reply reply;
    reply.status = status;
    reply.pieces = std::move(pieces);
    return reply;
}

FakeHTTPClient::FakeHTTPClient()
    : m_state(std::make_shared<State>()) {
}

void FakeHTTPClient::enqueue(Reply reply) {
    m_state->replies.push_back(std::move(reply));
}

QList<HTTPRequest> FakeHTTPClient::requests() const {
    return m_state->requests;
}

int FakeHTTPClient::cancelledTransfers() const {
    return m_state->cancelled;
}

QCoro::Task<HTTPBytesResult> FakeHTTPClient::bytes(HTTPRequest request, TaskHandle task) {
    const auto state = m_state;
    state->requests.append(request);
    Reply reply;
    if (state->replies.empty()) {
        reply.failureBeforeHead =
            std::make_exception_ptr(SystemError(QStringLiteral("FakeHTTPClient: no reply queued")));
    } else {
        reply = state->replies.front();
        state->replies.pop_front();
    }
    co_await nextTurn();
    if (task.isCancelled()) {
        throw SystemError(QStringLiteral("已取消。"));
    }
    if (reply.failureBeforeHead) {
        std::rethrow_exception(reply.failureBeforeHead);
    }
    auto [body, writer] = Async::makeStream<QByteArray>();
    HTTPBytesResult result{HTTPResponse{reply.status, reply.headers}, std::move(body)};
    auto cancelled = std::shared_ptr<int>(state, &state->cancelled);
    feedBody(std::move(reply), std::move(writer), task, cancelled);
    co_return std::move(result);
}

QCoro::Task<HTTPDataResult> FakeHTTPClient::data(HTTPRequest request, TaskHandle task) {
    HTTPBytesResult answer = co_await bytes(std::move(request), task);
    const qint64 limit = HTTPBodyLimit::forStatus(answer.response.statusCode);
    BoundedBody body = co_await readBody(std::move(answer.body), limit);
    co_return HTTPDataResult{std::move(body.bytes), answer.response, body.truncated};
}
