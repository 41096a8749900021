#include "Platform/Windows/WorkspacePlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// EWMH's "every desktop".
constexpr unsigned long allDesktops = 0xFFFFFFFFul;
constexpr long netWmStateAdd = 1;
constexpr long sourceApplication = 1;

Display* x11Display() {
    if (qGuiApp == nullptr) {
        return nullptr;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->display() : nullptr;
}

QList<Atom> atomList(Display* display, Window window, Atom property) {
    QList<Atom> atoms;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 64, False, XA_ATOM, &type, &format, &count,
                           &remaining, &data) == Success &&
        type == XA_ATOM && format == 32) {
        const auto* values = reinterpret_cast<const Atom*>(data);
        atoms = QList<Atom>(values, values + count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return atoms;
}

void sendToRoot(Display* display, Window window, Atom message, long first, long second) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = message;
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = second;
    event.xclient.data.l[2] = 0;
    event.xclient.data.l[3] = sourceApplication;
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// On an unmapped window the properties are read when it is mapped; a
// mapped one is moved by messages to the window manager.
void place(QWidget* window) {
    Display* display = x11Display();
    if (display == nullptr) {
        return;
    }
    const auto id = static_cast<Window>(window->winId());
    const Atom desktop = XInternAtom(display, "_NET_WM_DESKTOP", False);
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom sticky = XInternAtom(display, "_NET_WM_STATE_STICKY", False);
    XWindowAttributes attributes{};
    const bool mapped =
        XGetWindowAttributes(display, id, &attributes) != 0 && attributes.map_state != IsUnmapped;
    if (mapped) {
        sendToRoot(display, id, desktop, long(allDesktops), sourceApplication);
        sendToRoot(display, id, state, netWmStateAdd, long(sticky));
    } else {
        const unsigned long every = allDesktops;
        XChangeProperty(display, id, desktop, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&every), 1);
        QList<Atom> states = atomList(display, id, state);
        if (!states.contains(sticky)) {
            states.append(sticky);
            XChangeProperty(display, id, state, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(states.constData()),
                            int(states.size()));
        }
    }
    XFlush(display);
}

// Qt sends a top-level widget its show event before it maps the native
// window: the moment to set the properties again.
class Placer : public QObject {
public:
    explicit Placer(QWidget* window)
        : QObject(window) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched == parent()) {
            place(static_cast<QWidget*>(watched));
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

namespace WorkspacePlacement {

void showOnAllWorkspaces(QWidget* window) {
    if (window == nullptr || !window->isWindow() || x11Display() == nullptr) {
        return;
    }
    static const char* const placed = "zeltoOnAllWorkspaces";
    if (!window->property(placed).toBool()) {
        window->setProperty(placed, true);
        new Placer(window);
    }
    if (window->isVisible()) {
        place(window);
    }
}

bool isOnAllWorkspaces(const QWidget* window) {
    Display* display = x11Display();
    if (display == nullptr || window == nullptr || !window->internalWinId()) {
        return false;
    }
    const auto id = static_cast<Window>(window->internalWinId());
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    bool every = false;
    if (XGetWindowProperty(display, id, XInternAtom(display, "_NET_WM_DESKTOP", False), 0, 1, False,
                           XA_CARDINAL, &type, &format, &count, &remaining, &data) == Success &&
        type == XA_CARDINAL && format == 32 && count == 1) {
        every = (*reinterpret_cast<const unsigned long*>(data) & 0xFFFFFFFFul) == allDesktops;
    }
    if (data != nullptr) {
        XFree(data);
    }
    return every;
}

} // namespace WorkspacePlacement
