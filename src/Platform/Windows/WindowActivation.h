#pragma once

class QWidget;

// Brings a top-level window of ours to the user: shown, restored when it
// was minimized (keeping it maximized or full screen if it was), raised
// and given the focus. A plain show() or activateWindow() leaves a
// minimized window where it is: it is already "visible", and its
// activation waits for a map that never comes. Main thread.
namespace WindowActivation {

void bringToFront(QWidget* window);

} // namespace WindowActivation
