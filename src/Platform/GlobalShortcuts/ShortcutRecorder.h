#pragma once

#include "Platform/GlobalShortcuts/ShortcutRegistry.h"

#include <QLineEdit>

class QAction;

// Records or clears one name's global shortcut and stores it in the
// registry at once. A click (or Space / Return while focused) starts
// recording; the next combination that may be a global shortcut
// (KeyboardShortcut::refusal()) and that no other name holds is taken;
// anything else is refused with the reason, and recording goes on. Esc
// cancels; Backspace or Delete, or the clear button, clears. A shortcut
// that is not in force, or not stored, is marked with a warning.
class ShortcutRecorder : public QLineEdit {
    Q_OBJECT

public:
    explicit ShortcutRecorder(ShortcutRegistry::Name name,
                              ShortcutRegistry& registry = ShortcutRegistry::shared(),
                              QWidget* parent = nullptr);
    ~ShortcutRecorder() override;

    bool isRecording() const { return m_recording; }
    // The warning shown for the name (while recording: why the last
    // combination was refused), empty when there is none.
    QString statusMessage() const { return m_statusMessage; }

    static QString placeholder();
    static QString recordingPlaceholder();
    static QString takenMessage();
    // The desktop bound `bound` of the `asked` shortcuts, not this one.
    static QString notBoundMessage(int asked, int bound);
    static QString unsupportedMessage();
    static QString unstoredMessage();
    static QString needsModifierMessage();
    static QString reservedMessage(const KeyboardShortcut& shortcut);
    // A key the desktop has no name for (a media key).
    static QString unnamedKeyMessage(const KeyboardShortcut& shortcut);
    static QString heldMessage(const KeyboardShortcut& shortcut, const QString& holderTitle);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void startRecording();
    void stopRecording();
    void store(const std::optional<KeyboardShortcut>& shortcut);
    // Tells why the combination cannot be taken; keeps listening.
    void refuse(const QString& message);
    void refresh();

    ShortcutRegistry::Name m_name;
    ShortcutRegistry& m_registry;
    QAction* m_clearAction = nullptr;
    QAction* m_warningAction = nullptr;
    bool m_recording = false;
    QString m_statusMessage;
    QString m_refusal;
};
