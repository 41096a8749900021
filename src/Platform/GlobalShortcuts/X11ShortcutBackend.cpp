#include "Platform/GlobalShortcuts/GlobalShortcutBackend.h"
#include "Platform/GlobalShortcuts/KeySymbols.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr uint32_t numLockKeysym = 0xff7f;
constexpr uint32_t altLeftKeysym = 0xffe9;
constexpr uint32_t altRightKeysym = 0xffea;
constexpr uint32_t superLeftKeysym = 0xffeb;
constexpr uint32_t superRightKeysym = 0xffec;

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> Reply<T> adopt(T* reply) {
    return Reply<T>(reply, &std::free);
}

// What the X server's keyboard looks like: the keysyms of each keycode and
// which modifier bits Alt, Super and Num Lock sit on.
struct KeyboardLayout {
    xcb_keycode_t minKeycode = 0;
    int keysymsPerKeycode = 0;
    QList<xcb_keysym_t> keysyms;
    uint16_t alt = XCB_MOD_MASK_1;
    uint16_t super = XCB_MOD_MASK_4;
    uint16_t numLock = XCB_MOD_MASK_2;

    QList<xcb_keycode_t> keycodes(uint32_t keysym) const {
        QList<xcb_keycode_t> found;
        // NoSymbol fills the unused columns of nearly every key.
        if (keysymsPerKeycode <= 0 || keysym == 0) {
            return found;
        }
        const qsizetype count = keysyms.size() / keysymsPerKeycode;
        for (qsizetype code = 0; code < count; ++code) {
            for (int column = 0; column < keysymsPerKeycode; ++column) {
                if (keysyms[code * keysymsPerKeycode + column] == keysym) {
                    found << xcb_keycode_t(minKeycode + code);
                    break;
                }
            }
        }
        return found;
    }

    bool produces(xcb_keycode_t keycode, uint32_t keysym) const {
        const qsizetype code = qsizetype(keycode) - minKeycode;
        if (code < 0 || keysymsPerKeycode <= 0 || (code + 1) * keysymsPerKeycode > keysyms.size()) {
            return false;
        }
        for (int column = 0; column < keysymsPerKeycode; ++column) {
            if (keysyms[code * keysymsPerKeycode + column] == keysym) {
                return true;
            }
        }
        return false;
    }

    friend bool operator==(const KeyboardLayout&, const KeyboardLayout&) = default;
};

KeyboardLayout readLayout(xcb_connection_t* connection) {
    KeyboardLayout layout;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    layout.minKeycode = setup->min_keycode;
    const uint8_t count = uint8_t(setup->max_keycode - setup->min_keycode + 1);
    auto mapping = adopt(xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr));
    if (mapping) {
        layout.keysymsPerKeycode = mapping->keysyms_per_keycode;
        const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
        const int length = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
        layout.keysyms = QList<xcb_keysym_t>(keysyms, keysyms + length);
    }
    auto modifiers = adopt(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
    if (modifiers) {
        const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(modifiers.get());
        const int perModifier = modifiers->keycodes_per_modifier;
        bool foundAlt = false;
        bool foundSuper = false;
        bool foundNumLock = false;
        // Mod1 to Mod5 are bits 3 to 7; Shift, Lock and Control are fixed.
        for (int modifier = 3; modifier < 8; ++modifier) {
            const uint16_t mask = uint16_t(1u << modifier);
            for (int index = 0; index < perModifier; ++index) {
                const xcb_keycode_t keycode = keycodes[modifier * perModifier + index];
                if (keycode == 0) {
                    continue;
                }
                if (!foundNumLock && layout.produces(keycode, numLockKeysym)) {
                    layout.numLock = mask;
                    foundNumLock = true;
                }
                if (!foundAlt && (layout.produces(keycode, altLeftKeysym) ||
                                  layout.produces(keycode, altRightKeysym))) {
                    layout.alt = mask;
                    foundAlt = true;
                }
                if (!foundSuper && (layout.produces(keycode, superLeftKeysym) ||
                                    layout.produces(keycode, superRightKeysym))) {
                    layout.super = mask;
                    foundSuper = true;
                }
            }
        }
        if (!foundNumLock) {
            layout.numLock = 0;
        }
    }
    return layout;
}

