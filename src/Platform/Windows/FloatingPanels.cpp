#include "Platform/Windows/WorkspacePlacement.h"

#include "Platform/PlatformLayers.h"

// Apart from the X11 code: Xlib's macros (Expose, Show) clash with Qt's
// event names.
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <optional>

namespace {

// Pins the window's size from its showing until it is on screen.
class FloatingKeeper final : public QObject {
public:
    explicit FloatingKeeper(QWidget* window)
        : QObject(window)
        , m_window(window) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::Show) {
            pin();
        } else if (watched == m_window && event->type() == QEvent::Hide) {
            release();
        } else if (watched == m_window->windowHandle() && event->type() == QEvent::Expose &&
                   m_pinned && m_window->windowHandle()->isExposed()) {
            // Let go once the first frame has gone out with the fixed size:
            // a compositor decides at that frame, so not in this event,
            // which paints it.
            QTimer::singleShot(0, this, [this] { release(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    struct Limits {
        QSize minimum;
        QSize maximum;
    };

    void pin() {
        if (m_pinned || !PlatformLayers::isWaylandSession()) {
            return;
        }
        const QSize size = m_window->size();
        m_pinned = Limits{m_window->minimumSize(), m_window->maximumSize()};
        m_pinnedSize = size;
        m_window->setFixedSize(size);
        if (QWindow* handle = m_window->windowHandle(); handle != m_watchedHandle) {
            if (m_watchedHandle) {
                m_watchedHandle->removeEventFilter(this);
            }
            m_watchedHandle = handle;
            if (handle) {
                handle->installEventFilter(this);
            }
        }
    }

    void release() {
        if (!m_pinned) {
            return;
        }
        const Limits limits = *m_pinned;
        m_pinned.reset();
        // Limits the panel set for itself meanwhile stay.
        if (m_window->minimumSize() == m_pinnedSize && m_window->maximumSize() == m_pinnedSize) {
            m_window->setMinimumSize(limits.minimum);
            m_window->setMaximumSize(limits.maximum);
        }
    }

    QWidget* m_window;
    QPointer<QWindow> m_watchedHandle;
    std::optional<Limits> m_pinned;
    QSize m_pinnedSize;
};

} // namespace

void WorkspacePlacement::keepFloating(QWidget* window) {
    static const char* const marker = "zeltoKeepsFloating";
    if (window != nullptr && !window->property(marker).toBool()) {
        window->setProperty(marker, true);
        new FloatingKeeper(window);
    }
}
