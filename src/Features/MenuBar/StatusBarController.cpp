#include "Features/MenuBar/StatusBarController.h"

#include "Core/AppState.h"
#include "Core/Hotkey/ZeShortcut.h"
#include "Core/Theme/ImageAssets.h"
#include "Core/Theme/ZEIcon.h"
#include "Features/AI/DirectAIView.h"
#include "Features/AI/DirectAIWindowPresenter.h"
#include "Features/CommandPalette/CommandPalettePresenter.h"
#include "Features/MenuBar/HistoryWindowController.h"
#include "Features/Result/ResultPanelWindow.h"
#include "Features/Result/ResultWindowPresenter.h"
#include "Features/Settings/SettingsWindowController.h"
#include "Features/Translate/InputTranslatePresenter.h"
#include "Features/Translate/InputTranslateView.h"
#include "Features/Updates/UpdateController.h"
#include "Platform/GlobalShortcuts/ShortcutRegistry.h"
#include "Services/AppConfig.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace {

// Some tray hosts never report that their menu closed; the shortcuts come
// back after this long at the latest.
constexpr int shortcutsBackstopMs = 15000;

QIcon rowIcon(ZEIcon icon, const QWidget* widget) {
    const QColor ink = widget ? widget->palette().color(QPalette::WindowText) : QColor(Qt::black);
    QIcon result;
    for (const qreal ratio : {1.0, 2.0}) {
        result.addPixmap(ZEIcons::pixmap(icon, 15, ink, ratio));
    }
    return result;
}

// The image at the given opacity (the busy state dims it).
QPixmap faded(const QIcon& source, int size, double opacity) {
    const QPixmap image = source.pixmap(QSize(size, size));
    QPixmap result(image.size());
    result.setDevicePixelRatio(image.devicePixelRatio());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setOpacity(opacity);
    painter.drawPixmap(0, 0, image);
    painter.end();
    return result;
}

} // namespace

StatusBarController::StatusBarController(AppState& appState, ShortcutRegistry& registry,
                                         QObject* parent)
    : QObject(parent)
    , m_appState(appState)
    , m_registry(registry)
    , m_statusItem(std::make_unique<QSystemTrayIcon>())
    , m_menu(std::make_unique<QMenu>()) {
    m_statusItem->setToolTip(tooltip());
    m_statusItem->setContextMenu(m_menu.get());

    m_shortcutsBackstop = new QTimer(this);
    m_shortcutsBackstop->setSingleShot(true);
    m_shortcutsBackstop->setInterval(shortcutsBackstopMs);
    connect(m_shortcutsBackstop, &QTimer::timeout, this, &StatusBarController::menuDidClose);

    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] {
        rebuildMenu();
        menuWillOpen();
    });
    connect(m_menu.get(), &QMenu::aboutToHide, this, &StatusBarController::menuDidClose);
    connect(m_statusItem.get(), &QSystemTrayIcon::activated, this,
            &StatusBarController::handleActivation);

    connect(&m_appState, &AppState::isCapturingChanged, this, [this] {
        updateIcon();
        rebuildMenu();
    });
    connect(&m_appState, &AppState::activityTextChanged, this, &StatusBarController::rebuildMenu);
    connect(&m_registry, &ShortcutRegistry::shortcutChanged, this,
            &StatusBarController::rebuildMenu);
    // The rows show only the combinations that work, which the desktop
    // tells after a while (a portal answers later), one name at a time.
    connect(&m_registry, &ShortcutRegistry::statusChanged, this, [this] {
        if (m_rebuildQueued) {
            return;
        }
        m_rebuildQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_rebuildQueued = false;
            if (!m_menu->isVisible()) {
                rebuildMenu();
            }
        });
    });

    updateIcon();
    rebuildMenu();
    m_statusItem->show();
}

StatusBarController::~StatusBarController() {
    if (m_shortcutsSuspended) {
        m_registry.enable(ZeShortcuts::allNames());
    }
}

QString StatusBarController::tooltip() {
    return QStringLiteral("Zelto · 左键显示翻译结果，右键打开菜单");
}

void StatusBarController::updateIcon() {
    const bool capturing = m_appState.isCapturing();
    m_iconOpacity = capturing ? capturingOpacity : 1.0;
    auto known = m_icons.find(capturing);
    if (known == m_icons.end()) {
        const std::optional<QIcon> asset = ImageAssets::icon(ImageAssets::statusBarIcon);
        if (!asset) {
            m_statusItem->setIcon(QIcon());
            return;
        }
        // Drawn as it is, not tinted as a template: no panel says whether it
        // is light or dark, and the image carries its own contrasting plate.
        QIcon icon;
        for (const int size : {16, 22, 24, 32, 48, 64}) {
            icon.addPixmap(faded(*asset, size, m_iconOpacity));
        }
        known = m_icons.emplace(capturing, icon).first;
    }
    m_statusItem->setIcon(known->second);
}

void StatusBarController::handleActivation(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Context) {
        // The host opens the exported menu itself; keep it current.
        rebuildMenu();
        return;
    }
    if (reason != QSystemTrayIcon::Trigger) {
        return;
    }
    ResultWindowPresenter& presenter = ResultWindowPresenter::shared();
    if (presenter.hasTranslationResult()) {
        presenter.showLatest();
        return;
    }
    showMenu();
}

void StatusBarController::showMenu() {
    // aboutToShow rebuilds it and suspends the shortcuts.
    m_menu->popup(QCursor::pos());
    emit menuShown();
}

