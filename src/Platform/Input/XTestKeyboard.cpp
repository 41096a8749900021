#include "Platform/Input/KeyboardInjector.h"

#include <QGuiApplication>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <vector>

KeyboardInjector::~KeyboardInjector() = default;

namespace {

Display* qtDisplay() {
    auto* x11 = qGuiApp == nullptr ? nullptr
                                   : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 == nullptr ? nullptr : x11->display();
}

bool isDown(const std::array<char, 32>& keys, unsigned keycode) {
    return keycode < 256 && (keys[keycode / 8] & (1 << (keycode % 8))) != 0;
}

class XTestKeyboard final : public KeyboardInjector {
public:
    XTestKeyboard()
        : m_display(qtDisplay()) {
        int event = 0;
        int error = 0;
        int major = 0;
        int minor = 0;
        m_available =
            m_display != nullptr && XTestQueryExtension(m_display, &event, &error, &major, &minor);
    }

    Availability availability() const override {
        return m_available ? Availability::available : Availability::refused;
    }

    HeldKeys heldKeys() const override {
        HeldKeys held;
        if (!m_available) {
            return held;
        }
        const std::array<char, 32> keys = keymap();
        const std::vector<unsigned> modifiers = modifierKeycodes();
        for (unsigned keycode = 8; keycode < 256; ++keycode) {
            if (!isDown(keys, keycode)) {
                continue;
            }
            if (std::find(modifiers.begin(), modifiers.end(), keycode) != modifiers.end()) {
                held.modifiers = true;
            } else {
                held.others = true;
            }
        }
        return held;
    }

    void endKeyboardGrab() override {
        if (!m_available) {
            return;
        }
        XUngrabKeyboard(m_display, CurrentTime);
        XSync(m_display, False);
    }

    void releaseModifiers() override {
        if (!m_available) {
            return;
        }
        const std::array<char, 32> keys = keymap();
        for (unsigned keycode : modifierKeycodes()) {
            if (isDown(keys, keycode)) {
                XTestFakeKeyEvent(m_display, keycode, False, CurrentTime);
            }
        }
        XSync(m_display, False);
    }

    void postKeyStroke(Key key, Qt::KeyboardModifiers modifiers) override {
        if (!m_available) {
            return;
        }
        const KeyCode code = XKeysymToKeycode(m_display, key == Key::C ? XK_c : XK_v);
        if (code == 0) {
            return;
        }
        std::vector<KeyCode> held;
        if (modifiers.testFlag(Qt::ControlModifier)) {
            held.push_back(XKeysymToKeycode(m_display, XK_Control_L));
        }
        if (modifiers.testFlag(Qt::ShiftModifier)) {
            held.push_back(XKeysymToKeycode(m_display, XK_Shift_L));
        }
        if (std::find(held.begin(), held.end(), 0) != held.end()) {
            return;
        }
        for (KeyCode modifier : held) {
            XTestFakeKeyEvent(m_display, modifier, True, CurrentTime);
        }
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        for (auto it = held.rbegin(); it != held.rend(); ++it) {
            XTestFakeKeyEvent(m_display, *it, False, CurrentTime);
        }
        // Wait until the server has taken the stroke, so the waits that
        // follow start after it.
        XSync(m_display, False);
    }

private:
    std::array<char, 32> keymap() const {
        std::array<char, 32> keys{};
        XQueryKeymap(m_display, keys.data());
        return keys;
    }

    // Every keycode bound to a modifier (Caps Lock's and Num Lock's keys
    // included: they are only ever down while pressed).
    std::vector<unsigned> modifierKeycodes() const {
        std::vector<unsigned> codes;
        XModifierKeymap* map = XGetModifierMapping(m_display);
        if (map == nullptr) {
            return codes;
        }
        for (int i = 0; i < 8 * map->max_keypermod; ++i) {
            if (map->modifiermap[i] != 0) {
                codes.push_back(map->modifiermap[i]);
            }
        }
        XFreeModifiermap(map);
        return codes;
    }

    Display* m_display;
    bool m_available = false;
};

class NullKeyboard final : public KeyboardInjector {
public:
    Availability availability() const override { return Availability::unsupported; }
    HeldKeys heldKeys() const override { return {}; }
    void endKeyboardGrab() override {}
    void releaseModifiers() override {}
    void postKeyStroke(Key, Qt::KeyboardModifiers) override {}
};

} // namespace

std::shared_ptr<KeyboardInjector> makeXTestKeyboard() {
    return std::make_shared<XTestKeyboard>();
}

std::shared_ptr<KeyboardInjector> makeNullKeyboard() {
    return std::make_shared<NullKeyboard>();
}
