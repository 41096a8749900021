#include "ZeltoApp.h"

#include "AppDelegate.h"
#include "Features/Settings/SettingsWindowController.h"
#include "Platform/SingleInstance/SingleInstance.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

ZeltoApp::ZeltoApp()
    : m_delegate(std::make_unique<AppDelegate>())
    , m_instance(std::make_unique<SingleInstance>()) {
}

ZeltoApp::~ZeltoApp() = default;

bool ZeltoApp::start() {
    if (!m_instance->claim()) {
        return false;
    }
    connect(m_instance.get(), &SingleInstance::reopenRequested, this, [this] {
        m_delegate->applicationShouldHandleReopen(AppDelegate::hasVisibleWindows());
    });
    QApplication::setQuitOnLastWindowClosed(
        m_delegate->applicationShouldTerminateAfterLastWindowClosed());
    qApp->installEventFilter(this);
    // Launching has finished once the event loop runs.
    QTimer::singleShot(0, this, [this] { m_delegate->applicationDidFinishLaunching(); });
    return true;
}

bool ZeltoApp::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool onWindow = watched->isWidgetType();
        const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (onWindow && modifiers == Qt::ControlModifier) {
            if (key->key() == Qt::Key_Comma) {
                if (event->type() == QEvent::KeyPress) {
                    SettingsWindowController::shared().show();
                }
                event->accept();
                return true;
            }
            if (key->key() == Qt::Key_Q) {
                if (event->type() == QEvent::KeyPress) {
                    QApplication::quit();
                }
                event->accept();
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
