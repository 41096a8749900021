#include "support/PrivateSessionBus.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A session bus with every permission and no <servicedir> nor
// <standard_session_servicedirs/>: no name can be activated.
QByteArray configuration(const QString& folder) {
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:dir=" +
           QFile::encodeName(folder) +
           "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

QString systemError(const char* what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

PrivateSessionBus::PrivateSessionBus() {
    QByteArray pattern = QFile::encodeName(QDir::tempPath()) + "/zelto-bus.XXXXXX";
    if (!mkdtemp(pattern.data())) {
        m_error = systemError("mkdtemp");
        return;
    }
    m_folder = QFile::decodeName(pattern);
    const QString configPath = m_folder + QStringLiteral("/bus.conf");
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly) || config.write(configuration(m_folder)) < 0) {
        m_error = QStringLiteral("cannot write %1").arg(configPath);
        return;
    }
    config.close();
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon is not installed");
        return;
    }

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        m_error = systemError("pipe");
        return;
    }
    // Everything the child needs is prepared here: after fork() it may only
    // make system calls.
    const QByteArray program = QFile::encodeName(daemon);
    const QByteArray configArgument = "--config-file=" + QFile::encodeName(configPath);
    const QByteArray printArgument = "--print-address=" + QByteArray::number(fds[1]);
    const char* arguments[] = {program.constData(), configArgument.constData(), "--nofork",
                               printArgument.constData(), nullptr};
    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid < 0) {
        m_error = systemError("fork");
        close(fds[0]);
        close(fds[1]);
        return;
    }
    if (m_pid == 0) {
        // Ends with the test, even one that crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) {
            _exit(1);
        }
        // The address goes to the pipe; nothing else of the daemon's to the
        // test's output.
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        fcntl(fds[1], F_SETFD, 0);
        execv(program.constData(), const_cast<char* const*>(arguments));
        _exit(127);
    }
    close(fds[1]);

    // The daemon writes its address once it accepts connections.
    QByteArray address;
    pollfd wait{fds[0], POLLIN, 0};
    while (!address.endsWith('\n') && poll(&wait, 1, 30000) > 0) {
        char buffer[256];
        const ssize_t count = read(fds[0], buffer, sizeof buffer);
        if (count <= 0) {
            break;
        }
        address.append(buffer, count);
    }
    close(fds[0]);
    m_address = QString::fromUtf8(address).trimmed();
    if (m_address.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon reported no address");
    }
}

PrivateSessionBus::~PrivateSessionBus() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    if (m_exported) {
        if (m_hadAddress) {
            qputenv("DBUS_SESSION_BUS_ADDRESS", m_previousAddress);
        } else {
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
    }
    if (!m_folder.isEmpty()) {
        QDir(m_folder).removeRecursively();
    }
}

QDBusConnection PrivateSessionBus::connect(const QString& name) const {
    // Qt keys its connections by name: the address (with the daemon's
    // unique id) keeps two buses' names apart.
    return QDBusConnection::connectToBus(m_address, m_address + QLatin1Char('/') + name);
}

void PrivateSessionBus::becomeSessionBus() {
    if (!m_exported) {
        m_hadAddress = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
        m_previousAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        m_exported = true;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
}
