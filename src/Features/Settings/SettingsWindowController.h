#pragma once

#include <QPointer>
#include <QWidget>

// Owns the settings window: built on the first show() and kept for the
// rest of the process, so its store and unsaved edits survive closing it.
// Main thread only.
class SettingsWindowController {
public:
    static SettingsWindowController& shared();

    // Builds the window on first use, then brings it to the front and gives
    // it the focus.
    void show();
    // Takes a held window off the screen without closing or releasing it;
    // nothing happens before the first show().
    void hide();

    // The held window, absent before the first show().
    QWidget* window() const { return m_window; }

private:
    SettingsWindowController() = default;

    QPointer<QWidget> m_window;
};
