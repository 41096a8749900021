#include "Features/Capture/ScreenCaptureService.h"

#include "Core/Error.h"
#include "Features/OCR/OCREngineError.h"
#include "Platform/PlatformLayers.h"

#include <QScreen>

#include <cmath>
#include <optional>

namespace ScreenCaptureService {

namespace {

// Pixels for a length in points: truncated toward zero, at least 2.
int pixels(double scale, double points) {
    const double value = std::trunc(scale * points);
    return value < 2 ? 2 : int(value);
}

// Where a rectangle is taken from: the first display it overlaps.
struct Placement {
    qsizetype display = 0;
    // Points, relative to the display's top-left corner.
    QRectF source;
    QSize pixelSize;
    double scale = 1;
};

// Written so that a width or height that is not a number is refused.
void refuseUnusable(const QRectF& rect) {
    if (!(rect.width() >= 2) || !(rect.height() >= 2)) {
        throw OCREngineError::invalidImage();
    }
}

Placement place(const QRectF& rect, const QList<ScreenGrabber::Display>& displays) {
    for (qsizetype i = 0; i < displays.size(); ++i) {
        const ScreenGrabber::Display& display = displays[i];
        if (!display.frame.intersects(rect)) {
            continue;
        }
        const QRectF part = rect.intersected(display.frame);
        const QRectF source(part.topLeft() - display.frame.topLeft(), part.size());
        // A display whose density the system does not tell is taken at
        // the density of a high-resolution one.
        const double scale = display.scale.value_or(2.0);
        return Placement{
            i, source, QSize(pixels(scale, source.width()), pixels(scale, source.height())), scale};
    }
    throw OCREngineError::invalidImage();
}

} // namespace

QImage StillScreens::pictureOf(const QScreen* screen) const {
    for (qsizetype i = 0; screen && i < displays.size() && i < pictures.size(); ++i) {
        if (displays[i].name == screen->name()) {
            return pictures[i];
        }
    }
    return {};
}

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

QCoro::Task<StillScreens> stillScreens() {
    const std::shared_ptr<ScreenGrabber> source = PlatformLayers::screenGrabber();
    StillScreens still;
    try {
        still.displays = source->displays();
        still.pictures = co_await source->stillPictures(still.displays);
    } catch (const ScreenGrabber::Failure& failure) {
        throw SystemError(failure.message);
    }
    if (!still.pictures.isEmpty() && still.pictures.size() != still.displays.size()) {
        throw SystemError(QStringLiteral("屏幕画面与显示器的数目不符。"));
    }
    co_return still;
}

QCoro::Task<QImage> capture(QRectF rect) {
    refuseUnusable(rect);
    const std::shared_ptr<ScreenGrabber> source = PlatformLayers::screenGrabber();
    QList<ScreenGrabber::Display> displays;
    try {
        displays = source->displays();
    } catch (const ScreenGrabber::Failure& failure) {
        throw SystemError(failure.message);
    }
    const Placement placement = place(rect, displays);
    try {
        co_return co_await source->grab(displays[placement.display], placement.source,
                                        placement.pixelSize);
    } catch (const ScreenGrabber::Failure& failure) {
        throw SystemError(failure.message);
    }
}

QImage capture(QRectF rect, const StillScreens& still) {
    refuseUnusable(rect);
    const Placement placement = place(rect, still.displays);
    QImage picture = still.pictures.value(placement.display);
    if (picture.isNull()) {
        throw OCREngineError::invalidImage();
    }
    QImage cut = picture.copy(
        displayPixels(picture.size(), placement.source, placement.pixelSize, placement.scale));
    cut.setDevicePixelRatio(1);
    return cut;
}

} // namespace ScreenCaptureService
