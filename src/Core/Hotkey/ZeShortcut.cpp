#include "Core/Hotkey/ZeShortcut.h"

namespace {

// Super plus Shift: the desktop's own combinations keep Ctrl for the
// applications (Ctrl+Shift+T belongs to every browser).
KeyboardShortcut superShift(Qt::Key key) {
    return KeyboardShortcut(key, Qt::MetaModifier | Qt::ShiftModifier);
}

} // namespace

namespace ShortcutNames {

// Each name carries its action's title, which the recorder names when it
// refuses a combination the action already holds.
#define ZELTO_SHORTCUT_NAME(caseName, defaultShortcut)                                             \
    const ShortcutRegistry::Name& caseName() {                                                     \
        static const ShortcutRegistry::Name name(QStringLiteral("zelto." #caseName),               \
                                                 defaultShortcut,                                  \
                                                 ZeShortcuts::title(ZeShortcut::caseName));        \
        return name;                                                                               \
    }

ZELTO_SHORTCUT_NAME(captureOCR, std::nullopt)
ZELTO_SHORTCUT_NAME(captureTranslate, superShift(Qt::Key_T))
ZELTO_SHORTCUT_NAME(askWhatIsThis, superShift(Qt::Key_S))
ZELTO_SHORTCUT_NAME(directAskAI, superShift(Qt::Key_W))
ZELTO_SHORTCUT_NAME(inputTranslate, std::nullopt)
ZELTO_SHORTCUT_NAME(selectionTranslate, std::nullopt)
ZELTO_SHORTCUT_NAME(silentSelectionTranslate, std::nullopt)
ZELTO_SHORTCUT_NAME(silentInputTranslate, std::nullopt)
ZELTO_SHORTCUT_NAME(silentCaptureOCR, std::nullopt)
ZELTO_SHORTCUT_NAME(clipboardOCR, std::nullopt)
ZELTO_SHORTCUT_NAME(clipboardTranslate, std::nullopt)
ZELTO_SHORTCUT_NAME(showResultWindow, std::nullopt)
ZELTO_SHORTCUT_NAME(commandPalette, std::nullopt)

#undef ZELTO_SHORTCUT_NAME

} // namespace ShortcutNames

namespace ZeShortcuts {

QList<ZeShortcut> allCases() {
    return {
        ZeShortcut::captureOCR,
        ZeShortcut::captureTranslate,
        ZeShortcut::askWhatIsThis,
        ZeShortcut::directAskAI,
        ZeShortcut::inputTranslate,
        ZeShortcut::selectionTranslate,
        ZeShortcut::silentSelectionTranslate,
        ZeShortcut::silentInputTranslate,
        ZeShortcut::silentCaptureOCR,
        ZeShortcut::clipboardOCR,
        ZeShortcut::clipboardTranslate,
        ZeShortcut::showResultWindow,
        ZeShortcut::commandPalette,
    };
}

QString title(ZeShortcut shortcut) {
    switch (shortcut) {
    case ZeShortcut::captureOCR:
        return QStringLiteral("截图 OCR");
    case ZeShortcut::captureTranslate:
        return QStringLiteral("截图翻译");
    case ZeShortcut::askWhatIsThis:
        return QStringLiteral("截图问 AI");
    case ZeShortcut::directAskAI:
        return QStringLiteral("AskFlow");
    case ZeShortcut::inputTranslate:
        return QStringLiteral("输入翻译");
    case ZeShortcut::selectionTranslate:
        return QStringLiteral("划词翻译");
    case ZeShortcut::silentSelectionTranslate:
        return QStringLiteral("静默划词翻译");
    case ZeShortcut::silentInputTranslate:
        return QStringLiteral("替换选中文字");
    case ZeShortcut::silentCaptureOCR:
        return QStringLiteral("静默截图 OCR");
    case ZeShortcut::clipboardOCR:
        return QStringLiteral("剪贴板 OCR");
    case ZeShortcut::clipboardTranslate:
        return QStringLiteral("剪贴板翻译");
    case ZeShortcut::showResultWindow:
        return QStringLiteral("显示上次结果");
    case ZeShortcut::commandPalette:
        return QStringLiteral("命令面板");
    }
    return QString();
}

QString id(ZeShortcut shortcut) {
    return title(shortcut);
}

const ShortcutRegistry::Name& name(ZeShortcut shortcut) {
    switch (shortcut) {
    case ZeShortcut::captureOCR:
        return ShortcutNames::captureOCR();
    case ZeShortcut::captureTranslate:
        return ShortcutNames::captureTranslate();
    case ZeShortcut::askWhatIsThis:
        return ShortcutNames::askWhatIsThis();
    case ZeShortcut::directAskAI:
        return ShortcutNames::directAskAI();
    case ZeShortcut::inputTranslate:
        return ShortcutNames::inputTranslate();
    case ZeShortcut::selectionTranslate:
        return ShortcutNames::selectionTranslate();
    case ZeShortcut::silentSelectionTranslate:
        return ShortcutNames::silentSelectionTranslate();
    case ZeShortcut::silentInputTranslate:
        return ShortcutNames::silentInputTranslate();
    case ZeShortcut::silentCaptureOCR:
        return ShortcutNames::silentCaptureOCR();
    case ZeShortcut::clipboardOCR:
        return ShortcutNames::clipboardOCR();
    case ZeShortcut::clipboardTranslate:
        return ShortcutNames::clipboardTranslate();
    case ZeShortcut::showResultWindow:
        return ShortcutNames::showResultWindow();
    case ZeShortcut::commandPalette:
        break;
    }
    return ShortcutNames::commandPalette();
}

QString caseName(ZeShortcut shortcut) {
    return name(shortcut).rawValue().section(QLatin1Char('.'), 1);
}

std::optional<ZeShortcut> fromCaseName(const QString& text) {
    for (const ZeShortcut shortcut : allCases()) {
        if (caseName(shortcut) == text) {
            return shortcut;
        }
    }
    return std::nullopt;
}

QList<ShortcutRegistry::Name> allNames() {
    QList<ShortcutRegistry::Name> names;
    for (const ZeShortcut shortcut : allCases()) {
        names << name(shortcut);
    }
    return names;
}

} // namespace ZeShortcuts
