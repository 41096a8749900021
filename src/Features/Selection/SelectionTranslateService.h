#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>

// Reads the text selected in another application and pastes over it. The
// selection is read from the desktop's primary selection: no key is sent
// and the clipboard is left alone. The paste borrows the clipboard and
// sends Ctrl+V; the user's clipboard is saved before it and written back
// after it. Pastes run one after another, also across instances: two at
// once would each save the other's borrowed clipboard. Main thread only.
class SelectionTranslateService {
public:
    // An owner of the selection that has not answered by then never will.
    static constexpr std::chrono::milliseconds readTimeout{1000};
    static constexpr std::chrono::milliseconds beforePaste{60};
    static constexpr std::chrono::milliseconds afterPaste{180};
    // X11 pastes pull the text when the other application handles the
    // stroke: the clipboard is written back only once that happened, or
    // this long after the stroke.
    static constexpr std::chrono::milliseconds pasteServedTimeout{1000};

    enum class ReplaceOutcome {
        pasted,
        // The window in front is a terminal: the text was put on the
        // clipboard for the user to paste, and left there.
        copiedForTerminal,
    };

    // The selection, trimmed and never empty. Throws
    // SelectionError::noSelection.
    QCoro::Task<QString> selectedText();
    // Whether replaceSelection can paste on this desktop at all; throws the
    // SelectionError that says why not (accessibilityPermissionRequired,
    // replaceUnsupported).
    void ensureCanPaste() const;
    // Throws what ensureCanPaste() throws; a paste the other application
    // ignores goes unnoticed.
    QCoro::Task<ReplaceOutcome> replaceSelection(QString text);
};
