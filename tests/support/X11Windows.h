#pragma once

#include <QByteArrayList>

class QWidget;

// What the X server says about a window of the running application, read
// over its own connection after a round trip (so every request made so far
// has been handled).
namespace X11Windows {

// The names of the atoms in the window's _NET_WM_STATE.
QByteArrayList netWmState(QWidget* window);
// Mapped and shown (IsViewable).
bool isViewable(QWidget* window);

// The child of the root window that holds an X11 window: the window
// manager's frame around it, or the window itself when it has none.
unsigned long frameOf(unsigned long window);
// Its frame's position in the root window's stacking order, bottom first;
// -1 when it is not there.
int stackingIndex(unsigned long window);

// The window's WM_STATE as the window manager set it: 1 NormalState,
// 3 IconicState, 0 WithdrawnState; -1 when it has none.
long wmState(QWidget* window);
// Asks the window manager to minimize the window, as a taskbar does
// (ICCCM WM_CHANGE_STATE to IconicState).
void iconify(QWidget* window);
// The window the window manager calls active (_NET_ACTIVE_WINDOW); 0 for
// none.
unsigned long activeWindow();

// Whether another process (by its _NET_WM_PID) shows a window with this
// title (WM_NAME), directly under the root window or one frame below it.
bool processShowsWindow(long pid, const QByteArray& title);

// Asks the window manager to show another workspace (EWMH).
void switchToWorkspace(long index);
// The workspace on show; -1 when the window manager does not say.
long currentWorkspace();

} // namespace X11Windows
