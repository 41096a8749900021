#include "support/FakeScreenGrabber.h"

bool FakeScreenGrabber::preflightAccess() {
    return access;
}

QCoro::Task<bool> FakeScreenGrabber::requestAccess() {
    ++accessRequests;
    co_return accessOnRequest.value_or(access);
}

QList<ScreenGrabber::Display> FakeScreenGrabber::displays() {
    ++displayCalls;
    if (displaysFailure) {
        throw Failure{*displaysFailure};
    }
    return displayList;
}

QCoro::Task<QImage> FakeScreenGrabber::grab(Display display, QRectF source, QSize pixelSize) {
    grabs.append(Grab{display, source, pixelSize});
    if (grabFailure) {
        throw Failure{*grabFailure};
    }
    qsizetype index = 0;
    for (; index < displayList.size(); ++index) {
        if (displayList[index].name == display.name) {
            break;
        }
    }
    QImage image(pixelSize, QImage::Format_RGB32);
    image.fill(colours.value(index, Qt::black));
    co_return image;
}

bool FakeScreenGrabber::windowsCanBeTranslucent() {
    return translucent;
}

QCoro::Task<QList<QImage>> FakeScreenGrabber::stillPictures(QList<Display> displays) {
    ++stillCalls;
    if (stillFailure) {
        throw Failure{*stillFailure};
    }
    QList<QImage> pictures;
    for (const Display& display : displays) {
        if (still) {
            pictures.append(still(display));
        }
    }
    co_return pictures;
}
