#include "Features/CommandPalette/CommandItem.h"

#include "Core/AppState.h"
#include "Core/Hotkey/ZeShortcut.h"
#include "Features/AI/DirectAIView.h"
#include "Features/AI/DirectAIWindowPresenter.h"
#include "Features/Result/ResultPanelWindow.h"
#include "Features/Result/ResultWindowPresenter.h"
#include "Features/Translate/InputTranslatePresenter.h"
#include "Features/Translate/InputTranslateView.h"
#include "Platform/GlobalShortcuts/ShortcutRegistry.h"

QList<CommandItem> CommandItem::defaultItems(AppState& appState) {
    return defaultItems(appState, ShortcutRegistry::shared());
}

QList<CommandItem> CommandItem::defaultItems(AppState& appState, ShortcutRegistry& registry) {
    auto item = [&registry](const char* id, const char* title, const char* subtitle,
                            const char* symbol, const ShortcutRegistry::Name& name,
                            std::function<void()> action) {
        CommandItem command;
        command.id = QString::fromUtf8(id);
        command.title = QString::fromUtf8(title);
        command.subtitle = QString::fromUtf8(subtitle);
        command.symbolName = QString::fromUtf8(symbol);
        // Only a combination that works here: on a desktop that did not bind
        // it, the keys would do nothing.
        if (const auto shortcut = registry.workingShortcut(name)) {
            command.shortcutDisplay = shortcut->displayText();
        }
        command.action = std::move(action);
        return command;
    };
    AppState* state = &appState;
    return {
        item("capture-ocr", "截图 OCR", "框选屏幕区域并识别文字", "viewfinder",
             ShortcutNames::captureOCR(), [state] { state->startCapture(CaptureIntent::ocr); }),
        item("capture-translate", "截图翻译", "识别并立即流式翻译",
             "rectangle.and.text.magnifyingglass", ShortcutNames::captureTranslate(),
             [state] { state->startCapture(CaptureIntent::translate); }),
        item("what-is-this", "截图问 AI", "框选屏幕内容并与 AI 对话", "questionmark.bubble",
             ShortcutNames::askWhatIsThis(),
             [state] { state->startCapture(CaptureIntent::whatIsThis); }),
        item("direct-ai", "AskFlow", "直接打开 AI 对话框", "sparkles", ShortcutNames::directAskAI(),
             [] { DirectAIWindowPresenter::shared().show(); }),
        item("input-translate", "输入翻译", "打开双栏快速翻译窗口", "character.cursor.ibeam",
             ShortcutNames::inputTranslate(),
             [] { InputTranslatePresenter::shared().show(QString()); }),
        item("selection", "划词翻译", "翻译其他应用中选中的文字", "selection.pin.in.out",
             ShortcutNames::selectionTranslate(),
             [state] { state->selectionTranslate(false, false); }),
        item("silent-selection", "静默划词翻译", "在鼠标旁显示轻量译文卡片",
             "rectangle.on.rectangle", ShortcutNames::silentSelectionTranslate(),
             [state] { state->selectionTranslate(true, false); }),
        item("replace-selection", "替换为译文", "在当前输入框中原地替换",
             "arrow.triangle.2.circlepath", ShortcutNames::silentInputTranslate(),
             [state] { state->selectionTranslate(true, true); }),
        item("silent-capture-ocr", "静默截图 OCR", "识别后直接复制并发送通知", "viewfinder",
             ShortcutNames::silentCaptureOCR(),
             [state] { state->startCapture(CaptureIntent::silentOCR); }),
        item("clipboard-ocr", "剪贴板 OCR", "识别剪贴板中的图片", "doc.on.clipboard",
             ShortcutNames::clipboardOCR(), [state] { state->clipboardOCR(); }),
        item("clipboard-translate", "剪贴板翻译", "翻译剪贴板文本或图片", "character.book.closed",
             ShortcutNames::clipboardTranslate(), [state] { state->clipboardTranslate(); }),
        item("latest", "显示上次结果", "重新打开最近的结果面板", "clock.arrow.circlepath",
             ShortcutNames::showResultWindow(),
             [] { ResultWindowPresenter::shared().showLatest(); }),
    };
}
