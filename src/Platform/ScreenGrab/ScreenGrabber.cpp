#include "Platform/ScreenGrab/ScreenGrabber.h"

#include <QGuiApplication>
#include <QScreen>

std::shared_ptr<ScreenGrabber> makeScreenGrabber() {
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        return makePortalScreenGrabber();
    }
    return makeX11ScreenGrabber();
}

QList<ScreenGrabber::Display> qtScreenDisplays() {
    QList<ScreenGrabber::Display> displays;
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty()) {
        return displays;
    }
    // Qt lists the primary screen first.
    const QPoint origin = screens.front()->geometry().topLeft();
    for (QScreen* screen : screens) {
        displays.append(ScreenGrabber::Display{
            screen->name(),
            QRectF(screen->geometry().translated(-origin)),
            screen->devicePixelRatio(),
        });
    }
    return displays;
}

QScreen* screenOfDisplay(const ScreenGrabber::Display& display) {
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == display.name) {
            return screen;
        }
    }
    return nullptr;
}
