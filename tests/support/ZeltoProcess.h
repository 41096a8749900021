#pragma once

#include <QJsonArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <cstdint>
#include <memory>

class QLabel;
class QRect;
class XTestClient;

// The real zelto binary as a user starts it, on the test's display: private
// home, settings, state and data folders, the model service at the given
// address with a test key, and not a first launch (no settings window in
// the way). Stopped when it goes out of scope.
class ZeltoProcess {
public:
    explicit ZeltoProcess(const QString& serviceBaseUrl);
    ~ZeltoProcess();
    ZeltoProcess(const ZeltoProcess&) = delete;
    ZeltoProcess& operator=(const ZeltoProcess&) = delete;

    // A preference of its own, written before it starts.
    void setPreference(const QString& key, const QVariant& value);
    // Starts it and waits until it holds the capture-translate shortcut.
    bool start(XTestClient& keys);
    // Starts it with these arguments and waits for nothing.
    bool startWith(const QStringList& arguments);
    // Launches the binary a second time with the same environment; its exit
    // code, or -1 when it did not end by itself. What it wrote on its error
    // output goes to errorOutput when given.
    int launchAgain(const QStringList& arguments = {}, QByteArray* errorOutput = nullptr);

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_process.processId(); }
    // Ends it with SIGKILL, as a crash or the out-of-memory killer would,
    // and waits until it is gone.
    bool killHard();
    // Sends SIGTERM, as a desktop ending its session does, and waits for the
    // end: false when it did not end of its own within the time.
    bool terminate();
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    QString historyPath() const;
    // The records of a history file; none while it is missing or unreadable.
    static QJsonArray readHistory(const QString& path);
    QProcessEnvironment environment() const;

    // Super+Shift+T is grabbed by another client (the running Zelto) when
    // this client can no longer grab it.
    static bool captureShortcutTaken(XTestClient& keys);

private:
    QTemporaryDir m_home;
    QString m_serviceBaseUrl;
    QProcess m_process;
};

// A window of the test with one line of text to capture: 30-pixel black
// text on white, frameless, at the rectangle (root coordinates), shown.
std::unique_ptr<QLabel> showTextPage(const QString& text, const QRect& geometry);
