#pragma once

#include "Core/Theme/FrameCoalescer.h"

#include <QHash>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>

class DirectAIViewModel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class SelectableText;
class TokenLabel;
class ZEIconButton;
class ZEPixelLoader;

// The chat's content: while the conversation is empty only the composer;
// afterwards a header, the turns with their streamed answers, the error
// line and the composer below them.
class DirectAIView : public QWidget {
    Q_OBJECT

public:
    DirectAIView(std::shared_ptr<DirectAIViewModel> viewModel, std::function<void()> onClose,
                 QWidget* parent = nullptr);
    // Leaving the screen stops a running answer.
    ~DirectAIView() override;

    QLineEdit* composer() const { return m_input; }
    ZEIconButton* sendButton() const { return m_send; }

private:
    void submit();
    void syncTurns();
    void syncComposer();
    void syncError();
    void scrollToBottom();

    struct TurnWidgets {
        QWidget* frame = nullptr;
        SelectableText* answer = nullptr;
        QWidget* thinking = nullptr;
    };

    std::shared_ptr<DirectAIViewModel> m_viewModel;
    std::function<void()> m_onClose;
    QWidget* m_header = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_turnList = nullptr;
    QHash<QUuid, TurnWidgets> m_turnWidgets;
    QWidget* m_errorLine = nullptr;
    TokenLabel* m_errorText = nullptr;
    QLineEdit* m_input = nullptr;
    ZEIconButton* m_send = nullptr;
    ZEPixelLoader* m_sendLoader = nullptr;
    qsizetype m_turnCount = 0;
    qsizetype m_characterCount = 0;
    // Streamed answers reach the turns at most once per frame.
    FrameCoalescer m_turnsFrame{[this] {
        syncTurns();
    }};
};
