#pragma once

#include "Platform/GlobalShortcuts/ShortcutRegistry.h"

#include <QList>
#include <QString>

#include <optional>

// The thirteen global shortcuts, in the order of the shortcut page, of the
// key-down handlers and of the names disabled around the tray menu.
enum class ZeShortcut {
    captureOCR,
    captureTranslate,
    askWhatIsThis,
    directAskAI,
    inputTranslate,
    selectionTranslate,
    silentSelectionTranslate,
    silentInputTranslate,
    silentCaptureOCR,
    clipboardOCR,
    clipboardTranslate,
    showResultWindow,
    commandPalette,
};

namespace ZeShortcuts {
QList<ZeShortcut> allCases();
QString title(ZeShortcut shortcut);
// Equal to the title: the identity of a row built from the cases.
QString id(ZeShortcut shortcut);
const ShortcutRegistry::Name& name(ZeShortcut shortcut);
// The registry name without its "zelto." prefix ("captureTranslate"), as
// `zelto --run` takes it.
QString caseName(ZeShortcut shortcut);
std::optional<ZeShortcut> fromCaseName(const QString& caseName);
// The names of allCases(), in order.
QList<ShortcutRegistry::Name> allNames();
} // namespace ZeShortcuts

// The registry names, built once on first use. Only captureTranslate,
// askWhatIsThis and directAskAI have a default.
namespace ShortcutNames {
const ShortcutRegistry::Name& captureOCR();
const ShortcutRegistry::Name& captureTranslate();
const ShortcutRegistry::Name& askWhatIsThis();
const ShortcutRegistry::Name& directAskAI();
const ShortcutRegistry::Name& inputTranslate();
const ShortcutRegistry::Name& selectionTranslate();
const ShortcutRegistry::Name& silentSelectionTranslate();
const ShortcutRegistry::Name& silentInputTranslate();
const ShortcutRegistry::Name& silentCaptureOCR();
const ShortcutRegistry::Name& clipboardOCR();
const ShortcutRegistry::Name& clipboardTranslate();
const ShortcutRegistry::Name& showResultWindow();
const ShortcutRegistry::Name& commandPalette();
} // namespace ShortcutNames
