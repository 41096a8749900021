#pragma once

#include <QString>

#include <memory>

// The application window the user is working in. Main thread only.
class ActiveWindow {
public:
    // X11's WM_CLASS pair, empty when unknown.
    struct WindowClass {
        QString instanceName;
        QString className;
    };

    virtual ~ActiveWindow();

    virtual WindowClass windowClass() const = 0;
};

// The window manager's active window (_NET_ACTIVE_WINDOW), else the window
// with the keyboard focus, over the running QGuiApplication's X connection.
std::shared_ptr<ActiveWindow> makeX11ActiveWindow();
// Knows no window.
std::shared_ptr<ActiveWindow> makeNullActiveWindow();
