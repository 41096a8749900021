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
    bool denyGrab = false;
    bool access = true;
    // What asking for access answers; nullopt: the same as access.
    std::optional<bool> accessOnRequest;
    int accessRequests = 0;
    bool translucent = true;
    // What freezeFrame() answers; empty: a null image.
    std::function<QImage(QScreen*)> freeze;

    int displayCalls = 0;
    int freezeCalls = 0;
    QList<Grab> grabs;

    bool preflightAccess() override;
    QCoro::Task<bool> requestAccess() override;
    QList<Display> displays() override;
    QCoro::Task<QImage> grab(Display display, QRectF source, QSize pixelSize) override;
    bool windowsCanBeTranslucent() override;
    QImage freezeFrame(QScreen* screen) override;
};
