#pragma once

#include <QWidget>

class ShortcutRegistry;

// The "快捷键" page: one row per global shortcut, each with the registry's
// recorder, which stores a recorded shortcut at once.
class ShortcutSettingsTab : public QWidget {
    Q_OBJECT

public:
    explicit ShortcutSettingsTab(QWidget* parent = nullptr);
    explicit ShortcutSettingsTab(ShortcutRegistry& registry, QWidget* parent = nullptr);
};
