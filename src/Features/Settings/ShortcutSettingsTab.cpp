#include "Features/Settings/ShortcutSettingsTab.h"

#include "Core/Hotkey/HotkeyManager.h"
#include "Core/Hotkey/ZeShortcut.h"
#include "Core/Theme/FormControls.h"
#include "Core/Theme/Theme.h"
#include "Core/Theme/ZEIconButton.h"
#include "Features/Settings/SettingsLayout.h"
#include "Features/Toast/ToastWindow.h"
#include "Platform/Clipboard/Pasteboard.h"
#include "Platform/GlobalShortcuts/ShortcutRecorder.h"
#include "Platform/PlatformLayers.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

constexpr int commandWidth = 300;

const QString globalNote =
    QStringLiteral("快捷键会在系统范围内生效。若与其他应用冲突，请点击对应录制框重新设置。");
const QString desktopNote = QStringLiteral(
    "当前桌面不提供全局快捷键：请在桌面自己的键盘设置中添加自定义快捷键，运行对应的命令"
    "（GNOME：设置 → 键盘 → 自定义快捷键；KDE：系统设置 → 快捷键 → 自定义快捷键；"
    "sway：配置文件中的 bindsym … exec …）。");

} // namespace

ShortcutSettingsTab::ShortcutSettingsTab(QWidget* parent)
    : ShortcutSettingsTab(ShortcutRegistry::shared(), parent) {
}

ShortcutSettingsTab::ShortcutSettingsTab(ShortcutRegistry& registry, QWidget* parent)
    : QWidget(parent)
    , m_registry(registry) {
    auto* page =
        new SettingsPage(QStringLiteral("快捷键"),
                         QStringLiteral("全局唤起最常用的 OCR、翻译与 AI 动作"), true, this);
    QList<QWidget*> rows;
    for (ZeShortcut shortcut : ZeShortcuts::allCases()) {
        auto* trailing = new QWidget;
        auto* layout = new QHBoxLayout(trailing);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);

        auto* recorder = new ShortcutRecorder(ZeShortcuts::name(shortcut), registry);
        recorder->setFixedSize(180, 28);
        zeTextField(recorder, 8);
        layout->addWidget(recorder);

        // Where the desktop binds the keys itself: the command to give it.
        const QString command = HotkeyManager::runCommand(shortcut);
        auto* commandLabel = new TokenLabel(QString(), Theme::ColorToken::ink2);
        commandLabel->setFont(Theme::mono());
        // A long path to the binary gives way to the action's name; the
        // copy button and the tooltip hold it all.
        commandLabel->setText(
            QFontMetrics(commandLabel->font()).elidedText(command, Qt::ElideLeft, commandWidth));
        commandLabel->setToolTip(command);
        commandLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        commandLabel->setAccessibleName(QStringLiteral("运行命令"));
        auto* copy = new ZEIconButton(ZEIcon::copy);
        copy->setToolTip(QStringLiteral("复制命令"));
        copy->setAccessibleName(QStringLiteral("复制命令"));
        connect(copy, &QAbstractButton::clicked, this, [command] {
            PlatformLayers::pasteboard()->writeText(command);
            ToastWindow::show(QStringLiteral("命令已复制"), QStringLiteral("checkmark"));
        });
        layout->addWidget(commandLabel);
        layout->addWidget(copy);

        m_rows.append({recorder, commandLabel, copy});
        rows.append(new SettingsRow(ZeShortcuts::title(shortcut), std::nullopt, trailing));
    }
    page->addWidget(new SettingsCard(QStringLiteral("全局命令"), settingsStack(rows)));
    m_note = new TokenLabel(globalNote, Theme::ColorToken::ink3);
    m_note->setFont(Theme::caption());
    m_note->setWordWrap(true);
    page->addWidget(m_note);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(page);

    // A portal may turn out to offer no shortcuts only once it is asked.
    connect(&registry, &ShortcutRegistry::statusChanged, this,
            &ShortcutSettingsTab::showWhatWorksHere);
    showWhatWorksHere();
}

bool ShortcutSettingsTab::showsCommands() const {
    return !m_registry.isAvailable();
}

void ShortcutSettingsTab::showWhatWorksHere() {
    const bool commands = showsCommands();
    for (const Row& row : std::as_const(m_rows)) {
        row.recorder->setVisible(!commands);
        row.command->setVisible(commands);
        row.copy->setVisible(commands);
    }
    m_note->setText(commands ? desktopNote : globalNote);
}
