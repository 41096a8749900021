#include "Core/Async/TaskHandle.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

struct TaskHandle::State {
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    quint64 nextId = 1;
    std::vector<std::pair<quint64, std::function<void()>>> callbacks;

    void remove(quint64 id) {
        std::lock_guard lock(mutex);
        std::erase_if(callbacks, [id](const auto& entry) { return entry.first == id; });
    }
};

TaskHandle::Subscription::Subscription(std::weak_ptr<void> state, quint64 id)
    : m_state(std::move(state))
    , m_id(id) {
}

TaskHandle::Subscription::Subscription(Subscription&& other) noexcept
    : m_state(std::move(other.m_state))
    , m_id(std::exchange(other.m_id, 0)) {
}

TaskHandle::Subscription& TaskHandle::Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        reset();
        m_state = std::move(other.m_state);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

TaskHandle::Subscription::~Subscription() {
    reset();
}

void TaskHandle::Subscription::reset() {
    if (const auto state = std::static_pointer_cast<TaskHandle::State>(m_state.lock())) {
        state->remove(m_id);
    }
    m_state.reset();
    m_id = 0;
}

TaskHandle::TaskHandle()
    : m_state(std::make_shared<State>()) {
}

bool TaskHandle::isCancelled() const noexcept {
    return m_state->cancelled.load(std::memory_order_acquire);
}

void TaskHandle::cancel() const {
    if (m_state->cancelled.exchange(true, std::memory_order_acq_rel)) {
        return;
    }
    std::vector<std::pair<quint64, std::function<void()>>> callbacks;
    {
        std::lock_guard lock(m_state->mutex);
        callbacks.swap(m_state->callbacks);
    }
    for (auto& [id, callback] : callbacks) {
        callback();
    }
}

TaskHandle::Subscription TaskHandle::onCancelled(std::function<void()> callback) const {
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->cancelled.load(std::memory_order_acquire)) {
            const quint64 id = m_state->nextId++;
            m_state->callbacks.emplace_back(id, std::move(callback));
            return Subscription(std::static_pointer_cast<void>(m_state), id);
        }
    }
    callback();
    return {};
}

TaskScope::~TaskScope() {
    for (const std::weak_ptr<TaskHandle::State>& weak : m_tasks) {
        if (auto state = weak.lock()) {
            TaskHandle(std::move(state)).cancel();
        }
    }
}

TaskHandle TaskScope::start() {
    std::erase_if(m_tasks,
                  [](const std::weak_ptr<TaskHandle::State>& weak) { return weak.expired(); });
    TaskHandle task;
    m_tasks.push_back(task.m_state);
    return task;
}