void StatusBarController::menuWillOpen() {
    m_shortcutsSuspended = true;
    m_registry.disable(ZeShortcuts::allNames());
    m_shortcutsBackstop->start();
}

void StatusBarController::menuDidClose() {
    m_shortcutsBackstop->stop();
    if (!m_shortcutsSuspended) {
        return;
    }
    m_shortcutsSuspended = false;
    m_registry.enable(ZeShortcuts::allNames());
}

void StatusBarController::rebuildMenu() {
    QMenu& menu = *m_menu;
    // A row's action may run after the menu is gone: every action resumes
    // the shortcuts first, whatever the host reports.
    auto addRow = [this, &menu](QMenu& into, const QString& title, std::optional<ZEIcon> icon,
                                const ShortcutRegistry::Name* shortcut,
                                std::function<void()> action) {
        QAction* row = into.addAction(title);
        if (icon) {
            row->setIcon(rowIcon(*icon, &menu));
        }
        if (shortcut) {
            m_registry.showShortcut(*shortcut, row);
        }
        QObject::connect(row, &QAction::triggered, this, [this, action = std::move(action)] {
            menuDidClose();
            action();
        });
        return row;
    };

    // The old submenus belong to the menu, not to their rows: clear()
    // leaves them behind. Later, as one of their rows may be running.
    for (QAction* action : menu.actions()) {
        if (QMenu* submenu = action->menu()) {
            submenu->deleteLater();
        }
    }
    menu.clear();
    AppState& state = m_appState;
    addRow(menu, QStringLiteral("截图 OCR"), ZEIcon::scanText, &ShortcutNames::captureOCR(),
           [&state] { state.startCapture(CaptureIntent::ocr); });
    addRow(menu, QStringLiteral("截图翻译"), ZEIcon::languages, &ShortcutNames::captureTranslate(),
           [&state] { state.startCapture(CaptureIntent::translate); });
    addRow(menu, QStringLiteral("截图问 AI"), ZEIcon::messageQuestion,
           &ShortcutNames::askWhatIsThis(),
           [&state] { state.startCapture(CaptureIntent::whatIsThis); });
    addRow(menu, QStringLiteral("AskFlow"), ZEIcon::sparkles, &ShortcutNames::directAskAI(),
           [] { DirectAIWindowPresenter::shared().show(); });
    addRow(menu, QStringLiteral("输入翻译"), ZEIcon::languages, &ShortcutNames::inputTranslate(),
           [] { InputTranslatePresenter::shared().show(QString()); });
    addRow(menu, QStringLiteral("命令面板"), ZEIcon::command, &ShortcutNames::commandPalette(),
           [&state] { CommandPalettePresenter::shared().show(state); });
    menu.addSeparator();

    QMenu* selection = menu.addMenu(QStringLiteral("划词与静默操作"));
    addRow(*selection, QStringLiteral("划词翻译"), std::nullopt,
           &ShortcutNames::selectionTranslate(),
           [&state] { state.selectionTranslate(false, false); });
    addRow(*selection, QStringLiteral("静默划词翻译"), std::nullopt,
           &ShortcutNames::silentSelectionTranslate(),
           [&state] { state.selectionTranslate(true, false); });
    addRow(*selection, QStringLiteral("替换为译文"), std::nullopt,
           &ShortcutNames::silentInputTranslate(),
           [&state] { state.selectionTranslate(true, true); });
    addRow(*selection, QStringLiteral("静默截图 OCR"), std::nullopt,
           &ShortcutNames::silentCaptureOCR(),
           [&state] { state.startCapture(CaptureIntent::silentOCR); });

    QMenu* clipboard = menu.addMenu(QStringLiteral("剪贴板"));
    addRow(*clipboard, QStringLiteral("剪贴板 OCR"), std::nullopt, &ShortcutNames::clipboardOCR(),
           [&state] { state.clipboardOCR(); });
    addRow(*clipboard, QStringLiteral("剪贴板翻译"), std::nullopt,
           &ShortcutNames::clipboardTranslate(), [&state] { state.clipboardTranslate(); });

    addRow(menu, QStringLiteral("显示上次结果"), ZEIcon::history,
           &ShortcutNames::showResultWindow(),
           [] { ResultWindowPresenter::shared().showLatest(); });
    addRow(menu, QStringLiteral("历史记录"), ZEIcon::clock, nullptr,
           [] { HistoryWindowController::shared().show(); });
    menu.addSeparator();

    if (state.currentActivity()) {
        QAction* status = menu.addAction(*state.currentActivity());
        status->setIcon(rowIcon(ZEIcon::sparkles, &menu));
        status->setEnabled(false);
    } else if (!AppConfig::modelAPIConfiguration(AppConfig::KeychainReads::cachedOnly).isReady()) {
        // Only what the keyring already told: the menu must open at once.
        QAction* status = menu.addAction(QStringLiteral("请配置模型服务"));
        status->setIcon(rowIcon(ZEIcon::circleAlert, &menu));
        status->setEnabled(false);
    }

    QAction* updates = addRow(menu, QStringLiteral("检查更新…"), ZEIcon::refresh, nullptr,
                              [] { UpdateController::shared().checkForUpdates(); });
    updates->setEnabled(UpdateController::shared().isConfigured());

    QAction* settings = addRow(menu, QStringLiteral("设置…"), ZEIcon::settings, nullptr,
                               [] { SettingsWindowController::shared().show(); });
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    menu.addSeparator();
    QAction* quit = addRow(menu, QStringLiteral("退出 Zelto"), std::nullopt, nullptr,
                           [] { QApplication::quit(); });
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}
