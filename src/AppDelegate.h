#pragma once

#include <QObject>

#include <memory>

class AppState;
class StatusBarController;

// Brings the application up once launching has finished and answers the
// application's life-cycle questions. Owns the one AppState and the tray
// controller for the life of the process.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    // The start-up sequence, in its fixed order; runs once.
    void applicationDidFinishLaunching();
    // Closing the last window never quits.
    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }
    // A second launch of the application: the settings window opens only
    // when none of the application's windows is visible.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // Whether any window of the application is on screen.
    static bool hasVisibleWindows();

    // Built on its first read.
    AppState& appState();
    StatusBarController* statusBarController() const { return m_statusBarController.get(); }

private:
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<StatusBarController> m_statusBarController;
    bool m_launched = false;
};
