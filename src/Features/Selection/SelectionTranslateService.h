#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>

// Reads the text selected in the application in front and pastes over it,
// through the clipboard and synthetic copy and paste strokes. The user's
// clipboard is saved before each exchange and written back after it.
// Exchanges run one after another, also across instances: two at once
// would each save the other's borrowed clipboard. Main thread only.
class SelectionTranslateService {
public:
    static constexpr int readAttempts = 8;
    static constexpr std::chrono::milliseconds readAttemptInterval{45};
    static constexpr std::chrono::milliseconds beforePaste{60};
    static constexpr std::chrono::milliseconds afterPaste{180};
    // X11 pastes pull the text when the other application handles the
    // stroke: the clipboard is written back only once that happened, or
    // this long after the stroke.
    static constexpr std::chrono::milliseconds pasteServedTimeout{1000};

    // The selection, trimmed and never empty. Throws SelectionError
    // (accessibilityPermissionRequired, noSelection).
    QCoro::Task<QString> selectedText();
    // Throws SelectionError::accessibilityPermissionRequired only; a paste
    // the other application ignores goes unnoticed.
    QCoro::Task<> replaceSelection(QString text);
};
