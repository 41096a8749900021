#include "Features/Capture/ScreenCaptureService.h"

#include "Core/Error.h"
#include "Features/OCR/OCREngineError.h"
#include "Platform/PlatformLayers.h"
#include "Platform/ScreenGrab/ScreenGrabber.h"

#include <cmath>

namespace ScreenCaptureService {

namespace {

// Pixels for a length in points: truncated toward zero, at least 2.
int pixels(double scale, double points) {
    const double value = std::trunc(scale * points);
    return value < 2 ? 2 : int(value);
}

} // namespace

QString permissionRequiredMessage() {
    return QStringLiteral("需要授予“屏幕截图”权限后才能截图识别。");
}

bool preflightPermission() {
    return PlatformLayers::screenGrabber()->preflightAccess();
}

QCoro::Task<bool> requestPermission() {
    const std::shared_ptr<ScreenGrabber> source = PlatformLayers::screenGrabber();
    co_return co_await source->requestAccess();
}

QCoro::Task<QImage> capture(QRectF rect) {
    // Written so that a width or height that is not a number is refused.
    if (!(rect.width() >= 2) || !(rect.height() >= 2)) {
        throw OCREngineError::invalidImage();
    }
    const std::shared_ptr<ScreenGrabber> source = PlatformLayers::screenGrabber();
    try {
        const QList<ScreenGrabber::Display> displays = source->displays();
        for (const ScreenGrabber::Display& display : displays) {
            if (!display.frame.intersects(rect)) {
                continue;
            }
            const QRectF part = rect.intersected(display.frame);
            const QRectF sourceRect(part.topLeft() - display.frame.topLeft(), part.size());
            // A display whose density the system does not tell is taken
            // at the density of a high-resolution one.
            const double scale = display.scale.value_or(2.0);
            const QSize size(pixels(scale, sourceRect.width()), pixels(scale, sourceRect.height()));
            co_return co_await source->grab(display, sourceRect, size);
        }
    } catch (const ScreenGrabber::Failure& failure) {
        throw SystemError(failure.message);
    } catch (const ScreenGrabber::AccessDenied&) {
        throw SystemError(permissionRequiredMessage());
    }
    throw OCREngineError::invalidImage();
}

} // namespace ScreenCaptureService
