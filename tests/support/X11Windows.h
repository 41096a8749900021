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

// Asks the window manager to show another workspace (EWMH).
void switchToWorkspace(long index);
// The workspace on show; -1 when the window manager does not say.
long currentWorkspace();

} // namespace X11Windows
