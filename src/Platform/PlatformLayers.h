#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QString>

#include <chrono>
#include <memory>

class ActiveWindow;
class KeyboardInjector;
class LoginItem;
class Pasteboard;
class PrimarySelection;
class ScreenGrabber;

// The one place that picks the desktop layers the exchanges with other
// applications, the screen captures and the login item use. The session
// decides, not only Qt's platform: in a Wayland session the screens are
// read through the desktop portal and no key can be sent to another
// program, also when Qt runs on XWayland (whose X server sees none of the
// Wayland clients); X11 layers in an X11 session under the xcb platform;
// the primary selection as Qt's platform reads it (X11's, which XWayland
// shares, or Wayland's); inert ones elsewhere; the XDG autostart entry
// everywhere.
// Each is made on first use; tests put fakes in their place. Main thread
// only.
namespace PlatformLayers {

struct Session {
    // Qt's platform plugin ("xcb", "wayland", "offscreen").
    QString qtPlatform;
    // WAYLAND_DISPLAY is set, or XDG_SESSION_TYPE says "wayland".
    bool wayland = false;
};

// The session of a process on Qt's platform, as the environment tells it.
Session session(const QString& qtPlatform);
// The session this process runs in.
Session currentSession();
bool isWaylandSession();

struct Choice {
    enum class Capture { x11, portal, none };
    Capture capture = Capture::none;
    // XTest key strokes and the X11 reader of the focused window.
    bool x11Input = false;

    friend bool operator==(const Choice&, const Choice&) = default;
};

Choice choose(const Session& session);

// Whether Qt finds a Wayland platform plugin (qt6-wayland) to load.
bool qtHasWaylandPlugin();

enum class PortalScreenshots {
    offered,
    // No desktop portal on the bus, none that could be started.
    noPortal,
    // The portal runs but has no backend for screenshots.
    notOffered,
    // No clear answer in time: nothing is known.
    unknown,
};
// Asks the desktop portal on the bus whether it offers screenshots
// (starting it when the bus can).
QCoro::Task<PortalScreenshots> portalScreenshots(QDBusConnection bus,
                                                 std::chrono::milliseconds timeout);

std::shared_ptr<Pasteboard> pasteboard();
std::shared_ptr<PrimarySelection> primarySelection();
std::shared_ptr<KeyboardInjector> keyboard();
std::shared_ptr<ActiveWindow> activeWindow();
std::shared_ptr<ScreenGrabber> screenGrabber();
std::shared_ptr<LoginItem> loginItem();

// Replaces a layer; nullptr goes back to the desktop's own.
void setPasteboard(std::shared_ptr<Pasteboard> layer);
void setPrimarySelection(std::shared_ptr<PrimarySelection> layer);
void setKeyboard(std::shared_ptr<KeyboardInjector> layer);
void setActiveWindow(std::shared_ptr<ActiveWindow> layer);
void setScreenGrabber(std::shared_ptr<ScreenGrabber> layer);
void setLoginItem(std::shared_ptr<LoginItem> layer);

} // namespace PlatformLayers
