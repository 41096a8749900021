#include "Platform/Windows/WorkspacePlacement.h"

#include "Platform/PlatformLayers.h"

// Apart from the X11 code: Xlib's macros (Expose, Show) clash with Qt's
// event names.
#include <QEvent>
#include <QGuiApplication>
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
        m_release.setSingleShot(true);
        connect(&m_release, &QTimer::timeout, this, [this] { release(); });
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window) {
            if (event->type() == QEvent::Show) {
                pin();
            } else if (event->type() == QEvent::Hide) {
                release();
            }
        } else if (watched == m_window->windowHandle() && event->type() == QEvent::Expose &&
                   m_pinned && m_window->windowHandle()->isExposed() && !m_release.isActive()) {
            if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
                // A Wayland compositor decides at the first frame, which
                // this event paints: let go right after it.
                m_release.start(0);
            } else {
                // Under XWayland the compositor decides once the X server
                // has handed the window over, some time after the X client
                // sees it exposed, and tells the client nothing it could
                // wait for. Nothing but the user's resizing waits meanwhile.
                m_release.start(std::chrono::seconds(1));
            }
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
        m_release.stop();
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
    QTimer m_release;
};

} // namespace

void WorkspacePlacement::keepFloating(QWidget* window) {
    static const char* const marker = "zeltoKeepsFloating";
    if (window != nullptr && !window->property(marker).toBool()) {
        window->setProperty(marker, true);
        new FloatingKeeper(window);
    }
}
