#pragma once

#include <QPointer>
#include <QString>

class InputTranslateView;

// Owns the one input-translation window. The window's title-bar close
// keeps it (with its texts); its header's close button drops it. Main
// thread only.
class InputTranslatePresenter {
public:
    static InputTranslatePresenter& shared();

    // Brings a held window to the front, ignoring the text; otherwise builds
    // one over the text and, when the text is not empty, translates it at
    // once.
    void show(const QString& initialText);
    // Takes the window off the screen and drops it; the next show() builds a
    // new one.
    void close();

    InputTranslateView* window() const { return m_window; }

private:
    InputTranslatePresenter() = default;

    QPointer<InputTranslateView> m_window;
};
