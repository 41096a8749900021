#include "Features/Settings/AdvancedSettingsTab.h"

#include "Core/Accessibility/AccessibilityTrust.h"
#include "Core/Theme/FormControls.h"
#include "Core/Theme/MessageBoxes.h"
#include "Core/Theme/ZEButton.h"
#include "Core/Theme/ZEStatusPill.h"
#include "Features/History/HistoryStore.h"
#include "Features/History/HistoryViewModel.h"
#include "Features/Settings/SettingsLayout.h"
#include "Features/Settings/SettingsStore.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

AdvancedSettingsTab::AdvancedSettingsTab(SettingsStore& store, HistoryStore* history,
                                         QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_history(history ? *history : HistoryStore::shared()) {
    HistoryViewModel::reportWriteFailures(m_history);
    auto* page = new SettingsPage(QStringLiteral("高级"),
                                  QStringLiteral("自定义 Prompt、权限与数据"), true, this);
    m_translation =
        promptEditor(m_store.translationPrompt(), QStringLiteral("留空使用内置专业翻译 Prompt"));
    m_translation->setObjectName(QStringLiteral("translationPrompt"));
    connect(m_translation, &QPlainTextEdit::textChanged, this,
            [this] { m_store.setTranslationPrompt(m_translation->toPlainText()); });
    m_explanation =
        promptEditor(m_store.explanationPrompt(), QStringLiteral("留空使用内置解释 Prompt"));
    m_explanation->setObjectName(QStringLiteral("explanationPrompt"));
    connect(m_explanation, &QPlainTextEdit::textChanged, this,
            [this] { m_store.setExplanationPrompt(m_explanation->toPlainText()); });
    page->addWidget(new SettingsCard(QStringLiteral("翻译 Prompt"), m_translation));
    page->addWidget(new SettingsCard(QStringLiteral("解释 Prompt"), m_explanation));

    auto* restore = new ZEButton(QStringLiteral("恢复默认"), {ZEButtonStyle::Kind::ghost});
    connect(restore, &QAbstractButton::clicked, this, [this] {
        m_translation->clear();
        m_explanation->clear();
        m_store.setTranslationPrompt(QString());
        m_store.setExplanationPrompt(QString());
        m_store.savePrompts();
    });
    auto* save = new ZEButton(QStringLiteral("保存 Prompt"), {ZEButtonStyle::Kind::primary});
    connect(save, &QAbstractButton::clicked, &m_store, &SettingsStore::savePrompts);
    auto* buttons = new QWidget();
    auto* buttonLayout = new QHBoxLayout(buttons);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->addWidget(restore);
    buttonLayout->addStretch(1);
    buttonLayout->addWidget(save);
    page->addWidget(buttons);

    auto* clear = new ZEButton(QStringLiteral("清除全部"), {ZEButtonStyle::Kind::danger, true});
    connect(clear, &QAbstractButton::clicked, this, &AdvancedSettingsTab::confirmClearing);
    QList<QWidget*> rows;
    // Asked each time the page is built; nothing watches it. A desktop
    // where no application may send keys has no such permission at all.
    if (AccessibilityTrust::appliesToThisDesktop()) {
        const bool trusted = AccessibilityTrust::isProcessTrusted();
        auto* pill =
            new ZEStatusPill(trusted ? QStringLiteral("已授权") : QStringLiteral("待授权"),
                             trusted ? ZEStatusPill::Kind::success : ZEStatusPill::Kind::warning);
        pill->setObjectName(QStringLiteral("accessibilityPill"));
        rows.append(new SettingsRow(
            QStringLiteral("辅助功能"),
            trusted ? QStringLiteral("已授权") : QStringLiteral("X 服务器缺少 XTest 扩展"), pill));
    }
    rows.append(
        new SettingsRow(QStringLiteral("历史记录"), QStringLiteral("清除后无法恢复"), clear));
    page->addWidget(new SettingsCard(QStringLiteral("权限与数据"), settingsStack(rows)));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(page);
}

QPlainTextEdit* AdvancedSettingsTab::promptEditor(const QString& text, const QString& placeholder) {
    auto* editor = new QPlainTextEdit();
    editor->setFont(Theme::mono());
    editor->setPlaceholderText(placeholder);
    editor->setPlainText(text);
    editor->setFixedHeight(96);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    zeTextField(editor, 7);
    return editor;
}

void AdvancedSettingsTab::confirmClearing() {
    auto* alert =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("清除全部历史记录？"),
                        QStringLiteral("清除全部历史记录？"), QMessageBox::NoButton, this);
    alert->setInformativeText(QStringLiteral("此操作无法撤销。"));
    QPushButton* cancel = alert->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    QPushButton* clear = alert->addButton(QStringLiteral("清除"), QMessageBox::DestructiveRole);
    // Return must not clear everything: the focus would otherwise land on
    // the first button, "清除".
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    connect(alert, &QMessageBox::buttonClicked, this, [this, clear](QAbstractButton* button) {
        if (button == clear) {
            m_history.clear();
        }
    });
    MessageBoxes::fitTitle(alert);
    m_confirmation = alert;
    alert->open();
}
