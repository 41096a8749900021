#pragma once

#include <QImage>
#include <QWidget>

class CaptureOverlayView;
class QScreen;

// The borderless window that covers one screen during a region selection:
// above every other window (the X server's override-redirect: above panels
// and on every workspace), without shadow, filled by its overlay view.
class CaptureOverlayWindow : public QWidget {
    Q_OBJECT

public:
    // translucent: whether a compositor lets the screen show through;
    // otherwise frozenScreen is painted under the dimming.
    CaptureOverlayWindow(QScreen* screen, bool translucent, QImage frozenScreen);

    CaptureOverlayView* overlayView() const { return m_overlayView; }

    // Covers the screen and brings the window to the front.
    void present();

private:
    CaptureOverlayView* m_overlayView;
};
