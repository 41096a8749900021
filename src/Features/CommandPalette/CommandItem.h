#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class AppState;
class ShortcutRegistry;

// One row of the command palette.
struct CommandItem {
    QString id;
    QString title;
    std::optional<QString> subtitle;
    // A system-symbol name, drawn as the design system's icon for it.
    QString symbolName;
    // The current shortcut's display text, read when the list is built.
    std::optional<QString> shortcutDisplay;
    // Runs on the main thread.
    std::function<void()> action;

    // The twelve commands in their fixed order, over the application state.
    static QList<CommandItem> defaultItems(AppState& appState);
    static QList<CommandItem> defaultItems(AppState& appState, ShortcutRegistry& registry);
};
