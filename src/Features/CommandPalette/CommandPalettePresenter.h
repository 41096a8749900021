#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class AppState;

// The palette's window: a frameless floating panel that takes the keyboard
// although it has no title bar. It asks to be closed on Esc or the cancel
// key wherever the focus is inside it, and when it stops being the active
// window while on screen.
class CommandPalettePanel : public QWidget {
    Q_OBJECT

public:
    CommandPalettePanel();

    // What the panel calls to be closed; unset until the presenter sets it.
    std::function<void()> requestClose;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void askToClose();
};

// Opens and closes the command palette: a borderless floating panel in the
// middle of the screen, built anew at every opening; it closes on Esc,
// when it loses the focus and before it runs a command.
class CommandPalettePresenter : public QObject {
    Q_OBJECT

public:
    static CommandPalettePresenter& shared();
    using QObject::QObject;

    // Opens the palette, or closes it when it is open.
    void show(AppState& appState);
    // The palette on screen, else null.
    CommandPalettePanel* window() const { return m_window; }
    // Takes the palette off the screen; nothing when it is closed.
    void close();

private:
    QPointer<CommandPalettePanel> m_window;
};
