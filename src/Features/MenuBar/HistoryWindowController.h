#pragma once

#include <QPointer>
#include <QWidget>

// Owns the history window: built over the shared history store on the
// first show() and kept when closed, so the same view (and its search)
// serves every showing. Main thread only.
class HistoryWindowController {
public:
    static HistoryWindowController& shared();

    // Builds the window on first use, then brings it to the front with the
    // focus.
    void show();

    QWidget* window() const { return m_window; }

private:
    HistoryWindowController() = default;

    QPointer<QWidget> m_window;
};
