#pragma once

#include "Core/Theme/FrameCoalescer.h"

#include <QWidget>

#include <functional>
#include <memory>

class ClampedText;
class MiniPopoverViewModel;
class SelectableText;
class TokenLabel;
class ZEButton;
class ZEStatusPill;

// The card's face: a header with the state, the translation (or the
// loader, or the error) and a footer with the source text and "复制", on
// the window backdrop inside a rounded rectangle of radius 16. The body
// takes the height between header and footer; a translation taller than
// that is cut off (it never scrolls). It starts the stream when it is first
// shown.
class MiniPopoverView : public QWidget {
    Q_OBJECT

public:
    static constexpr double cornerRadius = 16.0;
    static constexpr int maximumTranslationHeight = 190;

    MiniPopoverView(std::shared_ptr<MiniPopoverViewModel> viewModel, std::function<void()> onClose,
                    QWidget* parent = nullptr);

    ZEStatusPill* pill() const { return m_pill; }
    QWidget* errorRow() const { return m_errorRow; }
    QWidget* waitingRow() const { return m_waitingRow; }
    // The translation's room in the body; the text inside may be taller.
    QWidget* translationArea() const { return m_translationArea; }
    SelectableText* translationText() const { return m_translation; }
    ClampedText* sourceLabel() const { return m_source; }
    ZEButton* copyButton() const { return m_copy; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void sync();

    std::shared_ptr<MiniPopoverViewModel> m_viewModel;
    std::function<void()> m_onClose;
    bool m_started = false;
    ZEStatusPill* m_pill = nullptr;
    QWidget* m_errorRow = nullptr;
    TokenLabel* m_errorText = nullptr;
    QWidget* m_waitingRow = nullptr;
    QWidget* m_translationArea = nullptr;
    SelectableText* m_translation = nullptr;
    ClampedText* m_source = nullptr;
    ZEButton* m_copy = nullptr;
    // The streamed translation reaches the card at most once per frame.
    FrameCoalescer m_translationFrame{[this] {
        sync();
    }};
};
