#include "support/X11Windows.h"

#include <QGuiApplication>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

unsigned long frameOf(unsigned long window) {
    Window current = window;
    while (true) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display(), current, &root, &parent, &children, &count) == 0) {
            return current;
        }
        if (children != nullptr) {
            XFree(children);
        }
        if (parent == root || parent == 0) {
            return current;
        }
        current = parent;
    }
}

int stackingIndex(unsigned long window) {
    XSync(display(), False);
    const Window frame = frameOf(window);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    int index = -1;
    if (XQueryTree(display(), DefaultRootWindow(display()), &root, &parent, &children, &count) !=
        0) {
        for (unsigned int i = 0; i < count; ++i) {
            if (children[i] == frame) {
                index = int(i);
            }
        }
        XFree(children);
    }
    return index;
}

long wmState(QWidget* window) {
    XSync(display(), False);
    const Atom property = XInternAtom(display(), "WM_STATE", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    long state = -1;
    if (XGetWindowProperty(display(), window->winId(), property, 0, 2, False, property, &type,
                           &format, &count, &remaining, &data) == Success &&
        format == 32 && count >= 1) {
        state = long(*reinterpret_cast<const unsigned long*>(data));
    }
    if (data != nullptr) {
        XFree(data);
    }
    return state;
}

void iconify(QWidget* window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window->winId();
    event.xclient.message_type = XInternAtom(display(), "WM_CHANGE_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = IconicState;
    XSendEvent(display(), DefaultRootWindow(display()), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display());
}

unsigned long activeWindow() {
    XSync(display(), False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    unsigned long window = 0;
    if (XGetWindowProperty(display(), DefaultRootWindow(display()),
                           XInternAtom(display(), "_NET_ACTIVE_WINDOW", False), 0, 1, False,
                           XA_WINDOW, &type, &format, &count, &remaining, &data) == Success &&
        count == 1) {
        window = *reinterpret_cast<const unsigned long*>(data);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return window;
}

void switchToWorkspace(long index) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = DefaultRootWindow(display());
    event.xclient.message_type = XInternAtom(display(), "_NET_CURRENT_DESKTOP", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = index;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display(), DefaultRootWindow(display()), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display());
}

long currentWorkspace() {
    XSync(display(), False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    long index = -1;
    if (XGetWindowProperty(display(), DefaultRootWindow(display()),
                           XInternAtom(display(), "_NET_CURRENT_DESKTOP", False), 0, 1, False,
                           XA_CARDINAL, &type, &format, &count, &remaining, &data) == Success &&
        count == 1) {
        index = long(*reinterpret_cast<const unsigned long*>(data));
    }
    if (data != nullptr) {
        XFree(data);
    }
    return index;
}

bool processShowsWindow(long pid, const QByteArray& title) {
    XSync(display(), False);
    const Atom pidAtom = XInternAtom(display(), "_NET_WM_PID", False);
    const auto matches = [&](Window window) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display(), window, &attributes) == 0 ||
            attributes.map_state != IsViewable) {
            return false;
        }
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        bool ours = false;
        if (XGetWindowProperty(display(), window, pidAtom, 0, 1, False, XA_CARDINAL, &actualType,
                               &format, &count, &remaining, &data) == Success &&
            format == 32 && count == 1) {
            ours = long(*reinterpret_cast<const unsigned long*>(data)) == pid;
        }
        if (data != nullptr) {
            XFree(data);
        }
        char* name = nullptr;
        const bool named = ours && XFetchName(display(), window, &name) != 0 && name != nullptr &&
                           QByteArray(name) == title;
        if (name != nullptr) {
            XFree(name);
        }
        return named;
    };
    const auto childrenOf = [](Window window) {
        QList<Window> list;
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display(), window, &root, &parent, &children, &count) != 0) {
            for (unsigned int i = 0; i < count; ++i) {
                list.append(children[i]);
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
        return list;
    };
    for (Window top : childrenOf(DefaultRootWindow(display()))) {
        if (matches(top)) {
            return true;
        }
        for (Window inner : childrenOf(top)) {
            if (matches(inner)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace X11Windows
