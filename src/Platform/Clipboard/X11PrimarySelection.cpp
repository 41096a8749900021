#include "Platform/Clipboard/PrimarySelection.h"

#include <QCoroFuture>
#include <QGuiApplication>
#include <QtConcurrent>

#include <X11/Xlib.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> Reply<T> adopt(T* reply) {
    return Reply<T>(reply, &std::free);
}

// One selection transfer (ICCCM 2.4 and 2.7.2, incremental transfers
// included) on a connection of its own, so that no event of Qt's
// connection is taken from it and an owner that never answers costs only
// this thread's wait.
class Transfer {
public:
    Transfer(const QByteArray& displayName, Clock::time_point deadline)
        : m_connection(
              xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), nullptr))
        , m_deadline(deadline) {}
    ~Transfer() {
        if (m_window != 0) {
            xcb_destroy_window(m_connection, m_window);
        }
        xcb_disconnect(m_connection);
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    std::optional<QString> run() {
        if (xcb_connection_has_error(m_connection) != 0) {
            return std::nullopt;
        }
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
        if (screen == nullptr || !hasOwner()) {
            return std::nullopt;
        }
        m_property = atom("ZELTO_PRIMARY");
        m_incr = atom("INCR");
        m_window = xcb_generate_id(m_connection);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &events);
        const std::optional<xcb_timestamp_t> time = serverTime();
        if (!time) {
            return std::nullopt;
        }
        // UTF-8 first; Latin-1 from owners that offer nothing else.
        const struct {
            xcb_atom_t target;
            bool utf8;
        } targets[] = {{atom("UTF8_STRING"), true},
                       {atom("text/plain;charset=utf-8"), true},
                       {XCB_ATOM_STRING, false}};
        for (const auto& [target, utf8] : targets) {
            std::optional<std::optional<QByteArray>> answer = convert(target, *time);
            if (!answer) {
                return std::nullopt; // no answer in time
            }
            if (*answer) {
                return utf8 ? QString::fromUtf8(**answer) : QString::fromLatin1(**answer);
            }
        }
        return std::nullopt;
    }

private:
    xcb_atom_t atom(const char* name) {
        auto reply = adopt(xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name),
            nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    bool hasOwner() {
        auto reply = adopt(xcb_get_selection_owner_reply(
            m_connection, xcb_get_selection_owner(m_connection, XCB_ATOM_PRIMARY), nullptr));
        return reply && reply->owner != XCB_NONE;
    }

    // The next event, waiting until the deadline at most.
    Reply<xcb_generic_event_t> nextEvent() {
        for (;;) {
            if (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                return adopt(event);
            }
            if (xcb_connection_has_error(m_connection) != 0) {
                return adopt<xcb_generic_event_t>(nullptr);
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now());
            if (left.count() <= 0) {
                return adopt<xcb_generic_event_t>(nullptr);
            }
            pollfd socket{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            (void)::poll(&socket, 1, int(left.count()));
        }
    }

    // A timestamp from the server (owners may refuse CurrentTime): the
    // time of a change to a property of our own window.
    std::optional<xcb_timestamp_t> serverTime() {
        xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_window, m_property,
                            XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(m_connection);
        while (Reply<xcb_generic_event_t> event = nextEvent()) {
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event.get());
                if (notify->window == m_window && notify->atom == m_property) {
                    return notify->time;
                }
            }
        }
        return std::nullopt;
    }

    // The whole property, deleted as it is read (which, in an incremental
    // transfer, asks the owner for the next piece).
    Reply<xcb_get_property_reply_t> takeProperty() {
        return adopt(
            xcb_get_property_reply(m_connection,
                                   xcb_get_property(m_connection, 1, m_window, m_property,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
                                   nullptr));
    }

    static QByteArray bytesOf(const xcb_get_property_reply_t& reply) {
        return QByteArray(static_cast<const char*>(xcb_get_property_value(&reply)),
                          xcb_get_property_value_length(&reply));
    }

    // nullopt: no answer in time; an empty optional inside: the owner has
    // no data for this target.
    std::optional<std::optional<QByteArray>> convert(xcb_atom_t target, xcb_timestamp_t time) {
        xcb_convert_selection(m_connection, m_window, XCB_ATOM_PRIMARY, target, m_property, time);
        xcb_flush(m_connection);
        for (;;) {
            Reply<xcb_generic_event_t> event = nextEvent();
            if (!event) {
                return std::nullopt;
            }
            if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY) {
                continue;
            }
            const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event.get());
            if (notify->requestor != m_window || notify->selection != XCB_ATOM_PRIMARY) {
                continue;
            }
            if (notify->property == XCB_NONE) {
                return std::optional<QByteArray>();
            }
            Reply<xcb_get_property_reply_t> value = takeProperty();
            if (!value) {
                return std::optional<QByteArray>();
            }
            if (value->type != m_incr) {
                return std::optional<QByteArray>(bytesOf(*value));
            }
            return incremental();
        }
    }

    // The pieces of an incremental transfer, each announced by a new value
    // of the property, up to the empty one that ends it.
    std::optional<std::optional<QByteArray>> incremental() {
        QByteArray bytes;
        for (;;) {
            Reply<xcb_generic_event_t> event = nextEvent();
            if (!event) {
                return std::nullopt;
            }
            if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) {
                continue;
            }
            const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event.get());
            if (notify->window != m_window || notify->atom != m_property ||
                notify->state != XCB_PROPERTY_NEW_VALUE) {
                continue;
            }
            Reply<xcb_get_property_reply_t> piece = takeProperty();
            if (!piece) {
                return std::optional<QByteArray>();
            }
            if (xcb_get_property_value_length(piece.get()) == 0) {
                return std::optional<QByteArray>(bytes);
            }
            bytes += bytesOf(*piece);
        }
    }

    xcb_connection_t* m_connection;
    Clock::time_point m_deadline;
    xcb_window_t m_window = 0;
    xcb_atom_t m_property = XCB_ATOM_NONE;
    xcb_atom_t m_incr = XCB_ATOM_NONE;
};

std::optional<QString> readPrimary(const QByteArray& displayName, Clock::time_point deadline) {
    return Transfer(displayName, deadline).run();
}

QByteArray qtDisplayName() {
    auto* x11 = qGuiApp == nullptr ? nullptr
                                   : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->display() == nullptr) {
        return {};
    }
    return QByteArray(XDisplayString(x11->display()));
}

class X11PrimarySelection final : public PrimarySelection {
public:
    QCoro::Task<std::optional<QString>> text(std::chrono::milliseconds timeout) override {
        const QByteArray display = qtDisplayName();
        if (display.isEmpty()) {
            co_return std::nullopt;
        }
        // A named future and no lambda: GCC 12 destroys the captures of a
        // temporary lambda inside a co_await twice.
        QFuture<std::optional<QString>> transfer =
            QtConcurrent::run(&readPrimary, display, Clock::now() + timeout);
        std::optional<QString> text = co_await transfer;
        co_return text;
    }
};

} // namespace

std::shared_ptr<PrimarySelection> makeX11PrimarySelection() {
    return std::make_shared<X11PrimarySelection>();
}
