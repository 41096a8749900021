#include "support/SwaySession.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTest>

#include <functional>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

struct SwaySession::Service {
    QString name;
    QString log;
    QProcess process;
};

// The smallest VNC (RFB 3.8) client: no security, no pictures asked for,
// pointer events only.
struct SwaySession::Vnc {
    QLocalSocket socket;
    QSize framebuffer;

    QByteArray read(qint64 count) {
        QByteArray data;
        while (data.size() < count) {
            if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(5000)) {
                return {};
            }
            data += socket.read(count - data.size());
        }
        return data;
    }

    static quint32 number(const QByteArray& bytes) {
        quint32 value = 0;
        for (const char byte : bytes) {
            value = (value << 8) | quint8(byte);
        }
        return value;
    }

    QString open(const QString& path) {
        socket.connectToServer(path);
        if (!socket.waitForConnected(5000)) {
            return QStringLiteral("no VNC socket: ") + socket.errorString();
        }
        if (!read(12).startsWith("RFB 003.")) {
            return QStringLiteral("not a VNC server");
        }
        socket.write("RFB 003.008\n");
        const QByteArray count = read(1);
        const QByteArray types = count.isEmpty() ? QByteArray() : read(quint8(count.at(0)));
        if (!types.contains('\x01')) {
            return QStringLiteral("the VNC server asks for a password");
        }
        socket.write(QByteArray(1, '\x01'));
        if (number(read(4)) != 0) {
            return QStringLiteral("the VNC server refused the connection");
        }
        socket.write(QByteArray(1, '\x01')); // shared
        const QByteArray init = read(24);
        if (init.size() < 24) {
            return QStringLiteral("no answer from the VNC server");
        }
        framebuffer = QSize(int(number(init.mid(0, 2))), int(number(init.mid(2, 2))));
        read(number(init.mid(20, 4)));
        return {};
    }

    bool pointer(quint8 buttons, const QPoint& at) {
        QByteArray event(6, '\0');
        event[0] = 5;
        event[1] = char(buttons);
        event[2] = char((at.x() >> 8) & 0xff);
        event[3] = char(at.x() & 0xff);
        event[4] = char((at.y() >> 8) & 0xff);
        event[5] = char(at.y() & 0xff);
        return socket.write(event) == event.size() && socket.waitForBytesWritten(5000);
    }
};

namespace {

const QString libexec = QStringLiteral("/usr/libexec/");
const QString installedPortals = QStringLiteral("/usr/share/xdg-desktop-portal/portals/");

QString portalBackendProgram(const QString& backend) {
    return libexec + QStringLiteral("xdg-desktop-portal-") + backend;
}

QString tail(const QString& path, int lines = 15) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QStringList all = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    return all.mid(std::max<qsizetype>(0, all.size() - lines)).join(QLatin1Char('\n'));
}

bool ownTo(const QString& path, uid_t uid, gid_t gid, QFile::Permissions permissions) {
    return QFile::setPermissions(path, permissions) &&
           chown(QFile::encodeName(path).constData(), uid, gid) == 0;
}

// The session's user: everything runs as it when the test runs as root.
bool unprivilegedUser(uid_t& uid, gid_t& gid, QString& error) {
    const QByteArray wanted = qEnvironmentVariableIsSet("ZELTO_SWAY_USER")
                                  ? qgetenv("ZELTO_SWAY_USER")
                                  : QByteArrayLiteral("nobody");
    const passwd* entry = getpwnam(wanted.constData());
    if (entry == nullptr || entry->pw_uid == 0) {
        error = QStringLiteral("no unprivileged user \"%1\" to run sway as")
                    .arg(QString::fromLocal8Bit(wanted));
        return false;
    }
    uid = entry->pw_uid;
    gid = entry->pw_gid;
    return true;
}

} // namespace

