#pragma once

#include "Features/AI/DirectAIViewModel.h"
#include "Features/Result/ResultPanelRules.h"

#include <QHash>
#include <QList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>

class ColumnScroller;
class ComposerBar;
class ComposerSendButton;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class SelectableText;
class ZEIconButton;

// One turn of the chat: the question in a bubble on the right, and below it
// the answer, or a thinking row until its first fragment arrives.
class DirectAITurnView : public QWidget {
public:
    static constexpr int spacing = 14;
    // The question's bubble leaves at least this much free on its left.
    static constexpr int bubbleLeadingSpace = 60;
    static constexpr double bubbleRadius = 13;
    static constexpr int questionLineSpacing = 4;
    static constexpr int answerLineSpacing = 6;
    static constexpr int answerPixelSize = 14;

    explicit DirectAITurnView(QWidget* parent = nullptr);

    void sync(const DirectAIViewModel::Turn& turn, bool reduceMotion);

    SelectableText* question() const { return m_question; }
    // The bubble behind the question, in the turn's coordinates.
    QRect bubbleRect() const;
    SelectableText* answer() const { return m_answer; }
    QWidget* thinkingRow() const { return m_thinking; }
    // Meant to show (they may still be fading in or out).
    bool showsAnswer() const;
    bool showsThinkingRow() const;

private:
    QWidget* m_questionRow = nullptr;
    SelectableText* m_question = nullptr;
    SelectableText* m_answer = nullptr;
    QWidget* m_thinking = nullptr;
};

// The chat's content: while the conversation is empty only a floating
// composer, a dark pill in the middle of the clear compact panel; once a
// question has been sent the conversation window: a header, the turns with
// their streamed answers, the error line and a composer docked below them.
// The two layouts give way to each other with their transitions, and the
// composer's field takes the focus when the view is shown, again a moment
// later and after every switch of layout.
class DirectAIView : public QWidget {
    Q_OBJECT

public:
    static constexpr int sideInset = 24;
    static constexpr int composerHeight = 48;
    static constexpr double compactComposerRadius = 15;
    static constexpr double conversationRadius = 18;
    static constexpr int headerHeight = 44;
    static constexpr double dividerOpacity = 0.35;
    static constexpr int focusAgainMilliseconds = 30;
    static constexpr int focusAfterSwitchMilliseconds = 260;
    // A streaming answer is followed once per this many characters.
    static constexpr qsizetype scrollStep = 100;
    // The layouts' scale and the conversation's rise as they come and go.
    static constexpr double switchScale = 0.985;
    static constexpr double conversationShift = 8;

    // Where the floating composer sits in a compact view of the size.
    static QRect compactComposerRect(const QSize& size);
    // How each layout enters and leaves, and the animation that carries it.
    static ResultPanelRules::Transition layoutTransition(bool conversation, bool reduceMotion);

    DirectAIView(std::shared_ptr<DirectAIViewModel> viewModel, std::function<void()> onClose,
                 QWidget* parent = nullptr);
    // Leaving the screen stops a running answer.
    ~DirectAIView() override;

    DirectAIViewModel& viewModel() const { return *m_viewModel; }
    // Whether the conversation layout is meant to show (the compact one may
    // still be fading out).
    bool showsConversation() const { return m_showsConversation; }
    QWidget* compactLayout() const { return m_compact; }
    QWidget* conversationLayout() const { return m_conversation; }
    ComposerBar* floatingComposer() const { return m_floating; }
    ComposerBar* dockedComposer() const { return m_docked; }
    ComposerSendButton* floatingSendButton() const { return m_floatingSend; }
    ComposerSendButton* dockedSendButton() const { return m_dockedSend; }
    // The field and the send button of the layout that shows.
    QLineEdit* composer() const;
    ComposerSendButton* sendButton() const;
    ZEIconButton* newConversationButton() const { return m_newConversation; }
    ZEIconButton* closeButton() const { return m_close; }
    QWidget* header() const { return m_header; }
    QScrollArea* conversationContent() const { return m_scroll; }
    // The turns in the order of the conversation.
    QList<DirectAITurnView*> turnViews() const;
    QWidget* errorLine() const { return m_errorLine; }
    SelectableText* errorText() const { return m_errorText; }
    bool showsErrorLine() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildCompact();
    QWidget* buildConversation();
    void submit();
    void focusInput(int milliseconds);
    void onTurnsChanged();
    void syncLayout();
    void syncTurns();
    void syncComposers();
    void syncError();

    std::shared_ptr<DirectAIViewModel> m_viewModel;
    std::function<void()> m_onClose;

    QWidget* m_compact = nullptr;
    ComposerBar* m_floating = nullptr;
    ComposerSendButton* m_floatingSend = nullptr;

    QWidget* m_conversation = nullptr;
    QWidget* m_header = nullptr;
    ZEIconButton* m_newConversation = nullptr;
    ZEIconButton* m_close = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_column = nullptr;
    QVBoxLayout* m_columnLayout = nullptr;
    QHash<QUuid, DirectAITurnView*> m_turnViews;
    QList<QUuid> m_turnOrder;
    QWidget* m_errorLine = nullptr;
    SelectableText* m_errorText = nullptr;
    QWidget* m_anchor = nullptr;
    ColumnScroller* m_scroller = nullptr;
    ComposerBar* m_docked = nullptr;
    ComposerSendButton* m_dockedSend = nullptr;

    bool m_showsConversation = false;
    bool m_shown = false;
    // What the scroll rules last saw.
    qsizetype m_seenTurnCount = 0;
    qsizetype m_seenCharacterCount = 0;
};
