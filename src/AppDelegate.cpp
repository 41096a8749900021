#include "AppDelegate.h"

#include "Core/AppState.h"
#include "Core/Hotkey/HotkeyManager.h"
#include "Core/StartupNotice.h"
#include "Core/Theme/AppIconManager.h"
#include "Core/Theme/AppearanceManager.h"
#include "Features/AI/DirectAIView.h"
#include "Features/AI/DirectAIWindowPresenter.h"
#include "Features/CommandPalette/CommandPalettePresenter.h"
#include "Features/MenuBar/StatusBarController.h"
#include "Features/OCR/VisionOCREngine.h"
#include "Features/Result/ResultPanelWindow.h"
#include "Features/Result/ResultWindowPresenter.h"
#include "Features/Settings/SettingsWindowController.h"
#include "Features/Toast/ToastPanel.h"
#include "Features/Toast/ToastWindow.h"
#include "Features/Translate/InputTranslatePresenter.h"
#include "Features/Translate/InputTranslateView.h"
#include "Features/Translate/TranslationService.h"
#include "Features/Updates/UpdateController.h"
#include "Platform/Appearance/SystemAppearanceLoader.h"
#include "Platform/GlobalShortcuts/GlobalShortcutBackend.h"
#include "Platform/GlobalShortcuts/ShortcutRegistry.h"
#include "Platform/Notifications/Notifier.h"
#include "Platform/PlatformLayers.h"
#include "Platform/Preferences/Preferences.h"
#include "Services/AppConfig.h"
#include "Services/KeychainStore.h"

#include <QApplication>
#include <QWidget>

AppDelegate::AppDelegate(QObject* parent)
    : QObject(parent) {
}

AppDelegate::~AppDelegate() = default;

AppState& AppDelegate::appState() {
    if (!m_appState) {
        auto engine = std::make_shared<VisionOCREngine>(
            VisionOCREngine::defaultRecognitionLanguages(), &TranslationService::detectLanguage);
        m_appState = std::make_unique<AppState>(std::move(engine), TranslationService());
    }
    return *m_appState;
}

void AppDelegate::applicationDidFinishLaunching() {
    if (m_launched) {
        return;
    }
    m_launched = true;

    // The keyring may keep its caller waiting (a prompt to unlock it): the
    // move of a legacy key, and a first read of both items that the tray
    // menu's readiness check then finds in the cache, run off the main
    // thread. Neither throws.
    KeychainStore::runOffMainThread([] {
        AppConfig::migrateLegacyAPIKeyIfNeeded();
        for (const QString& account :
             {KeychainStore::apiKeyAccount, KeychainStore::customHeadersAccount}) {
            try {
                KeychainStore::readString(account);
            } catch (const KeychainStore::KeychainError&) {
                // Asked again by the first request that needs it.
            }
        }
    });

    // The desktop layers are chosen here and nowhere else.
    AppearanceManager::setSystemAppearance(createSystemAppearance());
    AppearanceManager::apply(AppConfig::appearanceMode());
    AppIconManager::shared().applySavedIcon();
    // A regular application: a taskbar entry while a window is open; the
    // tray item keeps it reachable when none is.

    AppState& state = appState();
    ShortcutRegistry& registry = ShortcutRegistry::shared();
    // The tray menu's first reading of the shortcuts already stores the
    // defaults. Unstored, they still hold for the session; said once.
    connect(&registry, &ShortcutRegistry::storageFailed, this, [](const QString& message) {
        ToastWindow::show(message, QStringLiteral("exclamationmark.triangle"));
    });
    m_statusBarController = std::make_unique<StatusBarController>(state, registry);

    registry.setBackend(makeGlobalShortcutBackend());
    HotkeyManager::bindAll(registry, [&state](ZeShortcut shortcut) {
        const HotkeyManager::Workflow workflow = HotkeyManager::workflow(shortcut);
        using Entry = HotkeyManager::Workflow::Entry;
        switch (workflow.entry) {
        case Entry::startCapture:
            state.startCapture(workflow.intent);
            break;
        case Entry::showDirectAI:
            DirectAIWindowPresenter::shared().show();
            break;
        case Entry::showInputTranslate:
            InputTranslatePresenter::shared().show(workflow.initialText);
            break;
        case Entry::selectionTranslate:
            state.selectionTranslate(workflow.silent, workflow.replace);
            break;
        case Entry::clipboardOCR:
            state.clipboardOCR();
            break;
        case Entry::clipboardTranslate:
            state.clipboardTranslate();
            break;
        case Entry::showLatestResult:
            ResultWindowPresenter::shared().showLatest();
            break;
        case Entry::showCommandPalette:
            CommandPalettePresenter::shared().show(state);
            break;
        }
    });

    UpdateController::shared().startIfConfigured();
    makeDesktopNotifier()->requestAuthorization();
    // Said while the rest goes on: the portal may take a moment to answer.
    StartupNotice::report(PlatformLayers::currentSession(), PlatformLayers::qtHasWaylandPlugin(),
                          makeDesktopNotifier(), QDBusConnection::sessionBus());

    if (!Preferences::boolean(PreferenceKeys::didDismissWelcome)) {
        Preferences::setValue(PreferenceKeys::didDismissWelcome, true);
        SettingsWindowController::shared().show();
    }
}

namespace {

// Windows Qt opens for itself: tooltips, popup menus, and the window of the
// tray icon that an XEmbed tray (trayer, stalonetray, older panels) shows
// inside its own.
bool isToolkitWindow(const QWidget* window) {
    return window->windowFlags().testFlag(Qt::ToolTip) || window->windowType() == Qt::Popup ||
           window->inherits("QSystemTrayIconSys");
}

} // namespace

bool AppDelegate::hasVisibleWindows() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget* window : windows) {
        // Only Zelto's own windows count; a passing notice is none the user
        // works in.
        if (window->isVisible() && !window->isMinimized() && !isToolkitWindow(window) &&
            !qobject_cast<const ToastPanel*>(window)) {
            return true;
        }
    }
    return false;
}

bool AppDelegate::applicationShouldHandleReopen(bool visibleWindows) {
    if (!visibleWindows) {
        SettingsWindowController::shared().show();
    }
    return true;
}