QStringList SwaySession::missingPrograms(const Options& options) {
    QStringList missing;
    for (const char* program :
         {"sway", "swaymsg", "grim", "dbus-daemon", "dbus-send", "pipewire", "wireplumber",
          "wl-paste", "wl-copy", "setpriv", "gnome-keyring-daemon"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
            missing.append(QString::fromLatin1(program));
        }
    }
    if (options.pointer && QStandardPaths::findExecutable(QStringLiteral("wayvnc")).isEmpty()) {
        missing.append(QStringLiteral("wayvnc"));
    }
    if (options.xwayland && QStandardPaths::findExecutable(QStringLiteral("Xwayland")).isEmpty()) {
        missing.append(QStringLiteral("Xwayland"));
    }
    if (!options.portalBackends.isEmpty()) {
        QStringList programs{libexec + QStringLiteral("xdg-desktop-portal"),
                             libexec + QStringLiteral("xdg-permission-store")};
        for (const QString& backend : options.portalBackends) {
            programs.append(portalBackendProgram(backend));
        }
        for (const QString& program : programs) {
            if (!QFileInfo(program).isExecutable()) {
                missing.append(QFileInfo(program).fileName());
            }
        }
        for (const QString& backend : options.portalBackends) {
            if (!QFileInfo::exists(installedPortals + backend + QStringLiteral(".portal"))) {
                missing.append(backend + QStringLiteral(".portal"));
            }
        }
    }
    return missing;
}

SwaySession::SwaySession()
    : SwaySession(Options()) {
}

