#pragma once

#include <QObject>
#include <QPointer>

class AppState;
class QWidget;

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
    QWidget* window() const { return m_window; }
    // Takes the palette off the screen; nothing when it is closed.
    void close();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
};
