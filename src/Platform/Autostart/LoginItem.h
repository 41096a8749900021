#pragma once

#include <QString>

#include <memory>

// The application's own login item: whether the desktop starts the
// application when the user logs in. Main thread.
class LoginItem {
public:
    enum class Status {
        enabled,
        notRegistered,
    };

    virtual ~LoginItem() = default;

    virtual Status status() const = 0;
    // Both throw SystemError carrying the system's text.
    virtual void registerItem() = 0;
    virtual void unregisterItem() = 0;
};

// The XDG autostart entry $XDG_CONFIG_HOME/autostart/org.zelto.Zelto.desktop
// (default ~/.config), starting `programPath` (empty: the running
// program). A system-wide entry of the same name in $XDG_CONFIG_DIRS
// (default /etc/xdg) counts until the user's own entry overrides it.
std::shared_ptr<LoginItem> makeXdgAutostartLoginItem(const QString& programPath = {});
