#pragma once

#include <QList>
#include <QWidget>

class QLabel;
class QAbstractButton;
class ShortcutRecorder;
class ShortcutRegistry;

// The "快捷键" page: one row per global shortcut, each with the registry's
// recorder, which stores a recorded shortcut at once. Where the desktop
// offers no global shortcuts, each row shows instead the command that runs
// its action (`zelto --run NAME`) with a button that copies it, for the
// desktop's own keyboard settings.
class ShortcutSettingsTab : public QWidget {
    Q_OBJECT

public:
    explicit ShortcutSettingsTab(QWidget* parent = nullptr);
    explicit ShortcutSettingsTab(ShortcutRegistry& registry, QWidget* parent = nullptr);

    bool showsCommands() const;

private:
    struct Row {
        ShortcutRecorder* recorder;
        QLabel* command;
        QAbstractButton* copy;
    };

    void showWhatWorksHere();

    ShortcutRegistry& m_registry;
    QList<Row> m_rows;
    QLabel* m_note = nullptr;
};
