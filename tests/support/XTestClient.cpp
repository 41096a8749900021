#include "support/XTestClient.h"

#include <QTest>

// Xlib's macros (Status, None, KeyPress, …) must not meet Qt's headers.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <xcb/xcb.h>

#include <cstdlib>

struct XTestClient::Connections {
    Display* display = nullptr;
    xcb_connection_t* grabber = nullptr;
    xcb_window_t root = 0;
    Window focusWindow = 0;
    int presses = 0;
};

XTestClient::XTestClient()
    : m_connections(std::make_unique<Connections>()) {
    m_connections->display = XOpenDisplay(nullptr);
    xcb_connection_t* grabber = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(grabber)) {
        xcb_disconnect(grabber);
        return;
    }
    m_connections->grabber = grabber;
    m_connections->root = xcb_setup_roots_iterator(xcb_get_setup(grabber)).data->root;
}

XTestClient::~XTestClient() {
    if (m_connections->display && m_connections->focusWindow) {
        XDestroyWindow(m_connections->display, m_connections->focusWindow);
    }
    if (m_connections->display) {
        XCloseDisplay(m_connections->display);
    }
    if (m_connections->grabber) {
        xcb_disconnect(m_connections->grabber);
    }
}

bool XTestClient::isOpen() const {
    return m_connections->display != nullptr && m_connections->grabber != nullptr;
}

void XTestClient::keyDown(uint32_t keysym) {
    Display* display = m_connections->display;
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), True, CurrentTime);
    XSync(display, False);
}

void XTestClient::keyUp(uint32_t keysym) {
    Display* display = m_connections->display;
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), False, CurrentTime);
    XSync(display, False);
}

void XTestClient::tap(const QList<uint32_t>& keysyms) {
    for (const uint32_t keysym : keysyms) {
        keyDown(keysym);
    }
    for (auto keysym = keysyms.crbegin(); keysym != keysyms.crend(); ++keysym) {
        keyUp(*keysym);
    }
}

void XTestClient::setAutoRepeat(bool on) {
    if (on) {
        XAutoRepeatOn(m_connections->display);
    } else {
        XAutoRepeatOff(m_connections->display);
    }
    XSync(m_connections->display, False);
}

bool XTestClient::grabKey(uint32_t keysym, uint16_t modifiers) {
    const xcb_keycode_t keycode = XKeysymToKeycode(m_connections->display, keysym);
    const xcb_void_cookie_t cookie =
        xcb_grab_key_checked(m_connections->grabber, 0, m_connections->root, modifiers, keycode,
                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    xcb_generic_error_t* error = xcb_request_check(m_connections->grabber, cookie);
    std::free(error);
    return error == nullptr;
}

void XTestClient::ungrabKey(uint32_t keysym, uint16_t modifiers) {
    const xcb_keycode_t keycode = XKeysymToKeycode(m_connections->display, keysym);
    xcb_ungrab_key(m_connections->grabber, keycode, m_connections->root, modifiers);
    xcb_flush(m_connections->grabber);
}

int XTestClient::keyPresses() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connections->grabber)) {
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
            ++m_connections->presses;
        }
        std::free(event);
    }
    return m_connections->presses;
}

void XTestClient::resetKeyPresses() {
    keyPresses();
    m_connections->presses = 0;
}

bool XTestClient::keyboardGrabbedElsewhere() {
    xcb_connection_t* connection = m_connections->grabber;
    auto* reply = xcb_grab_keyboard_reply(connection,
                                          xcb_grab_keyboard(connection, 0, m_connections->root,
                                                            XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                                                            XCB_GRAB_MODE_ASYNC),
                                          nullptr);
    const bool taken = reply != nullptr && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    if (reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS) {
        xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
        xcb_flush(connection);
    }
    std::free(reply);
    return taken;
}

bool XTestClient::pointerGrabbedElsewhere() {
    xcb_connection_t* connection = m_connections->grabber;
    auto* reply = xcb_grab_pointer_reply(connection,
                                         xcb_grab_pointer(connection, 0, m_connections->root, 0,
                                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                                          XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                                         nullptr);
    const bool taken = reply != nullptr && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    if (reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS) {
        xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
        xcb_flush(connection);
    }
    std::free(reply);
    return taken;
}

void XTestClient::movePointer(int x, int y) {
    XTestFakeMotionEvent(m_connections->display, -1, x, y, CurrentTime);
    XSync(m_connections->display, False);
}

void XTestClient::pressButton() {
    XTestFakeButtonEvent(m_connections->display, 1, True, CurrentTime);
    XSync(m_connections->display, False);
}

void XTestClient::releaseButton() {
    XTestFakeButtonEvent(m_connections->display, 1, False, CurrentTime);
    XSync(m_connections->display, False);
}

void XTestClient::drag(const QPoint& from, const QPoint& to) {
    movePointer(from.x(), from.y());
    QTest::qWait(150);
    pressButton();
    constexpr int steps = 10;
    for (int step = 1; step <= steps; ++step) {
        const QPoint at = from + (to - from) * step / steps;
        movePointer(at.x(), at.y());
        QTest::qWait(30);
    }
    releaseButton();
}

void XTestClient::takeFocus(int x, int y, int width, int height) {
    Display* display = m_connections->display;
    if (!m_connections->focusWindow) {
        m_connections->focusWindow =
            XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, unsigned(width),
                                unsigned(height), 0, 0, 0xFFFFFF);
        XMapRaised(display, m_connections->focusWindow);
        XSync(display, False);
    }
    XSetInputFocus(display, m_connections->focusWindow, RevertToParent, CurrentTime);
    XSync(display, False);
}

bool XTestClient::setDetectableAutoRepeat(void* applicationDisplay, bool on) {
    auto* display = static_cast<Display*>(applicationDisplay);
    Bool supported = False;
    const Bool result = XkbSetDetectableAutoRepeat(display, on ? True : False, &supported);
    XSync(display, False);
    return supported && result == (on ? True : False);
}
