#include "support/X11Windows.h"

#include <QGuiApplication>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

Display* display() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
}

} // namespace

namespace X11Windows {

QByteArrayList netWmState(QWidget* window) {
    XSync(display(), False);
    QByteArrayList names;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display(), window->winId(),
                           XInternAtom(display(), "_NET_WM_STATE", False), 0, 32, False, XA_ATOM,
                           &actualType, &format, &count, &remaining, &data) == Success &&
        format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            if (char* name = XGetAtomName(display(), atoms[i])) {
                names.append(QByteArray(name));
                XFree(name);
            }
        }
    }
    if (data != nullptr) {
        XFree(data);
    }
    return names;
}

bool isViewable(QWidget* window) {
    XSync(display(), False);
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display(), window->winId(), &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

} // namespace X11Windows
