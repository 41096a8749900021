#pragma once

#include "Features/AI/AIAction.h"
#include "Features/Result/ResultPanelRules.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ColumnScroller;
class ConversationTurnView;
class ImageOverlayView;
class PromptBar;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class ResultContentView;
class ResultPanelViewModel;
class SuggestionChip;
class TokenLabel;
class ZEIconButton;
class ZEPixelLoader;

// The whole content of the result panel: the title bar with the languages
// and the toolbar, the reading flow (the result, the error line and the
// conversation) or the image overlay, and the composer with the suggested
// questions and the question field. It shows what its model publishes and
// hands every action to the model; it keeps only view state of its own
// (the unfolded original, the hovered chip, the scroll position).
//
// It never cancels its model: the presenter does when the panel closes.
class ResultPanelView : public QWidget {
    Q_OBJECT

public:
    struct SuggestedQuestion {
        QString title;
        QString prompt;
        AIAction action = AIAction::explain;
    };
    static QList<SuggestedQuestion> defaultSuggestions();

    ResultPanelView(std::shared_ptr<ResultPanelViewModel> viewModel, std::function<void()> onClose,
                    QList<SuggestedQuestion> suggestions = defaultSuggestions(),
                    double contentMaxWidth = ResultPanelRules::contentMaxWidth,
                    QWidget* parent = nullptr);
    ~ResultPanelView() override;

    // The presenter's content factory.
    static QWidget* create(const std::shared_ptr<ResultPanelViewModel>& viewModel,
                           std::function<void()> onClose);

    ResultPanelViewModel& viewModel() const { return *m_viewModel; }
    bool showsOriginal() const { return m_showsOriginal; }
    const std::optional<QString>& hoveredSuggestion() const { return m_hoveredSuggestion; }
    bool isPromptFocused() const;

    // Sends the question field's text when the model takes a question.
    void submitCurrentPrompt();

    // The pieces, as the tests and the screenshots look at them.
    QWidget* titleBar() const { return m_titleBar; }
    QLabel* languageLine() const;
    ZEIconButton* translateButton() const { return m_translate; }
    ZEPixelLoader* translateLoader() const { return m_translateLoader; }
    ZEIconButton* copyButton() const { return m_copy; }
    ZEIconButton* speakButton() const { return m_speak; }
    // The overlay toggle in its current look, null while it is not shown.
    ZEIconButton* overlayToggle() const;
    QScrollArea* readingFlow() const { return m_scroll; }
    ResultContentView* resultContent() const { return m_result; }
    QLabel* errorLine() const;
    // The visible turns, the first one first.
    QList<ConversationTurnView*> turns() const;
    ImageOverlayView* imageOverlay() const { return m_overlay; }
    bool showsImageOverlay() const;
    QList<SuggestionChip*> suggestionChips() const { return m_chips; }
    QWidget* suggestionRow() const { return m_chipRow; }
    PromptBar* promptBar() const { return m_promptBar; }
    QLineEdit* promptField() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildTitleBar();
    QWidget* buildReadingFlow();
    QWidget* buildComposer();
    void connectModel();
    void applyInsets();

    void syncTitleBar();
    void syncResult();
    void syncError();
    void syncStage();
    void syncFirstTurn();
    void syncFollowUps();
    void syncComposer();
    void setHoveredSuggestion(const std::optional<QString>& title);

    void onInitialQuestionChanged();
    void onAIOutputChanged();
    void onFollowUpsChanged();
    void onConversationChanged();
    void applyGrowthScroll(ResultPanelRules::Scroll scroll);
    void scrollToBottom(bool animated);

    std::shared_ptr<ResultPanelViewModel> m_viewModel;
    std::function<void()> m_onClose;
    QList<SuggestedQuestion> m_suggestions;
    double m_contentMaxWidth;
    bool m_showsOriginal = false;
    std::optional<QString> m_hoveredSuggestion;

    QWidget* m_titleBar = nullptr;
    TokenLabel* m_languageLine = nullptr;
    ZEIconButton* m_translate = nullptr;
    ZEPixelLoader* m_translateLoader = nullptr;
    ZEIconButton* m_copy = nullptr;
    ZEIconButton* m_speak = nullptr;
    ZEIconButton* m_showOverlay = nullptr;
    ZEIconButton* m_showText = nullptr;
    QWidget* m_overlayToggles = nullptr;

    QStackedWidget* m_stage = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_column = nullptr;
    QVBoxLayout* m_columnLayout = nullptr;
    ResultContentView* m_result = nullptr;
    TokenLabel* m_error = nullptr;
    ConversationTurnView* m_firstTurn = nullptr;
    QList<QUuid> m_followUpOrder;
    QHash<QUuid, ConversationTurnView*> m_followUpTurns;
    QWidget* m_anchor = nullptr;
    QWidget* m_overlayHost = nullptr;
    ImageOverlayView* m_overlay = nullptr;

    QWidget* m_composer = nullptr;
    QWidget* m_chipRow = nullptr;
    QList<SuggestionChip*> m_chips;
    PromptBar* m_promptBar = nullptr;

    // The values the scroll rules last saw.
    QString m_seenInitialQuestion;
    ResultPanelRules::GraphemeTally m_aiOutputCount;
    qsizetype m_seenFollowUpCount = 0;
    ResultPanelRules::GraphemeTally m_lastAnswerCount;
    bool m_seenHasConversation = false;
    ColumnScroller* m_scroller = nullptr;
};
