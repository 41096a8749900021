#include "Core/Theme/FrameCoalescer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <deque>

// The one clock behind every coalescer: the work asked for, in the order it
// was asked for, and a timer for the next frame.
class FrameClock {
public:
    static FrameClock& shared() {
        static FrameClock clock;
        return clock;
    }

    void add(FrameCoalescer* coalescer) {
        m_waiting.push_back(coalescer);
        schedule();
    }

    void remove(FrameCoalescer* coalescer) {
        for (std::deque<FrameCoalescer*>* list : {&m_waiting, &m_nextFrame}) {
            list->erase(std::remove(list->begin(), list->end(), coalescer), list->end());
        }
    }

    quint64 frame() const { return m_frame; }

private:
    void schedule() {
        if (m_ticking || (m_timer && m_timer->isActive())) {
            return;
        }
        if (!m_timer) {
            // Goes with the application, so no timer outlives the event loop.
            m_timer = new QTimer(QCoreApplication::instance());
            m_timer->setSingleShot(true);
            m_timer->setTimerType(Qt::PreciseTimer);
            QObject::connect(m_timer, &QTimer::timeout, [this] { tick(); });
        }
        const qint64 since =
            m_lastFrame.isValid() ? m_lastFrame.elapsed() : FrameCoalescer::frameMilliseconds;
        m_timer->start(
            static_cast<int>(std::max<qint64>(0, FrameCoalescer::frameMilliseconds - since)));
    }

    void tick() {
        m_ticking = true;
        ++m_frame;
        m_lastFrame.start();
        while (!m_waiting.empty()) {
            FrameCoalescer* coalescer = m_waiting.front();
            m_waiting.pop_front();
            if (coalescer->m_ranInFrame == m_frame) {
                m_nextFrame.push_back(coalescer);
                continue;
            }
            coalescer->m_pending = false;
            coalescer->m_ranInFrame = m_frame;
            coalescer->m_work();
        }
        std::swap(m_waiting, m_nextFrame);
        m_ticking = false;
        if (!m_waiting.empty()) {
            schedule();
        }
    }

    std::deque<FrameCoalescer*> m_waiting;
    // Asked for again during the frame in which it ran.
    std::deque<FrameCoalescer*> m_nextFrame;
    QPointer<QTimer> m_timer;
    QElapsedTimer m_lastFrame;
    quint64 m_frame = 0;
    bool m_ticking = false;
};

FrameCoalescer::FrameCoalescer(std::function<void()> work)
    : m_work(std::move(work)) {
}

FrameCoalescer::~FrameCoalescer() {
    if (m_pending) {
        FrameClock::shared().remove(this);
    }
}

void FrameCoalescer::request() {
    Q_ASSERT_X(QThread::currentThread() == QCoreApplication::instance()->thread(),
               "FrameCoalescer::request", "main thread only");
    if (m_pending) {
        return;
    }
    m_pending = true;
    FrameClock::shared().add(this);
}

void FrameCoalescer::flush() {
    if (!m_pending) {
        return;
    }
    cancel();
    m_ranInFrame = FrameClock::shared().frame();
    m_work();
}

void FrameCoalescer::cancel() {
    if (m_pending) {
        m_pending = false;
        FrameClock::shared().remove(this);
    }
}
