#include "ZeltoApp.h"

#include "AppDelegate.h"
#include "Core/Hotkey/HotkeyManager.h"
#include "Features/Settings/SettingsWindowController.h"
#include "Platform/GlobalShortcuts/ShortcutRecorder.h"
#include "Platform/GlobalShortcuts/ShortcutRegistry.h"
#include "Platform/SingleInstance/SingleInstance.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

ZeltoApp::ZeltoApp()
    : m_delegate(std::make_unique<AppDelegate>())
    , m_instance(std::make_unique<SingleInstance>()) {
}

ZeltoApp::~ZeltoApp() = default;

ZeltoApp::Start ZeltoApp::start(std::optional<ZeShortcut> action) {
    const QString actionName = action ? ZeShortcuts::caseName(*action) : QString();
    switch (m_instance->claim(actionName)) {
    case SingleInstance::Claim::claimed:
        break;
    case SingleInstance::Claim::handedOver:
        return Start::handedOver;
    case SingleInstance::Claim::notHandedOver:
        m_error = QStringLiteral("正在运行的 Zelto 没有执行“%1”：%2")
                      .arg(actionName, m_instance->handOverError());
        return Start::notHandedOver;
    }
    connect(m_instance.get(), &SingleInstance::reopenRequested, this, [this] {
        m_delegate->applicationShouldHandleReopen(AppDelegate::hasVisibleWindows());
    });
    // Queued: the launch that asked is answered at once, however long the
    // action then takes (a busy start-up, a clipboard owner slow to answer).
    connect(m_instance.get(), &SingleInstance::runRequested, this, &ZeltoApp::run,
            Qt::QueuedConnection);
    QApplication::setQuitOnLastWindowClosed(
        m_delegate->applicationShouldTerminateAfterLastWindowClosed());
    qApp->installEventFilter(this);
    // Launching has finished once the event loop runs.
    QTimer::singleShot(0, this, [this, actionName] {
        m_delegate->applicationDidFinishLaunching();
        if (!actionName.isEmpty()) {
            run(actionName);
        }
    });
    return Start::running;
}

void ZeltoApp::run(const QString& action) {
    const std::optional<ZeShortcut> shortcut = ZeShortcuts::fromCaseName(action);
    if (!shortcut) {
        return;
    }
    // A request may come in before the queued start-up has run; the
    // handlers are installed there.
    m_delegate->applicationDidFinishLaunching();
    HotkeyManager::run(ShortcutRegistry::shared(), *shortcut);
}

bool ZeltoApp::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // A recording shortcut field takes every combination as the answer.
        const auto* recorder = qobject_cast<const ShortcutRecorder*>(watched);
        const bool onWindow = watched->isWidgetType() && !(recorder && recorder->isRecording());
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
