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

} // namespace WorkspacePlacement
