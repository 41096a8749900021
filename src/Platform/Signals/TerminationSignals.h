#pragma once

// The signals a desktop ends a program with (SIGTERM at logout or from a
// service manager, SIGHUP when its terminal goes, SIGINT from Ctrl+C) end
// Zelto through its event loop, as quitting from the menu does, so what is
// still being written (the history) reaches the disk first. Install once,
// after the application object exists, on the main thread.
namespace TerminationSignals {

void quitApplicationOnTermination();

} // namespace TerminationSignals
