#pragma once

#include <coroutine>
#include <deque>

namespace Async {

// A lock for coroutines on the main thread: co_await lock() suspends until
// the mutex is free, then holds it until the returned guard goes away.
// Waiters get it in the order they asked, each resumed on a later turn of
// the event loop, never inside the unlock.
//
//     const Async::Mutex::Guard guard = co_await mutex.lock();
class Mutex {
public:
    class Guard {
    public:
        Guard() = default;
        explicit Guard(Mutex* mutex)
            : m_mutex(mutex) {}
        Guard(Guard&& other) noexcept;
        Guard& operator=(Guard&& other) noexcept;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard();

    private:
        Mutex* m_mutex = nullptr;
    };

    class LockAwaiter {
    public:
        explicit LockAwaiter(Mutex& mutex)
            : m_mutex(mutex) {}
        bool await_ready() noexcept;
        void await_suspend(std::coroutine_handle<> waiter);
        Guard await_resume() noexcept { return Guard(&m_mutex); }

    private:
        Mutex& m_mutex;
    };

    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    LockAwaiter lock() { return LockAwaiter(*this); }
    bool isLocked() const { return m_locked; }

private:
    void unlock();

    bool m_locked = false;
    std::deque<std::coroutine_handle<>> m_waiters;
};

} // namespace Async
