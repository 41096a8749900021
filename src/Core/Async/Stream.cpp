#include "Core/Async/Stream.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace Async::detail {

StreamCore::~StreamCore() = default;

void StreamCore::finish() {
    if (m_phase != Phase::open) {
        return;
    }
    m_phase = Phase::finished;
    wake();
}

void StreamCore::fail(std::exception_ptr failure) {
    if (m_phase != Phase::open) {
        return;
    }
    m_phase = Phase::failed;
    m_failure = std::move(failure);
    wake();
}

void StreamCore::removeWriter() {
    if (--m_writers == 0) {
        finish();
    }
}

void StreamCore::cancel() {
    if (m_phase == Phase::cancelled || m_phase == Phase::ended) {
        return;
    }
    const bool producing = m_phase == Phase::open;
    m_phase = Phase::cancelled;
    m_failure = nullptr;
    dropBuffered();
    m_binding.reset();
    if (producing) {
        m_producerTask.cancel();
    }
    wake();
}

void StreamCore::bind(const TaskHandle& task) {
    if (m_phase == Phase::cancelled || m_phase == Phase::ended) {
        return;
    }
    std::weak_ptr<StreamCore> weak = weak_from_this();
    m_binding = task.onCancelled([weak]() {
        if (const auto self = weak.lock()) {
            self->cancel();
        }
    });
}

bool StreamCore::isReady() const {
    return m_phase != Phase::open || hasBuffered();
}

void StreamCore::suspend(std::coroutine_handle<> reader) {
    Q_ASSERT_X(!m_reader, "Async::Stream::next", "one wait at a time");
    m_reader = reader;
    wake();
}

void StreamCore::takeEnd() {
    switch (m_phase) {
    case Phase::finished:
        m_phase = Phase::ended;
        m_binding.reset();
        return;
    case Phase::failed: {
        m_phase = Phase::ended;
        m_binding.reset();
        if (auto failure = std::exchange(m_failure, nullptr)) {
            std::rethrow_exception(failure);
        }
        return;
    }
    case Phase::open:
    case Phase::cancelled:
    case Phase::ended:
        return;
    }
}

// The queued call that resumes the reader. Should the application go
// before it runs, a cancelled reader is resumed as the call is discarded,
// so that its coroutine ends and lets go of what it holds.
struct StreamCore::QueuedResume {
    explicit QueuedResume(std::shared_ptr<StreamCore> core)
        : core(std::move(core)) {}
    QueuedResume(QueuedResume&& other) noexcept = default;
    QueuedResume(const QueuedResume&) = delete;
    QueuedResume& operator=(const QueuedResume&) = delete;
    QueuedResume& operator=(QueuedResume&&) = delete;
    ~QueuedResume() {
        if (core && core->isCancelled()) {
            core->resumeReader();
        }
    }

    void operator()() {
        if (const auto resumed = std::exchange(core, nullptr)) {
            resumed->resumeReader();
        }
    }

    std::shared_ptr<StreamCore> core;
};

void StreamCore::wake() {
    if (!m_reader || m_resumeScheduled || !isReady()) {
        return;
    }
    m_resumeScheduled = true;
    // The state must outlive the queued call even if both ends let go.
    auto self = shared_from_this();
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        // The application has gone (an owner released at exit): no turn
        // of the event loop will come, so the reader ends now or never.
        resumeReader();
        return;
    }
    QMetaObject::invokeMethod(application, QueuedResume(std::move(self)), Qt::QueuedConnection);
}

void StreamCore::resumeReader() {
    m_resumeScheduled = false;
    if (!m_reader || !isReady()) {
        return;
    }
    std::exchange(m_reader, {}).resume();
}

} // namespace Async::detail
