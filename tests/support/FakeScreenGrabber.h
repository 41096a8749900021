#pragma once

#include "Platform/ScreenGrab/ScreenGrabber.h"

#include <QColor>
#include <QList>

#include <functional>
#include <optional>

// A scripted stand-in for the screen: given displays, pictures filled with
// a colour per display, failures on request; records what was asked.
class FakeScreenGrabber : public ScreenGrabber {
public:
    struct Grab {
        Display display;
        QRectF source;
        QSize pixelSize;
    };

    QList<Display> displayList;
    // The colour of the pictures of the display at each position.
    QList<QColor> colours{Qt::red, Qt::green, Qt::blue};
    std::optional<QString> displaysFailure;
    std::optional<QString> grabFailure;
    bool access = true;
    // What asking for access answers; nullopt: the same as access.
    std::optional<bool> accessOnRequest;
    int accessRequests = 0;
    bool translucent = true;
    // The still picture of each display; unset: the screen is read live.
    std::function<QImage(const Display&)> still;
    std::optional<QString> stillFailure;

    int displayCalls = 0;
    int stillCalls = 0;
    QList<Grab> grabs;

    bool preflightAccess() override;
    QCoro::Task<bool> requestAccess() override;
    QList<Display> displays() override;
    QCoro::Task<QImage> grab(Display display, QRectF source, QSize pixelSize) override;
    QCoro::Task<QList<QImage>> stillPictures(QList<Display> displays) override;
    bool windowsCanBeTranslucent() override;
};
