#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The explicit cancellation of one piece of asynchronous work.
//
// QCoro tasks cannot be cancelled and a dropped task still runs to its end,
// so every coroutine that can be abandoned takes a TaskHandle by value and
// checks it after each suspension:
//
//     QCoro::Task<> ViewModel::run(TaskHandle task, ...) {
//         auto stream = client->stream(messages, 0.2);
//         stream.cancelWith(task);              // cancelling ends the stream
//         while (auto fragment = co_await stream.next()) {
//             if (task != m_task) co_return;     // a newer task owns the state
//             m_text += *fragment;
//         }
//     }
//
// A holder keeps exactly one handle per kind of work. Starting new work
// cancels the old handle (or just replaces it) and stores a fresh one:
//
//     m_task.cancel();
//     m_task = TaskHandle();
//     run(m_task, ...);
//
// Copies are cheap (one shared pointer) and all copies are the same task:
// `==` tells whether a running coroutine still owns the holder's state, so
// a stale stream never writes into a newer one, even when the holder
// replaced its handle without cancelling it.
//
// Work that ends with its object holds the object weakly (locked again
// after every suspension), and the object holds the work in a TaskScope,
// which cancels it when the object goes. Dropping the object then stops
// the work at once (its streams end, its transfers are aborted) instead of
// the work holding the object, and the object the work, until a transfer
// times out or, with a stream that never ends, for good.
//
// Threads: isCancelled() may be called from any thread. cancel() and the
// callbacks belong to the thread that owns the work (the main thread for
// everything that touches the network or the UI); callbacks run
// synchronously inside cancel(), so they should only stop things (abort a
// transfer, close a stream) and never run foreign code.
class TaskHandle {
public:
    // Unregisters its callback when destroyed or reset.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription();

        void reset();

    private:
        friend class TaskHandle;
        Subscription(std::weak_ptr<void> state, quint64 id);

        std::weak_ptr<void> m_state;
        quint64 m_id = 0;
    };

    // A new task that is not cancelled.
    TaskHandle();

    bool isCancelled() const noexcept;
    // Idempotent: the first call runs every registered callback once.
    void cancel() const;
    // Runs the callback once when the task is cancelled; at once when it
    // already is. The callback stays registered while the subscription lives.
    [[nodiscard]] Subscription onCancelled(std::function<void()> callback) const;

    bool operator==(const TaskHandle& other) const noexcept { return m_state == other.m_state; }

private:
    friend class TaskScope;
    struct State;
    explicit TaskHandle(std::shared_ptr<State> state)
        : m_state(std::move(state)) {}

    std::shared_ptr<State> m_state;
};

// The work an object started: every task made with start() that is still
// held somewhere is cancelled when the scope goes (with the object that
// holds it). A task nobody holds any more takes no space here.
class TaskScope {
public:
    TaskScope() = default;
    TaskScope(const TaskScope&) = delete;
    TaskScope& operator=(const TaskScope&) = delete;
    ~TaskScope();

    // A new task that is not cancelled.
    TaskHandle start();

private:
    std::vector<std::weak_ptr<TaskHandle::State>> m_tasks;
};
