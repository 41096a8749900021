#include "support/ZeltoProcess.h"

#include "Core/AppIdentity.h"
#include "support/XTestClient.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QSettings>
#include <QTest>

#include <csignal>
#include <sys/types.h>

namespace {

constexpr uint32_t keyT = 't';

} // namespace

ZeltoProcess::ZeltoProcess(const QString& serviceBaseUrl)
    : m_serviceBaseUrl(serviceBaseUrl) {
    QDir().mkpath(m_home.filePath(QStringLiteral("config/Zelto")));
    QSettings preferences(m_home.filePath(QStringLiteral("config/Zelto/Zelto.conf")),
                          QSettings::IniFormat);
    preferences.setValue(QStringLiteral("zelto.didDismissWelcome"), true);
    preferences.sync();
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

ZeltoProcess::~ZeltoProcess() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

void ZeltoProcess::setPreference(const QString& key, const QVariant& value) {
    QSettings preferences(m_home.filePath(QStringLiteral("config/Zelto/Zelto.conf")),
                          QSettings::IniFormat);
    preferences.setValue(key, value);
}

QProcessEnvironment ZeltoProcess::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_home.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), m_home.filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("ZELTO_BASE_URL"), m_serviceBaseUrl);
    env.insert(QStringLiteral("ZELTO_API_KEY"), QStringLiteral("sk-end-to-end"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    return env;
}

bool ZeltoProcess::killHard() {
    if (m_process.state() == QProcess::NotRunning) {
        return false;
    }
    ::kill(pid_t(m_process.processId()), SIGKILL);
    return m_process.waitForFinished(10000);
}

bool ZeltoProcess::terminate() {
    if (m_process.state() == QProcess::NotRunning) {
        return false;
    }
    ::kill(pid_t(m_process.processId()), SIGTERM);
    return m_process.waitForFinished(10000);
}

QString ZeltoProcess::historyPath() const {
    return m_home.filePath(QStringLiteral("state/Zelto/history.json"));
}

QJsonArray ZeltoProcess::readHistory(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).array();
}

bool ZeltoProcess::captureShortcutTaken(XTestClient& keys) {
    const uint16_t mods = XTestClient::mod4Mask | XTestClient::shiftMask;
    if (keys.grabKey(keyT, mods)) {
        keys.ungrabKey(keyT, mods);
        return false;
    }
    return true;
}

bool ZeltoProcess::startWith(const QStringList& arguments) {
    if (!m_home.isValid() || !QFile::exists(QStringLiteral(ZELTO_BINARY_PATH))) {
        return false;
    }
    m_process.setProcessEnvironment(environment());
    m_process.start(QStringLiteral(ZELTO_BINARY_PATH), arguments);
    return m_process.waitForStarted(10000);
}

bool ZeltoProcess::start(XTestClient& keys) {
    // The probe grabs the key for a moment: when that moment meets Zelto's
    // own grab, Zelto finds the key taken and does without it, so a start
    // whose key never turns up is made again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!startWith({})) {
            return false;
        }
        // Up once its name is on the session bus; loading the recognition
        // models comes first, and a busy machine takes its time.
        const bool up = QTest::qWaitFor(
            [] {
                QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
                return bus != nullptr &&
                       bus->isServiceRegistered(QString::fromLatin1(AppIdentity::applicationId))
                           .value();
            },
            60000);
        if (up && QTest::qWaitFor([&keys] { return captureShortcutTaken(keys); }, 15000)) {
            return true;
        }
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    return false;
}

int ZeltoProcess::launchAgain(const QStringList& arguments, QByteArray* errorOutput) {
    QProcess second;
    second.setProcessEnvironment(environment());
    second.setProcessChannelMode(errorOutput ? QProcess::SeparateChannels
                                             : QProcess::ForwardedErrorChannel);
    second.start(QStringLiteral(ZELTO_BINARY_PATH), arguments);
    if (!second.waitForStarted(10000)) {
        return -1;
    }
    if (!second.waitForFinished(20000)) {
        second.kill();
        second.waitForFinished(5000);
        return -1;
    }
    if (errorOutput) {
        *errorOutput = second.readAllStandardError();
    }
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
}

std::unique_ptr<QLabel> showTextPage(const QString& text, const QRect& geometry) {
    auto page = std::make_unique<QLabel>(text);
    page->setWindowFlags(Qt::FramelessWindowHint);
    QFont font = page->font();
    font.setPixelSize(30);
    page->setFont(font);
    page->setStyleSheet(QStringLiteral("QLabel { background: white; color: black; }"));
    page->setAlignment(Qt::AlignCenter);
    page->setGeometry(geometry);
    page->show();
    return page;
}
