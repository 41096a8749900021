#include "support/FakeModelClient.h"

#include "Core/Error.h"

#include <QCoreApplication>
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

// Hands over the fragment at `next` on a later turn of the event loop, then
// the one after it, and ends the reply on the turn after the last (unless it
// is held open). Timer callbacks rather than a coroutine: a delivery still
// waiting when the process ends goes with the event loop's timers instead
// of leaving a suspended coroutine behind.
void deliver(std::shared_ptr<const FakeModelClient::Reply> reply,
             Async::StreamWriter<QString> writer, qsizetype next = 0) {
    if (next == reply->fragments.size() && reply->holdOpen) {
        return;
    }
    QTimer::singleShot(0, QCoreApplication::instance(), [reply, writer, next]() {
        if (next < reply->fragments.size()) {
            if (writer.send(reply->fragments.at(next))) {
                deliver(reply, writer, next + 1);
            }
        } else if (reply->failure) {
            writer.fail(reply->failure);
        } else {
            writer.finish();
        }
    });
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
    deliver(std::make_shared<const Reply>(reply), std::move(writer));
    return std::move(reader);
}
