#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

#include <sys/types.h>

// A Wayland desktop of the test's own: a headless sway (no screen, the
// pixman renderer, no input devices), a private D-Bus session bus that
// activates nothing (every service below is started here),
// PipeWire with WirePlumber, the desktop portal with its wlroots and GTK
// backends (screenshots through grim), and a pointer that swaymsg moves. sway must not run as root:
// under root every program of the session runs as an unprivileged user
// (ZELTO_SWAY_USER, else "nobody") with a home and a 0700 runtime folder
// of its own, and programs it cannot reach are copied in first.
// Everything started here stops when the session goes out of scope, and
// with the test process should it die.
class SwaySession {
public:
    struct Options {
        QSize outputSize{1280, 800};
        // The output's scale (device pixels per logical pixel).
        double scale = 1.0;
        // xdg-desktop-portal and the backends to start with it ("wlr",
        // "gtk"), the only ones it knows of; none: no portal at all.
        QStringList portalBackends{QStringLiteral("wlr"), QStringLiteral("gtk")};
        // Runs XWayland for X11 clients (DISPLAY in the environment).
        bool xwayland = false;
        // Gives the seat a pointer, which sway lacks without input devices
        // (clients then see no pointer at all): wayvnc's virtual one, which
        // the session drives as a VNC client on a socket of its own.
        bool pointer = true;
    };

    // A view of sway's window tree.
    struct Window {
        qint64 pid = 0;
        QString appId;
        QString title;
        bool floating = false;
        bool focused = false;
        // Logical pixels on the output, without decorations.
        QRect geometry;
    };

    struct Result {
        int exitCode = -1; // -1: did not end in time, or could not start
        QByteArray output;
        QByteArray errors;
    };

    // The programs a session needs that this machine lacks (empty: it can
    // run here).
    static QStringList missingPrograms(const Options& options);

    SwaySession();
    explicit SwaySession(const Options& options);
    ~SwaySession();
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;

    bool isReady() const { return m_error.isEmpty(); }
    // What did not start, with the end of its log.
    QString error() const { return m_error; }

    // The environment of programs in the session (WAYLAND_DISPLAY,
    // DBUS_SESSION_BUS_ADDRESS, HOME, the XDG folders, no DISPLAY).
    QProcessEnvironment environment() const { return m_environment; }
    QString home() const { return m_home; }
    // A folder the session's user may write and the test may read.
    QString scratchFolder() const { return m_scratch; }
    // Hands a file or folder the test wrote (and everything in it) to the
    // session's user.
    bool giveToUser(const QString& path) const;
    // The address of a program the session's user can run: the program
    // itself, or a copy of it when the user cannot reach it.
    QString reachable(const QString& given);

    // Starts a program in the session (as its user, with its environment
    // plus the given variables).
    void start(QProcess& process, const QString& program, const QStringList& arguments,
               const QProcessEnvironment& extra = {}) const;
    // Runs one to its end, feeding it input.
    Result run(const QString& program, const QStringList& arguments,
               int timeoutMilliseconds = 15000, const QByteArray& input = {}) const;

    // swaymsg with a command; true when sway accepted it.
    bool command(const QString& swayCommand) const;
    // The application windows on the output, in tree order.
    QList<Window> windows() const;
    // The output as grim takes it, into a PNG file the test can read.
    bool screenshot(const QString& path) const;

    // The pointer, moved and its left button pressed as a person would
    // (logical pixels on the output), through the virtual pointer: sway's
    // own cursor commands send no motion while a button is down.
    bool movePointer(const QPoint& position);
    bool pressButton(bool down);
    bool drag(const QPoint& from, const QPoint& to, int steps = 12);

private:
    struct Service;
    struct Vnc;

    bool sendPointer();

    bool startService(const QString& name, const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& extra = {});
    bool waitFor(const QString& what, const std::function<bool()>& ready, int timeoutMilliseconds);
    void fail(const QString& message);
    void stopAll();

    Options m_options;
    QTemporaryDir m_root;
    QString m_home;
    QString m_runtime;
    QString m_scratch;
    QString m_logs;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    bool m_dropPrivileges = false;
    QProcessEnvironment m_environment;
    std::vector<std::unique_ptr<Service>> m_services;
    QString m_error;
    std::unique_ptr<Vnc> m_vnc;
    QPoint m_pointer;
    bool m_buttonDown = false;
};
