#pragma once

#include "Core/Async/TaskHandle.h"

#include <concepts>
#include <coroutine>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

// An unbounded channel from one producer to one reader, awaited with QCoro
// on the main thread's event loop.
//
//     auto [stream, writer] = Async::makeStream<QString>();
//     writer.send(QStringLiteral("Hel"));          // never waits
//     writer.finish();                              // or writer.fail(error)
//     ...
//     while (auto value = co_await stream.next()) { ... }   // nullopt = end
//
// - The reader gets every value in order, then the end, or the failure
//   (rethrown once by next()); values sent after the end are dropped.
// - The reader may stop at any time: cancel(), cancelWith(task) when that
//   task is cancelled, or simply destroying the Stream. The stream then ends
//   at once, buffered values are dropped, next() returns nullopt (never an
//   error), and the producer's task() is cancelled so it can stop its work
//   (abort a transfer). A producer checks isOpen() or send()'s result.
// - When the last copy of the writer goes away without finishing, the
//   stream ends normally.
// - A reader waiting in next() is resumed on a later turn of the event loop,
//   never inside send()/finish()/fail()/cancel(), so producer code never runs
//   reader code re-entrantly. Once the application object goes, no later
//   turn comes: a reader woken after that is resumed at once, and a
//   cancelled reader whose resumption was still queued is resumed as the
//   application discards it (it only has to end). Both ends belong to the
//   main thread.
namespace Async {

template <typename T> class Stream;
template <typename T> class StreamWriter;
template <typename T> std::pair<Stream<T>, StreamWriter<T>> makeStream();

namespace detail {

// Everything both ends share except the typed buffer.
class StreamCore : public std::enable_shared_from_this<StreamCore> {
public:
    StreamCore() = default;
    virtual ~StreamCore();
    StreamCore(const StreamCore&) = delete;
    StreamCore& operator=(const StreamCore&) = delete;

    bool isOpen() const { return m_phase == Phase::open; }
    void finish();
    void fail(std::exception_ptr failure);
    void addWriter() { ++m_writers; }
    void removeWriter();
    const TaskHandle& producerTask() const { return m_producerTask; }

    void cancel();
    bool isCancelled() const { return m_phase == Phase::cancelled; }
    void bind(const TaskHandle& task);
    bool isReady() const;
    bool hasPending() const { return hasBuffered(); }
    void suspend(std::coroutine_handle<> reader);
    // Called when no value is left: ends the stream, rethrowing its
    // failure the first time.
    void takeEnd();

protected:
    void wake();
    virtual bool hasBuffered() const = 0;
    virtual void dropBuffered() = 0;

private:
    enum class Phase { open, finished, failed, cancelled, ended };
    struct QueuedResume;
    void resumeReader();

    Phase m_phase = Phase::open;
    std::exception_ptr m_failure;
    std::coroutine_handle<> m_reader;
    bool m_resumeScheduled = false;
    int m_writers = 0;
    TaskHandle m_producerTask;
    TaskHandle::Subscription m_binding;
};

template <typename T> class StreamState final : public StreamCore {
public:
    void push(T value) {
        if (!isOpen()) {
            return;
        }
        m_buffer.push_back(std::move(value));
        wake();
    }
    std::optional<T> pop() {
        if (m_buffer.empty()) {
            return std::nullopt;
        }
        std::optional<T> value(std::move(m_buffer.front()));
        m_buffer.pop_front();
        return value;
    }

protected:
    bool hasBuffered() const override { return !m_buffer.empty(); }
    void dropBuffered() override { m_buffer.clear(); }

private:
    std::deque<T> m_buffer;
};

template <typename T> class NextAwaiter {
public:
    explicit NextAwaiter(std::shared_ptr<StreamState<T>> state)
        : m_state(std::move(state)) {}

    bool await_ready() const { return !m_state || m_state->isReady(); }
    void await_suspend(std::coroutine_handle<> reader) { m_state->suspend(reader); }
    std::optional<T> await_resume() {
        if (!m_state) {
            return std::nullopt;
        }
        if (auto value = m_state->pop()) {
            return value;
        }
        m_state->takeEnd();
        return std::nullopt;
    }

private:
    std::shared_ptr<StreamState<T>> m_state;
};

} // namespace detail

// The reading end. Move-only; destroying it cancels the stream.
template <typename T> class Stream {
public:
    // A stream that has already ended.
    Stream() = default;
    Stream(Stream&& other) noexcept = default;
    Stream& operator=(Stream&& other) noexcept {
        if (this != &other) {
            cancel();
            m_state = std::move(other.m_state);
        }
        return *this;
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ~Stream() { cancel(); }

    // co_await: the next value, or nullopt at the end or after a cancel;
    // throws the producer's failure. One wait at a time.
    detail::NextAwaiter<T> next() { return detail::NextAwaiter<T>(m_state); }
    void cancel() {
        if (m_state) {
            m_state->cancel();
        }
    }
    // Cancelling the task cancels the stream (the reader's task, usually).
    void cancelWith(const TaskHandle& task) {
        if (m_state) {
            m_state->bind(task);
        }
    }
    bool isCancelled() const { return m_state && m_state->isCancelled(); }
    // True while a value has been sent that the reader has not taken yet
    // (cancelling drops it).
    bool hasPending() const { return m_state && m_state->hasPending(); }

private:
    friend std::pair<Stream<T>, StreamWriter<T>> makeStream<T>();
    explicit Stream(std::shared_ptr<detail::StreamState<T>> state)
        : m_state(std::move(state)) {}

    std::shared_ptr<detail::StreamState<T>> m_state;
};

// The producing end. Copies are the same producer.
template <typename T> class StreamWriter {
public:
    StreamWriter(const StreamWriter& other)
        : m_state(other.m_state) {
        if (m_state) {
            m_state->addWriter();
        }
    }
    StreamWriter(StreamWriter&& other) noexcept
        : m_state(std::move(other.m_state)) {}
    StreamWriter& operator=(StreamWriter other) noexcept {
        std::swap(m_state, other.m_state);
        return *this;
    }
    ~StreamWriter() {
        if (m_state) {
            m_state->removeWriter();
        }
    }

    // False once the stream finished, failed or was cancelled by its reader.
    bool isOpen() const { return m_state && m_state->isOpen(); }
    // Buffers the value for the reader (dropped when closed); returns isOpen().
    bool send(T value) const {
        if (!m_state) {
            return false;
        }
        m_state->push(std::move(value));
        return m_state->isOpen();
    }
    void finish() const {
        if (m_state) {
            m_state->finish();
        }
    }
    void fail(std::exception_ptr failure) const {
        if (m_state) {
            m_state->fail(std::move(failure));
        }
    }
    template <typename E>
    requires std::derived_from<std::decay_t<E>, std::exception>
    void fail(E&& error) const { fail(std::make_exception_ptr(std::forward<E>(error))); }
    // Cancelled when the reader cancels or drops the stream.
    TaskHandle task() const { return m_state->producerTask(); }

private:
    friend std::pair<Stream<T>, StreamWriter<T>> makeStream<T>();
    explicit StreamWriter(std::shared_ptr<detail::StreamState<T>> state)
        : m_state(std::move(state)) {
        m_state->addWriter();
    }

    std::shared_ptr<detail::StreamState<T>> m_state;
};

template <typename T> std::pair<Stream<T>, StreamWriter<T>> makeStream() {
    auto state = std::make_shared<detail::StreamState<T>>();
    return {Stream<T>(state), StreamWriter<T>(state)};
}

} // namespace Async
