#include "Features/Toast/ToastWindow.h"

#include "Features/Toast/ToastPanel.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {

// The notice on screen, if any; at most one at a time.
QPointer<ToastPanel> panel;

void dismiss(ToastPanel* notice) {
    notice->hide();
    notice->deleteLater();
}

// The screen of the window with the keyboard focus, else the primary one.
QScreen* mainScreen() {
    if (QWindow* focused = QGuiApplication::focusWindow()) {
        if (focused->screen() != nullptr) {
            return focused->screen();
        }
    }
    return QGuiApplication::primaryScreen();
}

} // namespace

void ToastWindow::show(const QString& message, const QString& symbol) {
    if (panel) {
        dismiss(panel);
    }

    QScreen* screen = mainScreen();
    const QRect visible = screen != nullptr ? screen->availableGeometry() : QRect();
    const int widest = screen != nullptr ? visible.width() - 2 * screenMargin : panelWidth;
    auto* notice = new ToastPanel(message, symbol, widest);
    QPoint topLeft(0, 0);
    if (screen != nullptr) {
        const int width = notice->content()->width();
        topLeft = QPoint(visible.x() + visible.width() / 2 - width / 2, visible.y() + topInset);
    }
    notice->placeContent(topLeft);
    panel = notice;
    notice->show();
    notice->raise();

    // The timer belongs to this notice: it dies with it, and it never
    // touches a notice that replaced it.
    auto* expiry = new QTimer(notice);
    expiry->setSingleShot(true);
    expiry->setTimerType(Qt::PreciseTimer);
    QObject::connect(expiry, &QTimer::timeout, notice, [notice] {
        if (panel == notice) {
            panel = nullptr;
            dismiss(notice);
        }
    });
    expiry->start(displayDuration);
}

bool ToastWindow::hide() {
    ToastPanel* notice = panel;
    if (!notice) {
        return false;
    }
    panel = nullptr;
    const bool shown = notice->isVisible();
    dismiss(notice);
    return shown;
}
