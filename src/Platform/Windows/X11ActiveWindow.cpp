#include "Platform/Windows/ActiveWindow.h"

#include <QGuiApplication>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

ActiveWindow::~ActiveWindow() = default;

namespace {

// The windows asked about belong to other clients and may vanish at any
// moment: their errors are expected and must not reach the default
// handler, which ends the process.
class IgnoreXErrors {
public:
    explicit IgnoreXErrors(Display* display)
        : m_display(display)
        , m_previous(XSetErrorHandler(&ignore)) {}
    ~IgnoreXErrors() {
        XSync(m_display, False);
        XSetErrorHandler(m_previous);
    }
    IgnoreXErrors(const IgnoreXErrors&) = delete;
    IgnoreXErrors& operator=(const IgnoreXErrors&) = delete;

private:
    static int ignore(Display*, XErrorEvent*) { return 0; }

    Display* m_display;
    XErrorHandler m_previous;
};

Window activeWindow(Display* display, Window root) {
    const Atom property = XInternAtom(display, "_NET_ACTIVE_WINDOW", True);
    if (property != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        const int status = XGetWindowProperty(display, root, property, 0, 1, False, XA_WINDOW,
                                              &type, &format, &count, &remaining, &data);
        Window window = None;
        if (status == Success && type == XA_WINDOW && format == 32 && count == 1) {
            window = *reinterpret_cast<Window*>(data);
        }
        if (data != nullptr) {
            XFree(data);
        }
        if (window != None) {
            return window;
        }
    }
    // No window manager tells: the focus window (PointerRoot = 1 is none).
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus == PointerRoot ? None : focus;
}

class X11ActiveWindow final : public ActiveWindow {
public:
    WindowClass windowClass() const override {
        auto* x11 = qGuiApp == nullptr
                        ? nullptr
                        : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        Display* display = x11 == nullptr ? nullptr : x11->display();
        if (display == nullptr) {
            return {};
        }
        IgnoreXErrors ignore(display);
        const Window root = DefaultRootWindow(display);
        Window window = activeWindow(display, root);
        // The focus may sit on a child of the top-level window that carries
        // the class.
        for (int depth = 0; window != None && window != root && depth < 32; ++depth) {
            XClassHint hint{};
            if (XGetClassHint(display, window, &hint) != 0) {
                WindowClass result{QString::fromLocal8Bit(hint.res_name),
                                   QString::fromLocal8Bit(hint.res_class)};
                XFree(hint.res_name);
                XFree(hint.res_class);
                return result;
            }
            Window parent = None;
            Window treeRoot = None;
            Window* children = nullptr;
            unsigned int count = 0;
            if (XQueryTree(display, window, &treeRoot, &parent, &children, &count) == 0) {
                break;
            }
            if (children != nullptr) {
                XFree(children);
            }
            window = parent;
        }
        return {};
    }
};

class NullActiveWindow final : public ActiveWindow {
public:
    WindowClass windowClass() const override { return {}; }
};

} // namespace

std::shared_ptr<ActiveWindow> makeX11ActiveWindow() {
    return std::make_shared<X11ActiveWindow>();
}

std::shared_ptr<ActiveWindow> makeNullActiveWindow() {
    return std::make_shared<NullActiveWindow>();
}