SwaySession::SwaySession(const Options& options)
    : m_options(options) {
    const QStringList missing = missingPrograms(options);
    if (!missing.isEmpty()) {
        fail(QStringLiteral("missing: ") + missing.join(QStringLiteral(", ")));
        return;
    }
    if (!m_root.isValid()) {
        fail(QStringLiteral("no temporary folder"));
        return;
    }
    m_uid = getuid();
    m_gid = getgid();
    m_dropPrivileges = geteuid() == 0;
    if (m_dropPrivileges && !unprivilegedUser(m_uid, m_gid, m_error)) {
        return;
    }

    // The user passes through the root folder (never lists it) into its own.
    QFile::setPermissions(m_root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::ExeGroup | QFile::ExeOther);
    const QDir root(m_root.path());
    m_home = root.filePath(QStringLiteral("home"));
    m_runtime = root.filePath(QStringLiteral("runtime"));
    m_scratch = root.filePath(QStringLiteral("scratch"));
    m_logs = root.filePath(QStringLiteral("logs"));
    const QFile::Permissions privateFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    for (const QString& folder : {m_home, m_runtime, m_scratch}) {
        if (!root.mkpath(folder) || !ownTo(folder, m_uid, m_gid, privateFolder)) {
            fail(QStringLiteral("cannot prepare ") + folder);
            return;
        }
    }
    root.mkpath(m_logs);

    m_environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
    m_environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    m_environment.insert(QStringLiteral("HOME"), m_home);
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/.config"));
    m_environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home + QStringLiteral("/.local/share"));
    m_environment.insert(QStringLiteral("XDG_STATE_HOME"),
                         m_home + QStringLiteral("/.local/state"));
    m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home + QStringLiteral("/.cache"));
    m_environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("sway"));
    m_environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    // A sanitized build's programs keep the suite's sanitizer settings (its
    // leak suppressions among them).
    const QProcessEnvironment outer = QProcessEnvironment::systemEnvironment();
    for (const QString& name : {QStringLiteral("ASAN_OPTIONS"), QStringLiteral("LSAN_OPTIONS"),
                                QStringLiteral("UBSAN_OPTIONS")}) {
        if (outer.contains(name)) {
            m_environment.insert(name, outer.value(name));
        }
    }

    // sway
    const QString config = root.filePath(QStringLiteral("sway.conf"));
    {
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            fail(QStringLiteral("cannot write the sway configuration"));
            return;
        }
        file.write(QStringLiteral("output HEADLESS-1 resolution %1x%2 scale %3\n"
                                  "default_border none\n"
                                  "default_floating_border none\n"
                                  "focus_follows_mouse no\n"
                                  "xwayland %4\n")
                       .arg(options.outputSize.width())
                       .arg(options.outputSize.height())
                       .arg(options.scale)
                       .arg(options.xwayland ? QStringLiteral("force") : QStringLiteral("disable"))
                       .toUtf8());
        file.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    QProcessEnvironment swayEnvironment;
    swayEnvironment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
    swayEnvironment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    swayEnvironment.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
    if (!startService(QStringLiteral("sway"), QStringLiteral("sway"),
                      {QStringLiteral("-c"), config}, swayEnvironment)) {
        return;
    }
    QString waylandDisplay;
    QString swaySocket;
    if (!waitFor(
            QStringLiteral("sway"),
            [&] {
                const QDir runtime(m_runtime);
                for (const QString& entry : runtime.entryList(QDir::System)) {
                    if (entry.startsWith(QLatin1String("wayland-")) &&
                        !entry.endsWith(QLatin1String(".lock"))) {
                        waylandDisplay = entry;
                    } else if (entry.startsWith(QLatin1String("sway-ipc."))) {
                        swaySocket = runtime.filePath(entry);
                    }
                }
                return !waylandDisplay.isEmpty() && !swaySocket.isEmpty();
            },
            10000)) {
        return;
    }
    m_environment.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay);
    m_environment.insert(QStringLiteral("SWAYSOCK"), swaySocket);
    if (options.xwayland) {
        // sway names its X display in the environment of what it runs.
        const QString file = QDir(m_scratch).filePath(QStringLiteral("display"));
        QString display;
        if (!command(QStringLiteral("exec sh -c 'echo \"$DISPLAY\" > %1'").arg(file)) ||
            !waitFor(
                QStringLiteral("XWayland"),
                [&] {
                    QFile answer(file);
                    if (answer.open(QIODevice::ReadOnly)) {
                        display = QString::fromUtf8(answer.readAll()).trimmed();
                    }
                    return !display.isEmpty();
                },
                10000)) {
            fail(QStringLiteral("sway named no X display"));
            return;
        }
        m_environment.insert(QStringLiteral("DISPLAY"), display);
    }
    if (!waitFor(
            QStringLiteral("sway's outputs"),
            [&] {
                return run(QStringLiteral("swaymsg"),
                           {QStringLiteral("-t"), QStringLiteral("get_outputs")})
                           .exitCode == 0;
            },
            10000)) {
        return;
    }

    if (options.pointer) {
        const QString socket = QDir(m_runtime).filePath(QStringLiteral("vnc"));
        if (!startService(
                QStringLiteral("wayvnc"), QStringLiteral("wayvnc"),
                {QStringLiteral("--unix-socket"), QStringLiteral("--max-fps=1"), socket}) ||
            !waitFor(
                QStringLiteral("wayvnc"), [&] { return QFileInfo::exists(socket); }, 10000)) {
            return;
        }
        m_vnc = std::make_unique<Vnc>();
        const QString problem = m_vnc->open(socket);
        if (!problem.isEmpty()) {
            fail(problem);
            return;
        }
    }

    // The bus: nothing on it is activated, every service of the session is
    // started here (a portal installed on the machine never stands in for
    // one the options leave out).
    const QString busConfig = root.filePath(QStringLiteral("bus.conf"));
    {
        QFile file(busConfig);
        if (!file.open(QIODevice::WriteOnly)) {
            fail(QStringLiteral("cannot write the bus configuration"));
            return;
        }
        file.write(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n"
            "  <type>session</type>\n"
            "  <listen>unix:dir=" +
            m_runtime.toUtf8() +
            "</listen>\n"
            "  <auth>EXTERNAL</auth>\n"
            "  <policy context=\"default\">\n"
            "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
            "    <allow eavesdrop=\"true\"/>\n"
            "    <allow own=\"*\"/>\n"
            "  </policy>\n"
            "</busconfig>\n");
        file.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    {
        auto service = std::make_unique<Service>();
        service->name = QStringLiteral("dbus-daemon");
        service->log = QDir(m_logs).filePath(QStringLiteral("dbus-daemon.log"));
        service->process.setStandardErrorFile(service->log);
        start(service->process, QStringLiteral("dbus-daemon"),
              {QStringLiteral("--config-file=") + busConfig, QStringLiteral("--nofork"),
               QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        QProcess& bus = service->process;
        m_services.push_back(std::move(service));
        QByteArray address;
        if (!waitFor(
                QStringLiteral("dbus-daemon"),
                [&] {
                    address += bus.readAllStandardOutput();
                    return address.contains('\n');
                },
                10000)) {
            return;
        }
        m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                             QString::fromUtf8(address.trimmed()));
    }

    // The keyring the application reads its secrets from, unlocked.
    {
        auto service = std::make_unique<Service>();
        service->name = QStringLiteral("gnome-keyring-daemon");
        service->log = QDir(m_logs).filePath(QStringLiteral("keyring.log"));
        service->process.setStandardOutputFile(service->log);
        service->process.setStandardErrorFile(service->log, QIODevice::Append);
        start(service->process, QStringLiteral("gnome-keyring-daemon"),
              {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
               QStringLiteral("--components=secrets")});
        service->process.write("zelto-test-keyring");
        service->process.closeWriteChannel();
        m_services.push_back(std::move(service));
    }

    if (!startService(QStringLiteral("pipewire"), QStringLiteral("pipewire"), {}) ||
        !waitFor(
            QStringLiteral("pipewire"),
            [&] {
                return QFileInfo::exists(QDir(m_runtime).filePath(QStringLiteral("pipewire-0")));
            },
            10000) ||
        !startService(QStringLiteral("wireplumber"), QStringLiteral("wireplumber"), {})) {
        return;
    }

    if (options.portalBackends.isEmpty()) {
        return;
    }
    if (!startService(QStringLiteral("xdg-permission-store"),
                      libexec + QStringLiteral("xdg-permission-store"), {})) {
        return;
    }
    for (const QString& backend : options.portalBackends) {
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
        if (!startService(QStringLiteral("xdg-desktop-portal-") + backend,
                          portalBackendProgram(backend), {}, extra)) {
            return;
        }
    }
    const auto hasOwner = [this](const QString& name) {
        const Result answer = run(QStringLiteral("dbus-send"),
                                  {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                   QStringLiteral("--dest=org.freedesktop.DBus"),
                                   QStringLiteral("/org/freedesktop/DBus"),
                                   QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                                   QStringLiteral("string:") + name});
        return answer.exitCode == 0 && answer.output.contains("boolean true");
    };
    if (!waitFor(
            QStringLiteral("xdg-permission-store"),
            [&] { return hasOwner(QStringLiteral("org.freedesktop.impl.portal.PermissionStore")); },
            15000)) {
        return;
    }
    for (const QString& backend : options.portalBackends) {
        const QString name = QStringLiteral("org.freedesktop.impl.portal.desktop.") + backend;
        if (!waitFor(
                name, [&] { return hasOwner(name); }, 15000)) {
            return;
        }
    }
    // The portal knows only the backends asked for, not every one installed.
    const QString portals = root.filePath(QStringLiteral("portals"));
    root.mkpath(portals);
    for (const QString& backend : options.portalBackends) {
        const QString file = backend + QStringLiteral(".portal");
        QFile::copy(installedPortals + file, QDir(portals).filePath(file));
    }
    QFile::setPermissions(portals, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                       QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                       QFile::ExeOther);
    QProcessEnvironment portalEnvironment;
    portalEnvironment.insert(QStringLiteral("XDG_DESKTOP_PORTAL_DIR"), portals);
    if (!startService(QStringLiteral("xdg-desktop-portal"),
                      libexec + QStringLiteral("xdg-desktop-portal"), {}, portalEnvironment) ||
        !waitFor(
            QStringLiteral("xdg-desktop-portal"),
            [&] { return hasOwner(QStringLiteral("org.freedesktop.portal.Desktop")); }, 15000)) {
        return;
    }
}

SwaySession::~SwaySession() {
    stopAll();
}

void SwaySession::fail(const QString& message) {
    if (m_error.isEmpty()) {
        m_error = message;
    }
    stopAll();
}

void SwaySession::stopAll() {
    m_vnc.reset();
    // The last started first: the portal before its backends, sway last.
    for (auto service = m_services.rbegin(); service != m_services.rend(); ++service) {
        QProcess& process = (*service)->process;
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(3000)) {
                process.kill();
                process.waitForFinished(3000);
            }
        }
    }
    m_services.clear();
}

