#pragma once

#include "Platform/Windows/ActiveWindow.h"

#include <QCoro/QCoroTask>

#include <chrono>

// The copy and paste strokes sent to the application in front: Ctrl+C and
// Ctrl+V, or Ctrl+Shift+C and Ctrl+Shift+V in a terminal, where Ctrl+C
// interrupts the running program.
namespace SimulateKeyboard {

// The longest wait for the keys of the shortcut that started an exchange.
inline constexpr std::chrono::milliseconds shortcutReleaseTimeout{1000};

// Waits until the user has let go of every key (at most
// shortcutReleaseTimeout), then ends a keyboard grab still active and
// releases the modifiers still down. Run before copy() or paste() when a
// global shortcut may have started the exchange: while its key is held,
// X11 routes synthetic strokes back to the grabbing client (us), and a
// held Shift or Super would turn Ctrl+C into another shortcut.
QCoro::Task<> waitForShortcutRelease();

void copy();
void paste();

// Whether a window of this class is a terminal emulator.
bool isTerminal(const ActiveWindow::WindowClass& windowClass);

} // namespace SimulateKeyboard
