#pragma once

#include "Core/CaptureIntent.h"
#include "Core/Hotkey/ZeShortcut.h"

#include <QString>

#include <functional>

class ShortcutRegistry;

// Installs the key-down handlers of the thirteen global shortcuts, after
// tidying what earlier versions stored.
namespace HotkeyManager {

// The entry a shortcut's key-down starts, with its arguments.
struct Workflow {
    enum class Entry {
        // appState.startCapture(intent)
        startCapture,
        // DirectAIWindowPresenter::shared().show()
        showDirectAI,
        // InputTranslatePresenter::shared().show(initialText)
        showInputTranslate,
        // appState.selectionTranslate(silent, replace)
        selectionTranslate,
        // appState.clipboardOCR()
        clipboardOCR,
        // appState.clipboardTranslate()
        clipboardTranslate,
        // ResultWindowPresenter::showLatest()
        showLatestResult,
        // CommandPalettePresenter::shared().show(appState): opens or closes
        showCommandPalette,
    };

    Entry entry = Entry::startCapture;
    CaptureIntent intent = CaptureIntent::ocr;
    bool silent = false;
    bool replace = false;
    QString initialText;
};

Workflow workflow(ZeShortcut shortcut);

// Runs a shortcut's workflow; called on the main thread, after the
// key-down handler has returned.
using Dispatcher = std::function<void(ZeShortcut shortcut)>;

// Removes the stored shortcut of the retired name "zelto.aiExplain", runs
// the two one-time migrations, removes every handler and adds one handler
// per shortcut, in case order. A handler only queues the dispatcher's call.
void bindAll(ShortcutRegistry& registry, Dispatcher dispatcher);

// Runs what the shortcut's key-down runs, as a press would (not while the
// shortcut is disabled): `zelto --run NAME` on desktops whose own keyboard
// settings bind the keys.
void run(ShortcutRegistry& registry, ZeShortcut shortcut);

// The command that does it, as the desktop's keyboard settings take it:
// "zelto --run captureTranslate", or this binary's path where "zelto" on
// the PATH is another program or none.
QString runCommand(ZeShortcut shortcut);

} // namespace HotkeyManager
