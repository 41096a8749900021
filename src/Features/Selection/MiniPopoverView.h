#pragma once

#include "Core/Theme/FrameCoalescer.h"

#include <QWidget>

#include <functional>
#include <memory>

class MiniPopoverViewModel;
class QLabel;
class TokenLabel;
class ZEButton;
class ZEStatusPill;

// The card's content: a header with the state, the translation (or the
// loader, or the error) and a footer with the source text and "复制".
// It starts the stream when it is first shown.
class MiniPopoverView : public QWidget {
    Q_OBJECT

public:
    MiniPopoverView(std::shared_ptr<MiniPopoverViewModel> viewModel, std::function<void()> onClose,
                    QWidget* parent = nullptr);

    ZEButton* copyButton() const { return m_copy; }

protected:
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
    QLabel* m_translation = nullptr;
    ZEButton* m_copy = nullptr;
    // The streamed translation reaches the card at most once per frame.
    FrameCoalescer m_translationFrame{[this] {
        sync();
    }};
};
