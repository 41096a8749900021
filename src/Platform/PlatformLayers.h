#pragma once

#include <memory>

class ActiveWindow;
class KeyboardInjector;
class LoginItem;
class Pasteboard;
class PrimarySelection;
class ScreenGrabber;

// The one place that picks the desktop layers the exchanges with other
// applications, the screen captures and the login item use: X11 ones under
// the xcb platform, the desktop portal's screenshots and Qt's primary
// selection under Wayland, inert ones elsewhere; the XDG autostart entry everywhere.
// Each is made on first use; tests put fakes in their place. Main thread
// only.
namespace PlatformLayers {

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
