#pragma once

#include "Core/Theme/FrameCoalescer.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class InputTranslateViewModel;
class QComboBox;
class QPlainTextEdit;
class TokenLabel;
class ZEButton;
class ZEPixelLoader;

// The input-translation window: a header with the target-language picker,
// the input and translation panes, and a bar with the error line and the
// translate button (Ctrl+Return). Closing it with the title bar only hides
// it and stops its translation.
class InputTranslateView : public QWidget {
    Q_OBJECT

public:
    InputTranslateView(std::shared_ptr<InputTranslateViewModel> viewModel,
                       std::function<void()> onClose, QWidget* parent = nullptr);

    InputTranslateViewModel& viewModel() const { return *m_viewModel; }
    QPlainTextEdit* input() const { return m_input; }
    QPlainTextEdit* output() const { return m_output; }
    QComboBox* languagePicker() const { return m_language; }
    ZEButton* translateButton() const { return m_translate; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void syncLanguage();
    void syncState();
    void syncOutput();

    std::shared_ptr<InputTranslateViewModel> m_viewModel;
    std::function<void()> m_onClose;
    QComboBox* m_language = nullptr;
    QPlainTextEdit* m_input = nullptr;
    QPlainTextEdit* m_output = nullptr;
    ZEPixelLoader* m_outputLoader = nullptr;
    QWidget* m_errorLine = nullptr;
    TokenLabel* m_errorText = nullptr;
    ZEButton* m_translate = nullptr;
    // What the translation pane holds; the streamed translation reaches it
    // at most once per frame.
    QString m_shownOutput;
    FrameCoalescer m_outputFrame{[this] {
        syncOutput();
    }};
};