bool SwaySession::giveToUser(const QString& path) const {
    if (!m_dropPrivileges) {
        return true;
    }
    QProcess chown;
    chown.start(QStringLiteral("chown"),
                {QStringLiteral("-R"), QStringLiteral("%1:%2").arg(m_uid).arg(m_gid), path});
    return chown.waitForFinished() && chown.exitStatus() == QProcess::NormalExit &&
           chown.exitCode() == 0;
}

QString SwaySession::reachable(const QString& given) {
    // The file itself, not a link to it: a second name of a link would
    // point nowhere from another folder.
    const QString program = QFileInfo(given).canonicalFilePath();
    if (!m_dropPrivileges || program.isEmpty() || program.startsWith(QLatin1String("/usr/"))) {
        return given;
    }
    const QDir bin(QDir(m_root.path()).filePath(QStringLiteral("bin")));
    bin.mkpath(QStringLiteral("."));
    QFile::setPermissions(bin.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                                          QFile::ExeGroup);
    const QString copy = bin.filePath(QFileInfo(program).fileName());
    // A second name for the same file where the file system allows it (the
    // binaries are large), else a copy.
    if (!QFileInfo::exists(copy) &&
        link(QFile::encodeName(program).constData(), QFile::encodeName(copy).constData()) != 0 &&
        !QFile::copy(program, copy)) {
        return program;
    }
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                    QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                    QFile::ExeOther);
    return copy;
}

