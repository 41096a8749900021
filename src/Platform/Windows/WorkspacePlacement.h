#pragma once

class QWidget;

// Asks the window manager to show a top-level window on every workspace
// (EWMH: all desktops and the sticky state), now and at every later
// showing, since a window manager forgets both when a window is hidden.
// Only X11 window managers are asked; elsewhere this does nothing (a
// Wayland compositor places panels itself). Main thread.
namespace WorkspacePlacement {

void showOnAllWorkspaces(QWidget* window);
// Whether the window asks to be on every workspace (its X11 properties;
// false without X11).
bool isOnAllWorkspaces(const QWidget* window);

// Keeps a panel that has a size of its own floating at that size on tiling
// compositors, at every showing. Sway tiles every window full-size unless
// it asks for a fixed size when it appears (Wayland's minimum and maximum
// size, X11's size hints under XWayland): in a Wayland session the window
// asks for its current size as a fixed one until it is on screen, then
// gets its own limits back, so the user can still resize it. Stacking
// compositors (KWin, Mutter) keep it at that size anyway. Nothing changes
// in an X11 session.
void keepFloating(QWidget* window);

} // namespace WorkspacePlacement
