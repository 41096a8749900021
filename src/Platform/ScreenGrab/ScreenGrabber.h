#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

class QScreen;

// Pictures of what the screens show. Called on the main thread; the pixels
// are fetched off it.
class ScreenGrabber {
public:
    struct Display {
        QString name;
        // Global, in points, origin at the top-left corner of the primary
        // screen, y growing downward.
        QRectF frame;
        // Pixels per point; nullopt when the system does not tell.
        std::optional<double> scale;
    };

    // The system's own description of what went wrong.
    struct Failure {
        QString message;
    };
    // The system (the desktop portal) refused to take the picture.
    struct AccessDenied {};

    virtual ~ScreenGrabber() = default;

    // Whether pictures may be taken, without asking anyone.
    virtual bool preflightAccess() = 0;
    // Asks for the right to take pictures (may show the system's prompt).
    virtual QCoro::Task<bool> requestAccess() = 0;

    // The displays in the system's order. Throws Failure.
    virtual QList<Display> displays() = 0;
    // The part of the display at source (points, relative to the display's
    // top-left corner), pixelSize pixels large. Throws Failure, AccessDenied.
    virtual QCoro::Task<QImage> grab(Display display, QRectF source, QSize pixelSize) = 0;

    // False where windows cannot be translucent (no compositor runs).
    virtual bool windowsCanBeTranslucent() = 0;
    // The whole screen as it is now, at its own pixel density, to paint
    // under a window that cannot be translucent; null when not needed or
    // not possible. Blocks briefly.
    virtual QImage freezeFrame(QScreen* screen) = 0;
};

// The X server's root window.
std::shared_ptr<ScreenGrabber> makeX11ScreenGrabber();
// The desktop portal's Screenshot call (Wayland), on the given bus.
std::shared_ptr<ScreenGrabber>
makePortalScreenGrabber(QDBusConnection bus = QDBusConnection::sessionBus());
// Where neither is to be had: every picture fails with a message.
std::shared_ptr<ScreenGrabber> makeNullScreenGrabber();

// The application's screens as displays (frames relative to the primary
// screen's top-left corner, scale = device-pixel ratio), in Qt's order.
QList<ScreenGrabber::Display> qtScreenDisplays();
// The screen a display was made from, or nullptr when it is gone.
QScreen* screenOfDisplay(const ScreenGrabber::Display& display);
