#pragma once

#include <QList>
#include <QPoint>

#include <cstdint>
#include <memory>

// A second client of the X server, as another program would be: it types
// through XTest and can hold key grabs of its own.
class XTestClient {
public:
    // Keysyms the tests type.
    static constexpr uint32_t shiftL = 0xffe1;
    static constexpr uint32_t controlL = 0xffe3;
    static constexpr uint32_t altL = 0xffe9;
    static constexpr uint32_t superL = 0xffeb;
    static constexpr uint32_t capsLock = 0xffe5;
    static constexpr uint32_t numLock = 0xff7f;

    // Core modifier masks (the usual layout: Alt on Mod1, Super on Mod4).
    static constexpr uint16_t shiftMask = 0x01;
    static constexpr uint16_t lockMask = 0x02;
    static constexpr uint16_t controlMask = 0x04;
    static constexpr uint16_t mod1Mask = 0x08;
    static constexpr uint16_t mod4Mask = 0x40;

    XTestClient();
    ~XTestClient();
    XTestClient(const XTestClient&) = delete;
    XTestClient& operator=(const XTestClient&) = delete;

    bool isOpen() const;

    void keyDown(uint32_t keysym);
    void keyUp(uint32_t keysym);
    // Presses the keys in order and lets them go in reverse order.
    void tap(const QList<uint32_t>& keysyms);
    void setAutoRepeat(bool on);

    // Grabs the key with exactly these modifiers on the root window;
    // false when the server refused (another client holds it).
    bool grabKey(uint32_t keysym, uint16_t modifiers);
    void ungrabKey(uint32_t keysym, uint16_t modifiers);
    // Key presses delivered to this client's grabs since the last reset.
    int keyPresses();
    void resetKeyPresses();

    // Whether another client holds the keyboard or the pointer right now (an
    // active grab, such as a window manager's interactive move): found out
    // by taking it for a moment.
    bool keyboardGrabbedElsewhere();
    bool pointerGrabbedElsewhere();

    // The pointer, moved (root coordinates, pixels) and its first button
    // pressed or let go through XTest.
    void movePointer(int x, int y);
    void pressButton();
    void releaseButton();
    // A drag with the first button, as a hand makes it: a moment at the
    // start, then ten steps to the end (the caller's events are delivered
    // meanwhile).
    void drag(const QPoint& from, const QPoint& to);
    // Maps a window of this client at the rectangle (root coordinates) and
    // gives it the input focus, as another program's window taking it.
    void takeFocus(int x, int y, int width, int height);

    // Asks the server to report a held key's repeats to the application's
    // own connection (an Xlib Display) as presses without releases.
    static bool setDetectableAutoRepeat(void* applicationDisplay, bool on);

private:
    struct Connections;
    std::unique_ptr<Connections> m_connections;
};
