#pragma once

#include <QObject>

#include <memory>

class AppDelegate;
class SingleInstance;

// The application's entry: one instance per session, the delegate, and the
// application-wide commands "设置…" (Ctrl+,) and "退出 Zelto" (Ctrl+Q).
class ZeltoApp : public QObject {
    Q_OBJECT

public:
    ZeltoApp();
    ~ZeltoApp() override;

    // Returns false when another instance runs (it was asked to reopen).
    bool start();
    AppDelegate& delegate() { return *m_delegate; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<SingleInstance> m_instance;
};
