#include "support/PrivateXServer.h"

#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

PrivateXServer::PrivateXServer() {
    m_hadDisplay = qEnvironmentVariableIsSet("DISPLAY");
    m_previousDisplay = qgetenv("DISPLAY");

    int fds[2];
    if (pipe(fds) != 0) {
        m_error = QStringLiteral("pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const QByteArray fd = QByteArray::number(fds[1]);
    const char* arguments[] = {"Xvfb",       "-displayfd", fd.constData(), "-screen", "0",
                               "800x600x24", "-nolisten",  "tcp",          nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&m_pid, "Xvfb", &actions, nullptr,
                                     const_cast<char* const*>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        m_pid = -1;
        m_error = QStringLiteral("Xvfb: %1").arg(QString::fromLocal8Bit(std::strerror(spawned)));
        close(fds[0]);
        return;
    }

    // Xvfb writes its display number once it accepts connections.
    QByteArray number;
    pollfd wait{fds[0], POLLIN, 0};
    while (!number.endsWith('\n') && poll(&wait, 1, 30000) > 0) {
        char buffer[16];
        const ssize_t count = read(fds[0], buffer, sizeof buffer);
        if (count <= 0) {
            break;
        }
        number.append(buffer, count);
    }
    close(fds[0]);
    number = number.trimmed();
    if (number.isEmpty()) {
        m_error = QStringLiteral("Xvfb reported no display");
        return;
    }
    m_display = QStringLiteral(":") + QString::fromLatin1(number);
    qputenv("DISPLAY", m_display.toLatin1());
}

PrivateXServer::~PrivateXServer() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    if (m_hadDisplay) {
        qputenv("DISPLAY", m_previousDisplay);
    } else {
        qunsetenv("DISPLAY");
    }
}
