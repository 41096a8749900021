#pragma once

class QWidget;

// Compositing on an X11 display. Everything reads false and does nothing
// when the application does not run on X11 (offscreen, Wayland).
namespace X11Compositor {

struct Capabilities {
    bool compositing = false;
    // KWin announces its blur-behind protocol on the root window.
    bool blurBehind = false;
};

Capabilities probe();

// Whether windows are composited: always in a Wayland session (XWayland's
// windows too, though no X11 compositing manager announces itself there),
// on X11 when a compositing manager runs.
bool windowsAreComposited();

// Marks the whole window for blurring behind it (KDE's blur-behind region).
void setBlurBehind(QWidget* window, bool enabled);

} // namespace X11Compositor
