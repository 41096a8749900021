#pragma once

#include <QString>

#include <sys/types.h>

// Openbox on the test's own X server (start the PrivateXServer first), for
// tests of what a window manager does: stacking, focus, moving and
// resizing at a window's request. It is stopped when this goes.
class PrivateWindowManager {
public:
    PrivateWindowManager();
    ~PrivateWindowManager();
    PrivateWindowManager(const PrivateWindowManager&) = delete;
    PrivateWindowManager& operator=(const PrivateWindowManager&) = delete;

    // Waits until the window manager has announced itself on the root
    // window; start the application after it, so it sees what the window
    // manager supports.
    bool waitUntilRunning(int milliseconds = 10000) const;
    QString error() const { return m_error; }

private:
    pid_t m_pid = -1;
    QString m_error;
};
