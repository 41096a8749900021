#pragma once

#include "Platform/Windows/ActiveWindow.h"

#include <QCoro/QCoroTask>

#include <chrono>

// The paste stroke (Ctrl+V) sent to the application in front. Nothing is
// ever typed into a terminal: there a key can interrupt the running
// program, and a pasted line ending in a newline runs as a command.
namespace SimulateKeyboard {

// The longest wait for the keys of the shortcut that started an exchange.
inline constexpr std::chrono::milliseconds shortcutReleaseTimeout{1000};

// Waits until the user has let go of every key (at most
// shortcutReleaseTimeout), then ends a keyboard grab still active and
// releases the modifiers still down. Run before paste() when a
// global shortcut may have started the exchange: while its key is held,
// X11 routes synthetic strokes back to the grabbing client (us), and a
// held Shift or Super would turn Ctrl+V into another shortcut.
QCoro::Task<> waitForShortcutRelease();

void paste();

// Whether a window of this class is a terminal emulator: paste() is never
// sent to one.
bool isTerminal(const ActiveWindow::WindowClass& windowClass);

} // namespace SimulateKeyboard
