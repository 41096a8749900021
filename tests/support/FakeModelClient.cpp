#include "support/FakeModelClient.h"

#include "Core/Error.h"

#include <QTimer>

#include <QCoroTimer>

#include <deque>

struct FakeModelClient::State {
    std::deque<Reply> replies;
    QList<Call> calls;
    QList<Async::StreamWriter<QString>> held;
    int cancelled = 0;
    std::vector<TaskHandle::Subscription> watches;

    Reply takeReply() {
        if (replies.empty()) {
            return failure(SystemError(QStringLiteral("FakeModelClient: no reply queued")));
        }
        Reply reply = replies.front();
        replies.pop_front();
        return reply;
    }
};

namespace {

QCoro::Task<> nextTurn() {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
}

QCoro::Task<> deliver(FakeModelClient::Reply reply, Async::StreamWriter<QString> writer) {
    for (const QString& fragment : std::as_const(reply.fragments)) {
        co_await nextTurn();
        if (!writer.send(fragment)) {
            co_return;
        }
    }
    if (reply.holdOpen) {
        co_return;
    }
    co_await nextTurn();
    if (reply.failure) {
        writer.fail(reply.failure);
    } else {
        writer.finish();
    }
}

} // namespace

FakeModelClient::Reply FakeModelClient::answer(QStringList fragments) {
    return Reply{std::move(fragments), nullptr, false};
}

FakeModelClient::Reply FakeModelClient::failure(std::exception_ptr failure,
                                                QStringList fragmentsBefore) {
    return Reply{std::move(fragmentsBefore), std::move(failure), false};
}

FakeModelClient::Reply FakeModelClient::held(QStringList fragments) {
    return Reply{std::move(fragments), nullptr, true};
}

FakeModelClient::FakeModelClient()
    : m_state(std::make_shared<State>()) {
}

void FakeModelClient::enqueue(Reply reply) {
    m_state->replies.push_back(std::move(reply));
}

QList<FakeModelClient::Call> FakeModelClient::calls() const {
    return m_state->calls;
}

FakeModelClient::Call FakeModelClient::lastCall() const {
    return m_state->calls.isEmpty() ? Call{} : m_state->calls.last();
}

Async::StreamWriter<QString> FakeModelClient::openStream(int index) const {
    return m_state->held.at(index);
}

int FakeModelClient::heldStreamCount() const {
    return static_cast<int>(m_state->held.size());
}

int FakeModelClient::cancelledStreams() const {
    return m_state->cancelled;
}

QCoro::Task<QString> FakeModelClient::complete(QList<DeepSeek::Message> messages,
                                               double temperature, TaskHandle task) const {
    const auto state = m_state;
    state->calls.append(Call{messages, temperature, false});
    const Reply reply = state->takeReply();
    co_await nextTurn();
    while (reply.holdOpen && !task.isCancelled()) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(5);
        co_await timer;
    }
    if (task.isCancelled()) {
        throw SystemError(QStringLiteral("已取消。"));
    }
    if (reply.failure) {
        std::rethrow_exception(reply.failure);
    }
    co_return reply.fragments.join(QString());
}

FragmentStream FakeModelClient::stream(QList<DeepSeek::Message> messages,
                                       double temperature) const {
    m_state->calls.append(Call{messages, temperature, true});
    const Reply reply = m_state->takeReply();
    auto [reader, writer] = Async::makeStream<QString>();
    std::weak_ptr<State> weak = m_state;
    m_state->watches.push_back(writer.task().onCancelled([weak]() {
        if (const auto state = weak.lock()) {
            state->cancelled += 1;
        }
    }));
    if (reply.holdOpen) {
        m_state->held.append(writer);
    }
    deliver(reply, std::move(writer));
    return std::move(reader);
}
