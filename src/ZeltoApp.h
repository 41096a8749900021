#pragma once

#include "Core/Hotkey/ZeShortcut.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class AppDelegate;
class SingleInstance;

// The application's entry: one instance per session, the delegate, and the
// application-wide commands "设置…" (Ctrl+,) and "退出 Zelto" (Ctrl+Q).
class ZeltoApp : public QObject {
    Q_OBJECT

public:
    ZeltoApp();
    ~ZeltoApp() override;

    enum class Start {
        // This is the running instance now: run the event loop.
        running,
        // Another instance runs and took the request (reopen, or the
        // action).
        handedOver,
        // Another instance runs but did not take the action (see error()).
        notHandedOver,
    };

    // With an action (`zelto --run NAME`), the running instance runs it;
    // when none runs, this one starts and runs it once it is up.
    Start start(std::optional<ZeShortcut> action = std::nullopt);
    QString error() const { return m_error; }
    AppDelegate& delegate() { return *m_delegate; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void run(const QString& action);

    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<SingleInstance> m_instance;
    QString m_error;
};
