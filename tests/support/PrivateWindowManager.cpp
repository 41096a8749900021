#include "support/PrivateWindowManager.h"

#include <QDeadlineTimer>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

PrivateWindowManager::PrivateWindowManager(const QString& configFile) {
    const QByteArray config = configFile.toLocal8Bit();
    const char* withSystemConfig[] = {"openbox", "--sm-disable", nullptr};
    const char* withConfig[] = {"openbox", "--sm-disable", "--config-file", config.constData(),
                                nullptr};
    const char** arguments = config.isEmpty() ? withSystemConfig : withConfig;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&m_pid, "openbox", &actions, nullptr,
                                     const_cast<char* const*>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        m_pid = -1;
        m_error = QStringLiteral("openbox: %1").arg(QString::fromLocal8Bit(std::strerror(spawned)));
    }
}

PrivateWindowManager::~PrivateWindowManager() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
}

bool PrivateWindowManager::waitUntilRunning(int milliseconds) const {
    if (m_pid <= 0) {
        return false;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        const bool announced =
            XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                               &type, &format, &count, &remaining, &data) == Success &&
            count == 1;
        if (data != nullptr) {
            XFree(data);
        }
        if (announced) {
            XCloseDisplay(display);
            return true;
        }
        QThread::msleep(20);
    }
    XCloseDisplay(display);
    return false;
}
