#pragma once

#include "Core/Theme/SpringAnimation.h"

#include <QWidget>

#include <functional>
#include <memory>

class ClampedText;
class InputTranslateViewModel;
class QComboBox;
class QGraphicsOpacityEffect;
class QPlainTextEdit;
class ZEButton;
class ZEIconButton;
class ZEPixelLoader;
class ZEStatusPill;

// The input-translation window: a header with the detected language, the
// swap button and the target-language picker, the input and translation
// panes, and a bar with the error line, "清空" and the translate button
// (Ctrl+Return). Closing it with the title bar only hides it and stops its
// translation. Whenever it is shown the keyboard focus is in the input
// pane; a press on its background moves the window.
class InputTranslateView : public QWidget {
    Q_OBJECT

public:
    InputTranslateView(std::shared_ptr<InputTranslateViewModel> viewModel,
                       std::function<void()> onClose, QWidget* parent = nullptr);

    InputTranslateViewModel& viewModel() const { return *m_viewModel; }
    QPlainTextEdit* input() const { return m_input; }
    QPlainTextEdit* output() const { return m_output; }
    QComboBox* languagePicker() const { return m_language; }
    ZEStatusPill* languagePill() const { return m_pill; }
    ZEIconButton* swapButton() const { return m_swap; }
    ZEButton* clearButton() const { return m_clear; }
    ZEButton* translateButton() const { return m_translate; }
    ZEPixelLoader* outputLoader() const { return m_outputLoader; }
    QWidget* errorLine() const { return m_errorLine; }
    ClampedText* errorText() const { return m_errorText; }
    // The panes' fade-in after a swap: 0 when it starts, 1 at rest.
    const SpringAnimation& swapFade() const { return m_swapFade; }

    // Puts the keyboard focus in the input pane.
    void focusInput();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void syncLanguage();
    void syncDetected();
    void syncState();
    void swap();
    void setPaneOpacity(double opacity);

    std::shared_ptr<InputTranslateViewModel> m_viewModel;
    std::function<void()> m_onClose;
    ZEStatusPill* m_pill = nullptr;
    ZEIconButton* m_swap = nullptr;
    QComboBox* m_language = nullptr;
    QPlainTextEdit* m_input = nullptr;
    QPlainTextEdit* m_output = nullptr;
    ZEPixelLoader* m_outputLoader = nullptr;
    QWidget* m_errorLine = nullptr;
    ClampedText* m_errorText = nullptr;
    ZEButton* m_clear = nullptr;
    ZEButton* m_translate = nullptr;
    SpringAnimation m_swapFade{1.0};
    QGraphicsOpacityEffect* m_inputFade = nullptr;
    QGraphicsOpacityEffect* m_outputFade = nullptr;
};
