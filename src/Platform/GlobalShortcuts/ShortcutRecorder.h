#pragma once

#include "Platform/GlobalShortcuts/ShortcutRegistry.h"

#include <QLineEdit>

class QAction;

// Records or clears one name's global shortcut and stores it in the
// registry at once. A click (or Space / Return while focused) starts
// recording; the next combination with Ctrl, Alt or Super (a function key
// may stand alone) is taken; Esc cancels; Backspace or Delete, or the clear
// button, clears. A combination the desktop refused is marked with a
// warning.
class ShortcutRecorder : public QLineEdit {
    Q_OBJECT

public:
    explicit ShortcutRecorder(ShortcutRegistry::Name name,
                              ShortcutRegistry& registry = ShortcutRegistry::shared(),
                              QWidget* parent = nullptr);
    ~ShortcutRecorder() override;

    bool isRecording() const { return m_recording; }
    // The warning shown for the name, empty when there is none.
    QString statusMessage() const { return m_statusMessage; }

    static QString placeholder();
    static QString recordingPlaceholder();
    static QString takenMessage();
    static QString unsupportedMessage();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void startRecording();
    void stopRecording();
    void store(const std::optional<KeyboardShortcut>& shortcut);
    void refresh();

    ShortcutRegistry::Name m_name;
    ShortcutRegistry& m_registry;
    QAction* m_clearAction = nullptr;
    QAction* m_warningAction = nullptr;
    bool m_recording = false;
    QString m_statusMessage;
};
