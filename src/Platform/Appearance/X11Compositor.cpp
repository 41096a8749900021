#include "Platform/Appearance/X11Compositor.h"

#include "Platform/PlatformLayers.h"

#include <QGuiApplication>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

Display* x11Display() {
    if (qGuiApp == nullptr) {
        return nullptr;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->display() : nullptr;
}

const char* const blurRegionAtom = "_KDE_NET_WM_BLUR_BEHIND_REGION";

} // namespace

namespace X11Compositor {

bool windowsAreComposited() {
    return PlatformLayers::isWaylandSession() || probe().compositing;
}

Capabilities probe() {
    Capabilities capabilities;
    Display* display = x11Display();
    if (display == nullptr) {
        return capabilities;
    }
    const int screen = DefaultScreen(display);
    const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(screen);
    const Atom managerAtom = XInternAtom(display, selection.constData(), False);
    capabilities.compositing = XGetSelectionOwner(display, managerAtom) != 0;
    if (!capabilities.compositing) {
        return capabilities;
    }
    const Atom blurAtom = XInternAtom(display, blurRegionAtom, True);
    if (blurAtom == 0) {
        return capabilities;
    }
    int count = 0;
    Atom* properties = XListProperties(display, RootWindow(display, screen), &count);
    for (int i = 0; i < count; ++i) {
        if (properties[i] == blurAtom) {
            capabilities.blurBehind = true;
        }
    }
    if (properties != nullptr) {
        XFree(properties);
    }
    return capabilities;
}

void setBlurBehind(QWidget* window, bool enabled) {
    Display* display = x11Display();
    if (display == nullptr || window == nullptr || !window->isWindow()) {
        return;
    }
    const auto handle = static_cast<Window>(window->winId());
    const Atom blurAtom = XInternAtom(display, blurRegionAtom, False);
    if (enabled) {
        // An empty region means the whole window.
        XChangeProperty(display, handle, blurAtom, XA_CARDINAL, 32, PropModeReplace, nullptr, 0);
    } else {
        XDeleteProperty(display, handle, blurAtom);
    }
    XFlush(display);
}

} // namespace X11Compositor
