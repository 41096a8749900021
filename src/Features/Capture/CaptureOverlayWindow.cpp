#include "Features/Capture/CaptureOverlayWindow.h"

#include "Features/Capture/CaptureOverlayView.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace {

bool onWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

CaptureOverlayWindow::CaptureOverlayWindow(QScreen* screen, bool translucent, QImage frozenScreen)
    : QWidget(nullptr, onWayland() ? Qt::Window | Qt::FramelessWindowHint |
                                         Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint
                                   : Qt::Window | Qt::FramelessWindowHint |
                                         Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint |
                                         Qt::NoDropShadowWindowHint | Qt::Tool)
    , m_overlayView(new CaptureOverlayView(this)) {
    setAttribute(Qt::WA_TranslucentBackground, translucent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_overlayView);
    if (!translucent) {
        m_overlayView->setFrozenScreen(std::move(frozenScreen));
    }
    setScreen(screen);
    // The whole screen, panels and docks included.
    setGeometry(screen->geometry());
}

void CaptureOverlayWindow::present() {
    if (onWayland()) {
        // A Wayland client cannot place its windows; it can fill a screen.
        showFullScreen();
    } else {
        show();
    }
    raise();
}
