#pragma once

#include <QList>
#include <QProcess>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>

// A desktop as a person has it, on the display the test runs on: a window
// manager (openbox) and an XEmbed tray (trayer), both started here and
// stopped again. It also looks at the display as another program would:
// which windows are on screen, of which process.
class DesktopSession {
public:
    struct Window {
        uint32_t id = 0;
        QString title;
        qint64 pid = 0;
        QRect geometry;
    };

    DesktopSession();
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // Both programs run and have taken their places on the display.
    bool isReady() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    // The windows the window manager lists (mapped, managed), bottom first.
    QList<Window> managedWindows() const;
    // Windows that bypass the window manager and are on screen
    // (overlays), of any process.
    QList<Window> overrideRedirectWindows() const;
    // The windows that the tray embedded.
    QList<Window> trayIcons() const;
    // The window that has the input focus, as the window manager says.
    uint32_t activeWindow() const;

    // Asks the window manager to close the window, as its close button does.
    void close(uint32_t window) const;
    // Asks the window manager to minimize the window, as a taskbar does.
    void iconify(uint32_t window) const;
    // The window's WM_STATE: 1 normal, 3 iconic (minimized), 0 withdrawn;
    // -1 when it has none.
    long wmState(uint32_t window) const;

private:
    struct Connection;
    std::unique_ptr<Connection> m_connection;
    QProcess m_windowManager;
    QProcess m_tray;
    QString m_error;
};
