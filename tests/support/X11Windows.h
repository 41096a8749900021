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

} // namespace X11Windows
