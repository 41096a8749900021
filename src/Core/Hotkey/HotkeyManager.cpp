#include "Core/Hotkey/HotkeyManager.h"

#include "Platform/GlobalShortcuts/ShortcutRegistry.h"
#include "Platform/Preferences/Preferences.h"
#include "Services/AppConfig.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QList>
#include <QSet>
#include <QStandardPaths>

#include <utility>

namespace {

const QString retiredExplainName = QStringLiteral("zelto.aiExplain");

KeyboardShortcut combination(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    return KeyboardShortcut(key, modifiers);
}

// Defaults of earlier versions, cleared once where they are still in place
// (Meta is Super).
const QList<std::pair<const ShortcutRegistry::Name*, QSet<KeyboardShortcut>>>&
retiredDefaultShortcuts() {
    static const QList<std::pair<const ShortcutRegistry::Name*, QSet<KeyboardShortcut>>> table{
        {&ShortcutNames::directAskAI(),
         {combination(Qt::Key_Space, Qt::MetaModifier | Qt::ShiftModifier),
          combination(Qt::Key_Space, Qt::MetaModifier | Qt::AltModifier)}},
        {&ShortcutNames::inputTranslate(), {combination(Qt::Key_A, Qt::AltModifier)}},
        {&ShortcutNames::selectionTranslate(), {combination(Qt::Key_D, Qt::AltModifier)}},
        {&ShortcutNames::silentSelectionTranslate(),
         {combination(Qt::Key_D, Qt::AltModifier | Qt::ShiftModifier)}},
        {&ShortcutNames::silentInputTranslate(), {combination(Qt::Key_E, Qt::AltModifier)}},
        {&ShortcutNames::silentCaptureOCR(), {combination(Qt::Key_C, Qt::AltModifier)}},
        {&ShortcutNames::clipboardOCR(),
         {combination(Qt::Key_O, Qt::MetaModifier | Qt::AltModifier)}},
        {&ShortcutNames::clipboardTranslate(),
         {combination(Qt::Key_V, Qt::MetaModifier | Qt::AltModifier)}},
        {&ShortcutNames::showResultWindow(),
         {combination(Qt::Key_W, Qt::MetaModifier | Qt::AltModifier)}},
        {&ShortcutNames::commandPalette(),
         {combination(Qt::Key_K, Qt::MetaModifier | Qt::AltModifier)}},
    };
    return table;
}

void migrateRetiredDefaultShortcutsIfNeeded(ShortcutRegistry& registry) {
    if (Preferences::boolean(PreferenceKeys::didMigrateRetiredDefaultShortcuts)) {
        return;
    }
    for (const auto& [name, retired] : retiredDefaultShortcuts()) {
        const std::optional<KeyboardShortcut> current = registry.shortcut(*name);
        if (current && retired.contains(*current)) {
            registry.setShortcut(std::nullopt, *name);
        }
    }
    Preferences::setValue(PreferenceKeys::didMigrateRetiredDefaultShortcuts, true);
}

// Super+Shift+S moved from the recognition capture to the question capture,
// whose old Super+Shift+W went to the chat.
void migratePrimaryDefaultShortcutsIfNeeded(ShortcutRegistry& registry) {
    if (Preferences::boolean(PreferenceKeys::didMigratePrimaryDefaultShortcuts)) {
        return;
    }
    const KeyboardShortcut superShiftS(Qt::Key_S, Qt::MetaModifier | Qt::ShiftModifier);
    const KeyboardShortcut superShiftW(Qt::Key_W, Qt::MetaModifier | Qt::ShiftModifier);
    if (registry.shortcut(ShortcutNames::captureOCR()) == superShiftS) {
        registry.setShortcut(std::nullopt, ShortcutNames::captureOCR());
    }
    if (registry.shortcut(ShortcutNames::askWhatIsThis()) == superShiftW) {
        registry.setShortcut(superShiftS, ShortcutNames::askWhatIsThis());
    }
    Preferences::setValue(PreferenceKeys::didMigratePrimaryDefaultShortcuts, true);
}

} // namespace

namespace HotkeyManager {

Workflow workflow(ZeShortcut shortcut) {
    using Entry = Workflow::Entry;
    const auto plain = [](Entry entry) {
        Workflow workflow;
        workflow.entry = entry;
        return workflow;
    };
    const auto capture = [&plain](CaptureIntent intent) {
        Workflow workflow = plain(Entry::startCapture);
        workflow.intent = intent;
        return workflow;
    };
    const auto selection = [&plain](bool silent, bool replace) {
        Workflow workflow = plain(Entry::selectionTranslate);
        workflow.silent = silent;
        workflow.replace = replace;
        return workflow;
    };
    switch (shortcut) {
    case ZeShortcut::captureOCR:
        return capture(CaptureIntent::ocr);
    case ZeShortcut::captureTranslate:
        return capture(CaptureIntent::translate);
    case ZeShortcut::askWhatIsThis:
        return capture(CaptureIntent::whatIsThis);
    case ZeShortcut::directAskAI:
        return plain(Entry::showDirectAI);
    case ZeShortcut::inputTranslate:
        // The input window opens empty.
        return plain(Entry::showInputTranslate);
    case ZeShortcut::selectionTranslate:
        return selection(false, false);
    case ZeShortcut::silentSelectionTranslate:
        return selection(true, false);
    case ZeShortcut::silentInputTranslate:
        return selection(true, true);
    case ZeShortcut::silentCaptureOCR:
        return capture(CaptureIntent::silentOCR);
    case ZeShortcut::clipboardOCR:
        return plain(Entry::clipboardOCR);
    case ZeShortcut::clipboardTranslate:
        return plain(Entry::clipboardTranslate);
    case ZeShortcut::showResultWindow:
        return plain(Entry::showLatestResult);
    case ZeShortcut::commandPalette:
        break;
    }
    return plain(Entry::showCommandPalette);
}

void bindAll(ShortcutRegistry& registry, Dispatcher dispatcher) {
    Preferences::remove(ShortcutRegistry::preferencesKey(retiredExplainName));
    migrateRetiredDefaultShortcutsIfNeeded(registry);
    migratePrimaryDefaultShortcutsIfNeeded(registry);
    registry.removeAllHandlers();
    for (const ZeShortcut shortcut : ZeShortcuts::allCases()) {
        registry.onKeyDown(ZeShortcuts::name(shortcut), [dispatcher, shortcut] {
            // The workflow runs after the handler has returned, so the
            // system's key delivery never waits for it.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [dispatcher, shortcut] { dispatcher(shortcut); },
                Qt::QueuedConnection);
        });
    }
}

void run(ShortcutRegistry& registry, ZeShortcut shortcut) {
    registry.trigger(ZeShortcuts::name(shortcut));
}

QString runCommand(ZeShortcut shortcut) {
    const QString binary = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("zelto"));
    QString program = QStringLiteral("zelto");
    if (binary.isEmpty() || onPath.isEmpty() || QFileInfo(onPath).canonicalFilePath() != binary) {
        program = binary.isEmpty() ? program : binary;
        if (program.contains(QLatin1Char(' '))) {
            program = QLatin1Char('"') + program + QLatin1Char('"');
        }
    }
    return program + QStringLiteral(" --run ") + ZeShortcuts::caseName(shortcut);
}

} // namespace HotkeyManager
