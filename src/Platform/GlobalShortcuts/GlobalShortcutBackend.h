#pragma once

#include "Platform/GlobalShortcuts/KeyboardShortcut.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <memory>

// Binds named shortcuts system-wide and reports their presses. Used on the
// main thread; signals are emitted there.
class GlobalShortcutBackend : public QObject {
    Q_OBJECT

public:
    enum class State {
        // Not bound (yet): no binding asked for, or the answer is pending.
        unbound,
        // The shortcut is in force.
        bound,
        // Another program holds the combination.
        taken,
        // The desktop answered without binding it.
        notBound,
    };

    using QObject::QObject;

    // False where the desktop offers no global shortcuts at all.
    virtual bool isAvailable() const = 0;
    // Binds the name to the shortcut, replacing the name's earlier binding.
    // Several names may share a shortcut; a press reports each of them.
    virtual void bind(const QString& name, const KeyboardShortcut& shortcut) = 0;
    virtual void unbind(const QString& name) = 0;
    virtual State state(const QString& name) const = 0;

signals:
    // The name's shortcut went down; a held key's repeats are not reported.
    void activated(const QString& name);
    // state(name) or isAvailable() may have changed.
    void stateChanged(const QString& name);
};

// XGrabKey on the root windows of the application's X connection; nullptr
// when the application does not run on X11.
std::shared_ptr<GlobalShortcutBackend> makeX11ShortcutBackend();
// The desktop portal's GlobalShortcuts interface (Wayland desktops). It turns
// unavailable once the portal turns out not to offer it.
std::shared_ptr<GlobalShortcutBackend>
makePortalShortcutBackend(QDBusConnection bus = QDBusConnection::sessionBus());
// Binds nothing: for desktops without global shortcuts.
std::shared_ptr<GlobalShortcutBackend> makeInertShortcutBackend();

// Which backend serves a session.
enum class GlobalShortcutLayer { x11, portal, inert };
// In a Wayland session the portal, whatever Qt's platform: the compositor
// gives an X client's grabs the keys only while one of its windows has the
// focus. Else X11 on xcb, and nothing elsewhere.
GlobalShortcutLayer globalShortcutLayer(const QString& platformName, bool waylandSession);

// The backend for the session the application runs in
// (globalShortcutLayer(); a Wayland session is one with WAYLAND_DISPLAY set
// or XDG_SESSION_TYPE "wayland").
std::shared_ptr<GlobalShortcutBackend> makeGlobalShortcutBackend();