class X11ShortcutBackend final : public GlobalShortcutBackend, public QAbstractNativeEventFilter {
public:
    explicit X11ShortcutBackend(xcb_connection_t* connection)
        : m_connection(connection) {
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (; screens.rem > 0; xcb_screen_next(&screens)) {
            m_roots << screens.data->root;
        }
        auto xkb = adopt(xcb_query_extension_reply(
            connection, xcb_query_extension(connection, 9, "XKEYBOARD"), nullptr));
        if (xkb && xkb->present) {
            m_xkbEventBase = xkb->first_event;
        }
        m_layout = readLayout(connection);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~X11ShortcutBackend() override {
        // After the application is gone its connection is closed, and the
        // grabs went with it.
        if (!connectionAlive()) {
            return;
        }
        QCoreApplication::instance()->removeNativeEventFilter(this);
        for (const Grab& grab : std::as_const(m_grabs)) {
            if (grab.held) {
                release(grab);
            }
        }
    }

    bool isAvailable() const override { return true; }

    void bind(const QString& name, const KeyboardShortcut& shortcut) override {
        const auto current = m_names.constFind(name);
        if (current != m_names.cend() && current.value() == shortcut) {
            return;
        }
        detach(name);
        m_names.insert(name, shortcut);
        auto grab = m_grabs.find(shortcut);
        if (grab == m_grabs.end()) {
            grab = m_grabs.insert(shortcut, Grab{});
            take(grab.value(), shortcut);
        }
        grab->names << name;
        emit stateChanged(name);
    }

    void unbind(const QString& name) override {
        if (!m_names.contains(name)) {
            return;
        }
        detach(name);
        emit stateChanged(name);
    }

    State state(const QString& name) const override {
        const auto shortcut = m_names.constFind(name);
        if (shortcut == m_names.cend()) {
            return State::unbound;
        }
        return m_grabs.value(shortcut.value()).held ? State::bound : State::taken;
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const uint8_t type = event->response_type & 0x7f;
        switch (type) {
        case XCB_KEY_PRESS:
            return keyPressed(reinterpret_cast<const xcb_key_press_event_t*>(event));
        case XCB_KEY_RELEASE:
            return keyReleased(reinterpret_cast<const xcb_key_release_event_t*>(event));
        case XCB_MAPPING_NOTIFY:
            scheduleLayoutCheck();
            return false;
        default:
            // XKB's new-keyboard (0) and map (1) notifications replace the
            // core one for clients that use the extension, as Qt does.
            if (m_xkbEventBase != 0 && type == m_xkbEventBase) {
                const uint8_t xkbType = reinterpret_cast<const uint8_t*>(event)[1];
                if (xkbType == 0 || xkbType == 1) {
                    scheduleLayoutCheck();
                }
            }
            return false;
        }
    }

private:
    // One combination held on every root window, with Caps Lock and Num Lock
    // in either state, for every keycode that types the key.
    struct Grab {
        QList<xcb_keycode_t> keycodes;
        uint16_t modifiers = 0;
        bool held = false;
        QStringList names;
    };

    uint16_t maskOf(Qt::KeyboardModifiers modifiers) const {
        uint16_t mask = 0;
        if (modifiers & Qt::ShiftModifier) {
            mask |= XCB_MOD_MASK_SHIFT;
        }
        if (modifiers & Qt::ControlModifier) {
            mask |= XCB_MOD_MASK_CONTROL;
        }
        if (modifiers & Qt::AltModifier) {
            mask |= m_layout.alt;
        }
        if (modifiers & Qt::MetaModifier) {
            mask |= m_layout.super;
        }
        return mask;
    }

    QList<uint16_t> lockVariants() const {
        QList<uint16_t> variants{0, XCB_MOD_MASK_LOCK};
        if (m_layout.numLock != 0) {
            variants << m_layout.numLock << uint16_t(XCB_MOD_MASK_LOCK | m_layout.numLock);
        }
        return variants;
    }

    // Grabs the combination; a combination another client holds fails
    // without a trace: what was grabbed of it is let go again.
    void take(Grab& grab, const KeyboardShortcut& shortcut) {
        grab.keycodes =
            m_layout.keycodes(KeySymbols::keysym(shortcut.key(), shortcut.isOnKeypad()));
        grab.modifiers = maskOf(shortcut.modifiers());
        grab.held = false;
        if (grab.keycodes.isEmpty() || !connectionAlive()) {
            return;
        }
        QList<xcb_void_cookie_t> cookies;
        for (const xcb_window_t root : std::as_const(m_roots)) {
            for (const xcb_keycode_t keycode : std::as_const(grab.keycodes)) {
                for (const uint16_t variant : lockVariants()) {
                    cookies << xcb_grab_key_checked(m_connection, 0, root,
                                                    uint16_t(grab.modifiers | variant), keycode,
                                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
                }
            }
        }
        // Another client's grab answers BadAccess; any error means the
        // combination is not ours.
        bool refused = false;
        for (const xcb_void_cookie_t& cookie : std::as_const(cookies)) {
            if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
                refused = true;
                std::free(error);
            }
        }
        grab.held = !refused;
        if (refused) {
            release(grab);
        }
    }

    // Lets go of a combination; only this client's grabs are affected. Once
    // this returns, another program can take it.
    void release(const Grab& grab) {
        if (!connectionAlive()) {
            return;
        }
        for (const xcb_window_t root : std::as_const(m_roots)) {
            for (const xcb_keycode_t keycode : std::as_const(grab.keycodes)) {
                for (const uint16_t variant : lockVariants()) {
                    xcb_ungrab_key(m_connection, keycode, root, uint16_t(grab.modifiers | variant));
                }
            }
        }
        std::free(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    void detach(const QString& name) {
        const auto shortcut = m_names.constFind(name);
        if (shortcut == m_names.cend()) {
            return;
        }
        const auto grab = m_grabs.find(shortcut.value());
        if (grab != m_grabs.end()) {
            grab->names.removeAll(name);
            if (grab->names.isEmpty()) {
                if (grab->held) {
                    release(grab.value());
                }
                m_grabs.erase(grab);
            }
        }
        m_names.erase(shortcut);
    }

    // The application closes its X connection when it ends; a registry that
    // outlives it (a static one) must not touch it any more.
    static bool connectionAlive() { return QCoreApplication::instance() != nullptr; }

    bool isRoot(xcb_window_t window) const { return m_roots.contains(window); }

    uint16_t cleanState(uint16_t state) const {
        // Group bits and the lock modifiers do not tell combinations apart.
        return uint16_t(state & 0xff & ~(XCB_MOD_MASK_LOCK | m_layout.numLock));
    }

    bool keyPressed(const xcb_key_press_event_t* event) {
        if (!isRoot(event->event)) {
            return false;
        }
        const uint16_t state = cleanState(event->state);
        QStringList names;
        for (const Grab& grab : std::as_const(m_grabs)) {
            if (grab.held && grab.modifiers == state && grab.keycodes.contains(event->detail)) {
                names << grab.names;
            }
        }
        if (names.isEmpty()) {
            return false;
        }
        // A held key repeats either as presses without releases or as
        // release/press pairs that carry the same time.
        const bool repeat =
            m_down.contains(event->detail) || m_releaseTimes.value(event->detail, 0) == event->time;
        m_down.insert(event->detail);
        if (repeat) {
            return true;
        }
        QPointer<X11ShortcutBackend> alive(this);
        for (const QString& name : std::as_const(names)) {
            if (!alive) {
                break;
            }
            emit activated(name);
        }
        return true;
    }

    bool keyReleased(const xcb_key_release_event_t* event) {
        // A window of this application that took the keyboard while the
        // shortcut was down (the capture overlay does, at once) receives
        // the release instead of the root window. It still ends the press:
        // missed, the next press of the shortcut would pass for a repeat.
        if (!m_down.remove(event->detail)) {
            return false;
        }
        m_releaseTimes.insert(event->detail, event->time);
        // That window's own handling of the key goes on as usual.
        return isRoot(event->event);
    }

    void scheduleLayoutCheck() {
        if (m_layoutCheckQueued) {
            return;
        }
        m_layoutCheckQueued = true;
        QMetaObject::invokeMethod(
            this, [this] { checkLayout(); }, Qt::QueuedConnection);
    }

    // The keycodes or modifier bits may have moved: grab everything anew.
    void checkLayout() {
        m_layoutCheckQueued = false;
        KeyboardLayout layout = readLayout(m_connection);
        if (layout == m_layout) {
            return;
        }
        for (const Grab& grab : std::as_const(m_grabs)) {
            if (grab.held) {
                release(grab);
            }
        }
        m_layout = std::move(layout);
        m_down.clear();
        m_releaseTimes.clear();
        for (auto grab = m_grabs.begin(); grab != m_grabs.end(); ++grab) {
            take(grab.value(), grab.key());
        }
        for (const QString& name : m_names.keys()) {
            emit stateChanged(name);
        }
    }

    xcb_connection_t* m_connection;
    QList<xcb_window_t> m_roots;
    uint8_t m_xkbEventBase = 0;
    KeyboardLayout m_layout;
    QHash<QString, KeyboardShortcut> m_names;
    QHash<KeyboardShortcut, Grab> m_grabs;
    QSet<xcb_keycode_t> m_down;
    QHash<xcb_keycode_t, uint32_t> m_releaseTimes;
    bool m_layoutCheckQueued = false;
};

} // namespace

std::shared_ptr<GlobalShortcutBackend> makeX11ShortcutBackend() {
    auto* application = qGuiApp;
    if (application == nullptr) {
        return nullptr;
    }
    auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        return nullptr;
    }
    return std::make_shared<X11ShortcutBackend>(x11->connection());
}
