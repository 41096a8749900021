#include "Core/Async/Mutex.h"

#include "Core/Async/EventLoop.h"

namespace Async {

Mutex::Guard::Guard(Guard&& other) noexcept
    : m_mutex(other.m_mutex) {
    other.m_mutex = nullptr;
}

Mutex::Guard& Mutex::Guard::operator=(Guard&& other) noexcept {
    if (this != &other) {
        if (m_mutex != nullptr) {
            m_mutex->unlock();
        }
        m_mutex = other.m_mutex;
        other.m_mutex = nullptr;
    }
    return *this;
}

Mutex::Guard::~Guard() {
    if (m_mutex != nullptr) {
        m_mutex->unlock();
    }
}

bool Mutex::LockAwaiter::await_ready() noexcept {
    if (m_mutex.m_locked) {
        return false;
    }
    m_mutex.m_locked = true;
    return true;
}

void Mutex::LockAwaiter::await_suspend(std::coroutine_handle<> waiter) {
    m_mutex.m_waiters.push_back(waiter);
}

void Mutex::unlock() {
    if (m_waiters.empty()) {
        m_locked = false;
        return;
    }
    // Handed straight to the next waiter: nobody can slip in between.
    const std::coroutine_handle<> next = m_waiters.front();
    m_waiters.pop_front();
    resumeLater(next);
}

} // namespace Async
