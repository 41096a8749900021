#pragma once

#include <QCoroTask>
#include <QImage>
#include <QRectF>
#include <QString>

// Turns a rectangle chosen on screen into the picture under it, at the
// display's own pixel density, with the screen grabber of PlatformLayers.
namespace ScreenCaptureService {

// rect: global, in points, origin at the top-left corner of the primary
// screen, y growing downward. The part on the first display (in the
// system's order) that it overlaps is captured. Fails with
// OCREngineError::invalidImage for a rectangle under 2 points wide or high
// (before any system call) or outside every display, with SystemError for
// a failure of the system, and with permissionRequiredMessage() when the
// desktop refuses the picture. The display list is read on the calling
// (main) thread, the pixels are fetched off it.
QCoro::Task<QImage> capture(QRectF rect);

// Whether screen pictures may be taken, without asking.
bool preflightPermission();
// Asks the desktop for the right to take screen pictures.
QCoro::Task<bool> requestPermission();
// What the user is told when the desktop refuses.
QString permissionRequiredMessage();

} // namespace ScreenCaptureService
