#pragma once

#include "support/PrivateXServer.h"

#include <QString>

#include <sys/types.h>

// Openbox on the test's own X server (start the PrivateXServer first), for
// tests of what a window manager does: stacking, focus, moving and
// resizing at a window's request. It is stopped when this goes.
class PrivateWindowManager {
public:
    // configFile: an openbox rc.xml (a theme, say), read again when
    // "openbox --reconfigure" runs; empty for the system's.
    explicit PrivateWindowManager(const QString& configFile = {});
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

// The main() of a Qt Test that runs on an X server of its own under openbox:
// both start before the application connects.
#define ZELTO_PRIVATE_X_WM_TEST_MAIN(TestClass)                                                    \
    int main(int argc, char* argv[]) {                                                             \
        PrivateXServer server;                                                                     \
        if (!server.isRunning()) {                                                                 \
            qCritical("%s", qPrintable(server.error()));                                           \
            return 1;                                                                              \
        }                                                                                          \
        PrivateWindowManager windowManager;                                                        \
        if (!windowManager.waitUntilRunning()) {                                                   \
            qCritical("no window manager: %s", qPrintable(windowManager.error()));                 \
            return 1;                                                                              \
        }                                                                                          \
        QApplication application(argc, argv);                                                      \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