void SwaySession::start(QProcess& process, const QString& program, const QStringList& arguments,
                        const QProcessEnvironment& extra) const {
    QProcessEnvironment environment = m_environment;
    environment.insert(extra);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(m_home);
    if (m_dropPrivileges) {
        // The parent-death signal is set after the change of user, which
        // would clear one set before.
        QStringList wrapped{QStringLiteral("--reuid=%1").arg(m_uid),
                            QStringLiteral("--regid=%1").arg(m_gid),
                            QStringLiteral("--clear-groups"),
                            QStringLiteral("--pdeathsig=KILL"),
                            QStringLiteral("--"),
                            program};
        wrapped += arguments;
        process.start(QStringLiteral("setpriv"), wrapped);
    } else {
        process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        process.start(program, arguments);
    }
}

bool SwaySession::startService(const QString& name, const QString& program,
                               const QStringList& arguments, const QProcessEnvironment& extra) {
    auto service = std::make_unique<Service>();
    service->name = name;
    service->log = QDir(m_logs).filePath(name + QStringLiteral(".log"));
    service->process.setStandardOutputFile(service->log);
    service->process.setStandardErrorFile(service->log, QIODevice::Append);
    service->process.setStandardInputFile(QProcess::nullDevice());
    start(service->process, program, arguments, extra);
    const bool started = service->process.waitForStarted(5000);
    m_services.push_back(std::move(service));
    if (!started) {
        fail(name + QStringLiteral(" did not start"));
    }
    return started;
}

bool SwaySession::waitFor(const QString& what, const std::function<bool()>& ready,
                          int timeoutMilliseconds) {
    const QDeadlineTimer deadline(timeoutMilliseconds);
    while (!ready()) {
        for (const auto& service : m_services) {
            if (service->process.state() == QProcess::NotRunning) {
                fail(service->name + QStringLiteral(" ended while waiting for ") + what +
                     QStringLiteral(":\n") + tail(service->log));
                return false;
            }
        }
        if (deadline.hasExpired()) {
            QString logs;
            for (const auto& service : m_services) {
                logs += QStringLiteral("\n--- ") + service->name + QStringLiteral("\n") +
                        tail(service->log, 5);
            }
            fail(what + QStringLiteral(" was not ready in time") + logs);
            return false;
        }
        QTest::qWait(50);
    }
    return true;
}

