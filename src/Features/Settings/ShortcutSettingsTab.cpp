#include "Features/Settings/ShortcutSettingsTab.h"

#include "Core/Hotkey/ZeShortcut.h"
#include "Core/Theme/FormControls.h"
#include "Features/Settings/SettingsLayout.h"
#include "Platform/GlobalShortcuts/ShortcutRecorder.h"

#include <QVBoxLayout>

ShortcutSettingsTab::ShortcutSettingsTab(QWidget* parent)
    : ShortcutSettingsTab(ShortcutRegistry::shared(), parent) {
}

ShortcutSettingsTab::ShortcutSettingsTab(ShortcutRegistry& registry, QWidget* parent)
    : QWidget(parent) {
    auto* page =
        new SettingsPage(QStringLiteral("快捷键"),
                         QStringLiteral("全局唤起最常用的 OCR、翻译与 AI 动作"), true, this);
    QList<QWidget*> rows;
    for (ZeShortcut shortcut : ZeShortcuts::allCases()) {
        auto* recorder = new ShortcutRecorder(ZeShortcuts::name(shortcut), registry);
        recorder->setFixedSize(180, 28);
        zeTextField(recorder, 8);
        rows.append(new SettingsRow(ZeShortcuts::title(shortcut), std::nullopt, recorder));
    }
    page->addWidget(new SettingsCard(QStringLiteral("全局命令"), settingsStack(rows)));
    auto* note = new TokenLabel(
        QStringLiteral("快捷键会在系统范围内生效。若与其他应用冲突，请点击对应录制框重新设置。"),
        Theme::ColorToken::ink3);
    note->setFont(Theme::caption());
    note->setWordWrap(true);
    page->addWidget(note);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(page);
}
