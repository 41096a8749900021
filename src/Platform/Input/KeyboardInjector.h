#pragma once

#include <Qt>

#include <memory>

// Synthetic key strokes sent to whichever window has the keyboard focus.
// Main thread only.
class KeyboardInjector {
public:
    enum class Key { C, V };

    struct HeldKeys {
        bool modifiers = false; // Shift, Ctrl, Alt, Super and the like
        bool others = false;
    };

    enum class Availability {
        available,
        // The X server lacks XTest: the permission error's case.
        refused,
        // The desktop lets no client send keys to another (Wayland).
        unsupported,
    };

    virtual ~KeyboardInjector();

    // Whether strokes can be posted at all, and if not, why.
    virtual Availability availability() const = 0;
    bool isAvailable() const { return availability() == Availability::available; }
    // What the keyboard holds down right now, whatever device pressed it.
    virtual HeldKeys heldKeys() const = 0;
    // Ends an active keyboard grab of this process: while the user holds a
    // grabbed global shortcut, X11 sends every key, synthetic ones too, to
    // the grabbing client instead of the focused window.
    virtual void endKeyboardGrab() = 0;
    // Lets go of the modifier keys still down, so a stroke carries only the
    // modifiers it names.
    virtual void releaseModifiers() = 0;
    // One press and release of the key with exactly these modifiers
    // (Qt::ControlModifier, Qt::ShiftModifier).
    virtual void postKeyStroke(Key key, Qt::KeyboardModifiers modifiers) = 0;
};

// XTest over the X connection of the running QGuiApplication; unavailable
// when there is none.
std::shared_ptr<KeyboardInjector> makeXTestKeyboard();
// Posts nothing: the desktop does not support synthetic keys.
std::shared_ptr<KeyboardInjector> makeNullKeyboard();
