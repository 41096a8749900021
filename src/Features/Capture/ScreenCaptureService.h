#pragma once

#include "Platform/ScreenGrab/ScreenGrabber.h"

#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

class QScreen;

// Turns a rectangle chosen on screen into the picture under it, at the
// display's own pixel density, with the screen grabber of PlatformLayers:
// read from the screen after the region selection, or cut from the still
// picture of the screens that the selection showed.
namespace ScreenCaptureService {

// The screens as they were when a capture began, where the screen grabber
// cannot read them once the selection covers them; empty where it reads
// them live.
struct StillScreens {
    QList<ScreenGrabber::Display> displays;
    // One per display, at its density (device-pixel ratio set).
    QList<QImage> pictures;

    bool isEmpty() const { return pictures.isEmpty(); }
    // The picture of the display that the screen is, null when none is.
    QImage pictureOf(const QScreen* screen) const;
};

// Pictures every display now (one desktop-portal call at the most). Fails
// with SystemError when the system cannot.
QCoro::Task<StillScreens> stillScreens();

// rect: global, in points, origin at the top-left corner of the primary
// screen, y growing downward. The part on the first display (in the
// system's order) that it overlaps is captured. Fails with
// OCREngineError::invalidImage for a rectangle under 2 points wide or high
// (before any system call) or outside every display, and with SystemError
// for a failure of the system. The display list is read on the calling
// (main) thread, the pixels are fetched off it.
QCoro::Task<QImage> capture(QRectF rect);
// The same part cut from the still screens: the very pixels they show.
// Fails as above (never with a system failure).
QImage capture(QRectF rect, const StillScreens& still);

// Whether screen pictures may be taken, without asking.
bool preflightPermission();
// Asks the desktop for the right to take screen pictures.
QCoro::Task<bool> requestPermission();
// What the user is told when the desktop does not grant it.
QString permissionRequiredMessage();

} // namespace ScreenCaptureService
