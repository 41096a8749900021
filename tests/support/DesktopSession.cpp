#include "support/DesktopSession.h"

#include "support/ChildProcess.h"

#include <QElapsedTimer>
#include <QHash>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>

namespace {

constexpr int startTimeoutMs = 60000;

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> Reply<T> adopt(T* reply) {
    return Reply<T>(reply, &std::free);
}

bool waitUntil(const std::function<bool()>& ready, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!ready()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

} // namespace

struct DesktopSession::Connection {
    xcb_connection_t* xcb = nullptr;
    xcb_window_t root = 0;
    mutable QHash<QByteArray, xcb_atom_t> atoms;

    xcb_atom_t atom(const QByteArray& name) const {
        const auto known = atoms.constFind(name);
        if (known != atoms.cend()) {
            return known.value();
        }
        auto reply = adopt(xcb_intern_atom_reply(
            xcb, xcb_intern_atom(xcb, 0, uint16_t(name.size()), name.constData()), nullptr));
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        atoms.insert(name, value);
        return value;
    }

    // A client message about the window to the root, as pagers and taskbars
    // send the window manager their requests.
    void askWindowManager(xcb_window_t window, const QByteArray& type, uint32_t first,
                          uint32_t second = 0) const {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom(type);
        message.data.data32[0] = first;
        message.data.data32[1] = second;
        xcb_send_event(xcb, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(xcb);
    }

    QByteArray property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) const {
        auto reply = adopt(xcb_get_property_reply(
            xcb, xcb_get_property(xcb, 0, window, name, type, 0, 4096), nullptr));
        if (!reply || reply->type == XCB_ATOM_NONE) {
            return {};
        }
        return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                          xcb_get_property_value_length(reply.get()));
    }

