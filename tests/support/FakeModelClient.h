#pragma once

#include "Services/ModelClient.h"

#include <QList>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>

// A scripted model client for view-model tests. Each request takes the next
// queued reply and is recorded. A streamed reply delivers each fragment on
// its own later turn of the event loop, then ends or fails; a reply that is
// held open stays open until the test drives it through openStream().
class FakeModelClient : public ModelClientProtocol {
public:
    struct Call {
        QList<DeepSeek::Message> messages;
        double temperature = 0;
        bool streamed = false;
    };

    struct Reply {
        QStringList fragments;
        // Ends the stream (or the whole request) after the fragments.
        std::exception_ptr failure;
        bool holdOpen = false;
    };

    static Reply answer(QStringList fragments);
    static Reply failure(std::exception_ptr failure, QStringList fragmentsBefore = {});
    template <typename E> static Reply failure(const E& error, QStringList fragmentsBefore = {}) {
        return failure(std::make_exception_ptr(error), std::move(fragmentsBefore));
    }
    // Delivers the fragments, then stays open.
    static Reply held(QStringList fragments = {});

    FakeModelClient();

    void enqueue(Reply reply);
    QList<Call> calls() const;
    Call lastCall() const;

    // The writer of the index-th held stream (in call order): send, finish
    // or fail it; isOpen() turns false once the reader cancelled.
    Async::StreamWriter<QString> openStream(int index = 0) const;
    int heldStreamCount() const;
    // Streams whose reader cancelled or let go before they ended.
    int cancelledStreams() const;

    QCoro::Task<QString> complete(QList<DeepSeek::Message> messages, double temperature,
                                  TaskHandle task = TaskHandle()) const override;
    FragmentStream stream(QList<DeepSeek::Message> messages, double temperature) const override;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
