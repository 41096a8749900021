#pragma once

#include <coroutine>
#include <deque>

// A lock for coroutines on the main thread: co_await lock() suspends until
// the mutex is free, then holds it until the returned guard goes away.
// Waiters get it in the order they asked, each resumed on a later turn of
// the event loop, never inside the unlock.
//
//     const AsyncMutex::Guard guard = co_await mutex.lock();
class AsyncMutex {
public:
    class Guard {
    public:
        Guard() = default;
        explicit Guard(AsyncMutex* mutex)
            : m_mutex(mutex) {}
        Guard(Guard&& other) noexcept;
        Guard& operator=(Guard&& other) noexcept;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard();

    private:
        AsyncMutex* m_mutex = nullptr;
    };

    class LockAwaiter {
    public:
        explicit LockAwaiter(AsyncMutex& mutex)
            : m_mutex(mutex) {}
        bool await_ready() noexcept;
        void await_suspend(std::coroutine_handle<> waiter);
        Guard await_resume() noexcept { return Guard(&m_mutex); }

    private:
        AsyncMutex& m_mutex;
    };

    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    LockAwaiter lock() { return LockAwaiter(*this); }
    bool isLocked() const { return m_locked; }

private:
    void unlock();

    bool m_locked = false;
    std::deque<std::coroutine_handle<>> m_waiters;
};