    bool hasProperty(xcb_window_t window, xcb_atom_t name) const {
        auto reply = adopt(xcb_get_property_reply(
            xcb, xcb_get_property(xcb, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr));
        return reply && reply->type != XCB_ATOM_NONE;
    }

    QList<uint32_t> cardinals(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) const {
        const QByteArray data = property(window, name, type);
        const auto* values = reinterpret_cast<const uint32_t*>(data.constData());
        return QList<uint32_t>(values, values + data.size() / qsizetype(sizeof(uint32_t)));
    }

    QList<xcb_window_t> children(xcb_window_t window) const {
        auto tree = adopt(xcb_query_tree_reply(xcb, xcb_query_tree(xcb, window), nullptr));
        if (!tree) {
            return {};
        }
        const xcb_window_t* list = xcb_query_tree_children(tree.get());
        return QList<xcb_window_t>(list, list + xcb_query_tree_children_length(tree.get()));
    }

    bool viewable(xcb_window_t window, bool* overrideRedirect = nullptr) const {
        auto attributes = adopt(
            xcb_get_window_attributes_reply(xcb, xcb_get_window_attributes(xcb, window), nullptr));
        if (!attributes) {
            return false;
        }
        if (overrideRedirect != nullptr) {
            *overrideRedirect = attributes->override_redirect != 0;
        }
        return attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    Window describe(xcb_window_t window) const {
        Window result;
        result.id = window;
        QByteArray title = property(window, atom("_NET_WM_NAME"), atom("UTF8_STRING"));
        if (title.isEmpty()) {
            title = property(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
        }
        result.title = QString::fromUtf8(title);
        const QList<uint32_t> pid = cardinals(window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
        result.pid = pid.isEmpty() ? 0 : pid.first();
        auto geometry = adopt(xcb_get_geometry_reply(xcb, xcb_get_geometry(xcb, window), nullptr));
        auto origin = adopt(xcb_translate_coordinates_reply(
            xcb, xcb_translate_coordinates(xcb, window, root, 0, 0), nullptr));
        if (geometry && origin) {
            result.geometry =
                QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        }
        return result;
    }
};

DesktopSession::DesktopSession()
    : m_connection(std::make_unique<Connection>()) {
    xcb_connection_t* xcb = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(xcb)) {
        xcb_disconnect(xcb);
        m_error = QStringLiteral("no X display to run the desktop on");
        return;
    }
    m_connection->xcb = xcb;
    m_connection->root = xcb_setup_roots_iterator(xcb_get_setup(xcb)).data->root;

    m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!m_windowManager.waitForStarted(startTimeoutMs)) {
        m_error = QStringLiteral("openbox did not start: ") + m_windowManager.errorString();
        return;
    }
    const Connection& connection = *m_connection;
    // A window manager announces itself on the root window.
    if (!waitUntil(
            [&connection] {
                return !connection
                            .cardinals(connection.root, connection.atom("_NET_SUPPORTING_WM_CHECK"),
                                       XCB_ATOM_WINDOW)
                            .isEmpty();
            },
            startTimeoutMs)) {
        m_error = QStringLiteral("openbox did not take the display");
        return;
    }

    // It has set itself up once it manages a window: one of ours, mapped
    // and gone again.
    const xcb_window_t probe = xcb_generate_id(xcb);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(xcb)).data;
    xcb_create_window(xcb, XCB_COPY_FROM_PARENT, probe, connection.root, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    // It may announce itself before it takes over the mapping of windows:
    // the probe is mapped again until it is managed.
    QElapsedTimer waited;
    waited.start();
    bool managed = false;
    while (!managed && waited.elapsed() < startTimeoutMs) {
        xcb_unmap_window(xcb, probe);
        xcb_map_window(xcb, probe);
        xcb_flush(xcb);
        managed = waitUntil(
            [&connection, probe] {
                return connection
                    .cardinals(connection.root, connection.atom("_NET_CLIENT_LIST"),
                               XCB_ATOM_WINDOW)
                    .contains(probe);
            },
            1000);
    }
    xcb_destroy_window(xcb, probe);
    xcb_flush(xcb);
    if (!managed) {
        m_error = QStringLiteral("openbox does not manage windows");
        return;
    }

    m_tray.start(QStringLiteral("trayer"),
                 {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                  QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                  QStringLiteral("--height"), QStringLiteral("24")});
    if (!m_tray.waitForStarted(startTimeoutMs)) {
        m_error = QStringLiteral("trayer did not start: ") + m_tray.errorString();
        return;
    }
    // A tray owns the system-tray selection of its screen.
    const xcb_atom_t traySelection = connection.atom("_NET_SYSTEM_TRAY_S0");
    if (!waitUntil(
            [&connection, traySelection] {
                auto owner = adopt(xcb_get_selection_owner_reply(
                    connection.xcb, xcb_get_selection_owner(connection.xcb, traySelection),
                    nullptr));
                return owner && owner->owner != XCB_WINDOW_NONE;
            },
            startTimeoutMs)) {
        m_error = QStringLiteral("trayer did not take the tray selection");
    }
}

DesktopSession::~DesktopSession() {
    stopChild(m_tray);
    stopChild(m_windowManager);
    if (m_connection->xcb) {
        xcb_disconnect(m_connection->xcb);
    }
}

QList<DesktopSession::Window> DesktopSession::managedWindows() const {
    QList<Window> windows;
    if (!m_connection->xcb) {
        return windows;
    }
    const Connection& connection = *m_connection;
    const QList<uint32_t> clients = connection.cardinals(
        connection.root, connection.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    for (const uint32_t client : clients) {
        if (connection.viewable(client)) {
            windows.append(connection.describe(client));
        }
    }
    return windows;
}

QList<DesktopSession::Window> DesktopSession::overrideRedirectWindows() const {
    QList<Window> windows;
    if (!m_connection->xcb) {
        return windows;
    }
    const Connection& connection = *m_connection;
    for (const xcb_window_t child : connection.children(connection.root)) {
        bool overrideRedirect = false;
        if (connection.viewable(child, &overrideRedirect) && overrideRedirect) {
            windows.append(connection.describe(child));
        }
    }
    return windows;
}

QList<DesktopSession::Window> DesktopSession::trayIcons() const {
    QList<Window> icons;
    if (!m_connection->xcb) {
        return icons;
    }
    const Connection& connection = *m_connection;
    const xcb_atom_t embedInfo = connection.atom("_XEMBED_INFO");
    // The tray reparents each icon into a socket of its own panel.
    std::function<void(xcb_window_t, int)> walk = [&](xcb_window_t window, int depth) {
        for (const xcb_window_t child : connection.children(window)) {
            if (depth > 0 && connection.hasProperty(child, embedInfo) &&
                connection.viewable(child)) {
                icons.append(connection.describe(child));
            }
            if (depth < 6) {
                walk(child, depth + 1);
            }
        }
    };
    walk(connection.root, 0);
    return icons;
}

uint32_t DesktopSession::activeWindow() const {
    if (!m_connection->xcb) {
        return 0;
    }
    const QList<uint32_t> active = m_connection->cardinals(
        m_connection->root, m_connection->atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    return active.isEmpty() ? 0 : active.first();
}

void DesktopSession::close(uint32_t window) const {
    if (!m_connection->xcb) {
        return;
    }
    // No timestamp; the source is a pager or other direct user action.
    m_connection->askWindowManager(window, "_NET_CLOSE_WINDOW", XCB_CURRENT_TIME, 2);
}

void DesktopSession::iconify(uint32_t window) const {
    if (!m_connection->xcb) {
        return;
    }
    // ICCCM 4.1.4: WM_CHANGE_STATE to IconicState, as a taskbar asks.
    m_connection->askWindowManager(window, "WM_CHANGE_STATE", 3);
}

long DesktopSession::wmState(uint32_t window) const {
    if (!m_connection->xcb) {
        return -1;
    }
    const xcb_atom_t property = m_connection->atom("WM_STATE");
    const QList<uint32_t> state = m_connection->cardinals(window, property, property);
    return state.isEmpty() ? -1 : long(state.first());
}
