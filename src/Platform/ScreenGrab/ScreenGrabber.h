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

    // What went wrong, in the user's language (the system's own detail may
    // follow the sentence).
    struct Failure {
        QString message;
    };

    virtual ~ScreenGrabber() = default;

    // Whether pictures may be taken, without asking anyone.
    virtual bool preflightAccess() = 0;
    // Asks for the right to take pictures (may show the system's prompt).
    virtual QCoro::Task<bool> requestAccess() = 0;

    // The displays in the system's order. Throws Failure.
    virtual QList<Display> displays() = 0;
    // The part of the display at source (points, relative to the display's
    // top-left corner), pixelSize pixels large, as the screen shows it now.
    // Throws Failure.
    virtual QCoro::Task<QImage> grab(Display display, QRectF source, QSize pixelSize) = 0;

    // The displays as they are now, one picture each in the order given
    // (each at its display's own pixel density, with that device-pixel
    // ratio), where the screen cannot be read once the region selection is
    // over it (no compositor lets it show through; the desktop portal
    // pictures only the whole desktop, and only when asked): the selection
    // shows these pictures and the capture is cut from them. Empty where
    // the screen is read live after the selection. Throws Failure.
    virtual QCoro::Task<QList<QImage>> stillPictures(QList<Display> displays) = 0;

    // False where windows cannot be translucent (no compositor runs).
    virtual bool windowsCanBeTranslucent() = 0;
};

// The pixels of a display that show source (points, relative to the
// display's top-left corner) at pixelSize, in a picture of the whole
// display pictureSize pixels large: whole pixels from the truncated
// origin, kept inside the picture (a one-point overlap at the edge still
// yields the pixels asked for).
QRect displayPixels(QSize pictureSize, QRectF source, QSize pixelSize, double scale);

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