SwaySession::Result SwaySession::run(const QString& program, const QStringList& arguments,
                                     int timeoutMilliseconds, const QByteArray& input) const {
    QProcess process;
    start(process, program, arguments);
    Result result;
    if (!process.waitForStarted(5000)) {
        result.errors = process.errorString().toUtf8();
        return result;
    }
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMilliseconds)) {
        process.kill();
        process.waitForFinished(1000);
        result.output = process.readAllStandardOutput();
        result.errors = process.readAllStandardError();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = process.readAllStandardOutput();
    result.errors = process.readAllStandardError();
    return result;
}

bool SwaySession::command(const QString& swayCommand) const {
    const Result result = run(QStringLiteral("swaymsg"), {swayCommand});
    return result.exitCode == 0;
}

namespace {

void collectViews(const QJsonObject& node, bool floating, QList<SwaySession::Window>& views) {
    if (node.contains(QStringLiteral("pid")) && node.value(QStringLiteral("pid")).toInteger() > 0) {
        SwaySession::Window view;
        view.pid = node.value(QStringLiteral("pid")).toInteger();
        view.appId = node.value(QStringLiteral("app_id")).toString();
        view.title = node.value(QStringLiteral("name")).toString();
        view.floating = floating;
        view.focused = node.value(QStringLiteral("focused")).toBool();
        const QJsonObject rect = node.value(QStringLiteral("rect")).toObject();
        const QJsonObject window = node.value(QStringLiteral("window_rect")).toObject();
        view.geometry = QRect(
            rect.value(QStringLiteral("x")).toInt() + window.value(QStringLiteral("x")).toInt(),
            rect.value(QStringLiteral("y")).toInt() + window.value(QStringLiteral("y")).toInt(),
            window.value(QStringLiteral("width")).toInt(),
            window.value(QStringLiteral("height")).toInt());
        views.append(view);
    }
    for (const QJsonValue child : node.value(QStringLiteral("nodes")).toArray()) {
        collectViews(child.toObject(), false, views);
    }
    for (const QJsonValue child : node.value(QStringLiteral("floating_nodes")).toArray()) {
        collectViews(child.toObject(), true, views);
    }
}

} // namespace

QList<SwaySession::Window> SwaySession::windows() const {
    const Result tree = run(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"),
                                                        QStringLiteral("get_tree")});
    QList<Window> views;
    if (tree.exitCode == 0) {
        collectViews(QJsonDocument::fromJson(tree.output).object(), false, views);
    }
    return views;
}

bool SwaySession::screenshot(const QString& path) const {
    const QString inside = QDir(m_scratch).filePath(QStringLiteral("screenshot.png"));
    QFile::remove(inside);
    if (run(QStringLiteral("grim"), {inside}).exitCode != 0) {
        return false;
    }
    QFile::remove(path);
    return QFile::copy(inside, path);
}

bool SwaySession::sendPointer() {
    if (!m_vnc || m_vnc->framebuffer.isEmpty()) {
        return false;
    }
    // The framebuffer is in device pixels.
    const QPoint at(qRound(m_pointer.x() * m_options.scale),
                    qRound(m_pointer.y() * m_options.scale));
    return m_vnc->pointer(m_buttonDown ? 1 : 0, at);
}

bool SwaySession::movePointer(const QPoint& position) {
    m_pointer = position;
    return sendPointer();
}

bool SwaySession::pressButton(bool down) {
    m_buttonDown = down;
    return sendPointer();
}

bool SwaySession::drag(const QPoint& from, const QPoint& to, int steps) {
    if (!movePointer(from)) {
        return false;
    }
    QTest::qWait(50);
    if (!pressButton(true)) {
        return false;
    }
    for (int step = 1; step <= steps; ++step) {
        QTest::qWait(15);
        if (!movePointer(from + (to - from) * step / steps)) {
            pressButton(false);
            return false;
        }
    }
    QTest::qWait(50);
    return pressButton(false);
}
