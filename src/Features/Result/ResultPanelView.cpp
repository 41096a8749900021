#include "Features/Result/ResultPanelView.h"

#include "Core/Theme/FormControls.h"
#include "Core/Theme/SelectableText.h"
#include "Core/Theme/Theme.h"
#include "Core/Theme/ZEBrandMark.h"
#include "Core/Theme/ZEIconButton.h"
#include "Core/Theme/ZEPixelLoader.h"
#include "Features/Result/ImageOverlayView.h"
#include "Features/Result/ResultPanelMotion.h"
#include "Features/Result/ResultPanelParts.h"
#include "Features/Result/ResultPanelViewModel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using Rules = ResultPanelRules::Scroll;

namespace {

bool reduceMotion() {
    return Theme::reduceMotion();
}

using ResultPanelMotion::present;
using ResultPanelRules::Piece;

constexpr int titleBarSpacing = 10;
constexpr int toolbarIconSize = 15;
constexpr int flexibleSpaceMinimum = 14;
constexpr int brandMarkSize = 22;
constexpr int columnSpacing = 32;
constexpr int columnTop = 14;
constexpr int columnBottom = 24;
constexpr int overlayVertical = 10;
constexpr int anchorHeight = 2;
constexpr int composerSpacing = 7;
constexpr int composerTop = 7;
constexpr int composerBottom = 14;
constexpr int chipSpacing = 14;

ZEIconButton* toolbarButton(ZEIcon icon, const QString& help, QWidget* parent) {
    auto* button = new ZEIconButton(icon, parent, toolbarIconSize, true);
    button->setToolTip(help);
    button->setAccessibleName(help);
    return button;
}

QScrollArea* plainScrollArea(QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    return area;
}

} // namespace

QList<ResultPanelView::SuggestedQuestion> ResultPanelView::defaultSuggestions() {
    return {
        {QStringLiteral("问问 AI"), QStringLiteral("这是什么？"), AIAction::whatIsThis},
        {QStringLiteral("提炼重点"),
         QStringLiteral("请提炼这里最重要的信息，并告诉我为什么值得关注。"), AIAction::summarize},
        {QStringLiteral("属于哪个行业"),
         QStringLiteral("这段内容或对象更可能属于哪个行业？请简要说明判断依据。"),
         AIAction::explain},
    };
}

QWidget* ResultPanelView::create(const std::shared_ptr<ResultPanelViewModel>& viewModel,
                                 std::function<void()> onClose) {
    return new ResultPanelView(viewModel, std::move(onClose));
}

ResultPanelView::ResultPanelView(std::shared_ptr<ResultPanelViewModel> viewModel,
                                 std::function<void()> onClose,
                                 QList<SuggestedQuestion> suggestions, double contentMaxWidth,
                                 QWidget* parent)
    : QWidget(parent)
    , m_viewModel(std::move(viewModel))
    , m_onClose(std::move(onClose))
    , m_suggestions(std::move(suggestions))
    , m_contentMaxWidth(contentMaxWidth) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(buildTitleBar());
    root->addWidget(buildReadingFlow(), 1);
    root->addWidget(buildComposer());

    // The observers start from what the model holds now: only later changes
    // scroll or move the focus.
    m_seenInitialQuestion = m_viewModel->initialQuestion();
    m_aiOutputCount.update(m_viewModel->aiOutput());
    m_seenFollowUpCount = m_viewModel->followUps().size();
    m_lastAnswerCount.update(
        m_viewModel->followUps().isEmpty() ? QString() : m_viewModel->followUps().last().answer);
    m_seenHasConversation = m_viewModel->hasConversation();

    connectModel();
    syncTitleBar();
    syncResult();
    syncError();
    syncFirstTurn();
    syncFollowUps();
    syncComposer();
    syncStage();
    applyInsets();
    setFocusPolicy(Qt::StrongFocus);
}

ResultPanelView::~ResultPanelView() = default;

QWidget* ResultPanelView::buildTitleBar() {
    m_titleBar = new QWidget(this);
    m_titleBar->setFixedHeight(static_cast<int>(ResultPanelRules::titleBarHeight));
    auto* row = new QHBoxLayout(m_titleBar);
    row->setSpacing(titleBarSpacing);
    row->addWidget(new ZEBrandMark(brandMarkSize, m_titleBar));
    auto* title = new TokenLabel(QStringLiteral("Zelto"), Theme::ColorToken::ink, m_titleBar);
    title->setFont(Theme::headline());
    row->addWidget(title);
    m_languageLine = new TokenLabel(QString(), Theme::ColorToken::ink3, m_titleBar);
    m_languageLine->setFont(Theme::caption());
    m_languageLine->setTextFormat(Qt::PlainText);
    m_languageLine->setMinimumWidth(1);
    row->addWidget(m_languageLine);
    row->addSpacerItem(
        new QSpacerItem(flexibleSpaceMinimum, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    m_translate = new ZEIconButton(ZEIcon::languages, m_titleBar, toolbarIconSize, true);
    m_translateLoader = new ZEPixelLoader(Theme::ColorToken::accentInk, m_translate);
    m_translateLoader->move((ZEIconButton::side - ZEPixelLoader::side) / 2,
                            (ZEIconButton::side - ZEPixelLoader::side) / 2);
    m_translateLoader->hide();
    row->addWidget(m_translate);
    m_copy = toolbarButton(ZEIcon::copy, QStringLiteral("复制"), m_titleBar);
    row->addWidget(m_copy);
    m_speak = toolbarButton(ZEIcon::volume, QStringLiteral("朗读"), m_titleBar);
    row->addWidget(m_speak);
    // The toggle's two looks share one place that opens as it comes in.
    m_overlayToggles = new QWidget;
    auto* toggles = new QHBoxLayout(m_overlayToggles);
    toggles->setContentsMargins(0, 0, 0, 0);
    toggles->setSpacing(0);
    const ResultPanelRules::OverlayToggle image = ResultPanelRules::overlayToggle(true, false);
    m_showOverlay = toolbarButton(image.icon, image.help, m_overlayToggles);
    toggles->addWidget(m_showOverlay);
    const ResultPanelRules::OverlayToggle text = ResultPanelRules::overlayToggle(true, true);
    m_showText = toolbarButton(text.icon, text.help, m_overlayToggles);
    toggles->addWidget(m_showText);
    m_showText->hide();
    row->addWidget(new TransitionSlot(m_overlayToggles, Qt::Horizontal, m_titleBar));

    connect(m_translate, &QAbstractButton::clicked, this, [this] { m_viewModel->translate(); });
    connect(m_copy, &QAbstractButton::clicked, this, [this] { m_viewModel->copyPrimaryText(); });
    connect(m_speak, &QAbstractButton::clicked, this, [this] { m_viewModel->speakPrimaryText(); });
    for (ZEIconButton* toggle : {m_showOverlay, m_showText}) {
        connect(toggle, &QAbstractButton::clicked, this,
                [this] { m_viewModel->setShowsImageOverlay(!m_viewModel->showsImageOverlay()); });
    }
    return m_titleBar;
}

QWidget* ResultPanelView::buildReadingFlow() {
    m_stage = new QStackedWidget(this);

    m_scroll = plainScrollArea(m_stage);
    m_column = new QWidget(m_scroll);
    m_column->setAutoFillBackground(false);
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setSpacing(columnSpacing);
    m_result = new ResultContentView(m_column);
    m_columnLayout->addWidget(m_result);
    connect(m_result->originalToggle(), &QAbstractButton::clicked, this, [this] {
        m_showsOriginal = !m_showsOriginal;
        syncResult();
    });
    m_error = new TokenLabel(QString(), Theme::ColorToken::red, m_column);
    m_error->setFont(Theme::caption());
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_columnLayout->addWidget(new TransitionSlot(m_error, Qt::Vertical, m_column));
    m_firstTurn = new ConversationTurnView(m_column);
    m_columnLayout->addWidget(new TransitionSlot(m_firstTurn, Qt::Vertical, m_column));
    m_anchor = new QWidget(m_column);
    m_anchor->setObjectName(QStringLiteral("conversation-bottom"));
    m_anchor->setFixedHeight(anchorHeight);
    m_columnLayout->addWidget(m_anchor);
    m_columnLayout->addStretch(1);
    m_scroll->setWidget(m_column);
    m_scroller = new ColumnScroller(m_scroll, m_column, m_anchor);
    m_stage->addWidget(m_scroll);

    m_overlayHost = new QWidget(m_stage);
    auto* overlay = new QVBoxLayout(m_overlayHost);
    overlay->setSpacing(0);
    m_stage->addWidget(m_overlayHost);
    return m_stage;
}

QWidget* ResultPanelView::buildComposer() {
    m_composer = new QWidget(this);
    auto* layout = new QVBoxLayout(m_composer);
    layout->setSpacing(composerSpacing);

    auto* chipScroll = plainScrollArea(m_composer);
    chipScroll->setWidgetResizable(false);
    chipScroll->setFixedHeight(SuggestionChip::height);
    auto* chips = new QWidget(chipScroll);
    auto* chipLayout = new QHBoxLayout(chips);
    chipLayout->setContentsMargins(0, 0, 0, 0);
    chipLayout->setSpacing(chipSpacing);
    for (const SuggestedQuestion& suggestion : m_suggestions) {
        auto* chip = new SuggestionChip(suggestion.title, chips);
        chip->onHover = [this, title = suggestion.title](bool entered) {
            setHoveredSuggestion(entered ? std::optional<QString>(title) : std::nullopt);
        };
        connect(chip, &QAbstractButton::clicked, this,
                [this, suggestion] { m_viewModel->submit(suggestion.prompt, suggestion.action); });
        chipLayout->addWidget(chip);
        m_chips.append(chip);
    }
    chips->adjustSize();
    chipScroll->setWidget(chips);
    m_chipRow = chipScroll;
    layout->addWidget(new TransitionSlot(m_chipRow, Qt::Vertical, m_composer));

    m_promptBar = new PromptBar(m_composer);
    layout->addWidget(m_promptBar);
    QLineEdit* field = m_promptBar->field();
    connect(field, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_viewModel->setFollowUpPrompt(text); });
    connect(field, &QLineEdit::returnPressed, this, &ResultPanelView::submitCurrentPrompt);
    connect(m_promptBar->sendButton(), &QAbstractButton::clicked, this,
            &ResultPanelView::submitCurrentPrompt);
    connect(m_promptBar->clearButton(), &QAbstractButton::clicked, this,
            [this] { m_viewModel->closeAIConversation(); });
    field->setText(m_viewModel->followUpPrompt());
    return m_composer;
}

void ResultPanelView::connectModel() {
    ResultPanelViewModel* model = m_viewModel.get();
    const auto translationChanged = [this] {
        syncTitleBar();
        syncResult();
        if (m_overlay) {
            m_overlay->setTranslatedText(m_viewModel->translation());
        }
    };
    connect(model, &ResultPanelViewModel::translationChanged, this, translationChanged);
    connect(model, &ResultPanelViewModel::isTranslatingChanged, this, translationChanged);
    connect(model, &ResultPanelViewModel::errorMessageChanged, this, &ResultPanelView::syncError);
    connect(model, &ResultPanelViewModel::initialQuestionChanged, this,
            &ResultPanelView::onInitialQuestionChanged);
    connect(model, &ResultPanelViewModel::aiOutputChanged, this,
            &ResultPanelView::onAIOutputChanged);
    connect(model, &ResultPanelViewModel::isAIStreamingChanged, this, [this] {
        syncFirstTurn();
        syncComposer();
    });
    connect(model, &ResultPanelViewModel::followUpsChanged, this,
            &ResultPanelView::onFollowUpsChanged);
    connect(model, &ResultPanelViewModel::isFollowUpStreamingChanged, this,
            &ResultPanelView::syncComposer);
    connect(model, &ResultPanelViewModel::canSubmitPromptChanged, this,
            &ResultPanelView::syncComposer);
    connect(model, &ResultPanelViewModel::hasConversationChanged, this,
            &ResultPanelView::onConversationChanged);
    connect(model, &ResultPanelViewModel::followUpPromptChanged, this, [this] {
        QLineEdit* field = m_promptBar->field();
        if (field->text() != m_viewModel->followUpPrompt()) {
            field->setText(m_viewModel->followUpPrompt());
        }
    });
    connect(model, &ResultPanelViewModel::showsImageOverlayChanged, this, [this] {
        syncTitleBar();
        syncStage();
    });
    connect(model, &ResultPanelViewModel::canShowOverlayChanged, this,
            &ResultPanelView::syncTitleBar);
}

bool ResultPanelView::isPromptFocused() const {
    return m_promptBar->isFocused();
}

void ResultPanelView::submitCurrentPrompt() {
    if (!m_viewModel->canSubmitPrompt()) {
        return;
    }
    m_viewModel->submit(m_viewModel->followUpPrompt(), AIAction::explain);
}

QLabel* ResultPanelView::languageLine() const {
    return m_languageLine;
}

ZEIconButton* ResultPanelView::overlayToggle() const {
    if (!ResultPanelMotion::isPresent(m_overlayToggles)) {
        return nullptr;
    }
    if (!m_showOverlay->isHidden()) {
        return m_showOverlay;
    }
    if (!m_showText->isHidden()) {
        return m_showText;
    }
    return nullptr;
}

QLabel* ResultPanelView::errorLine() const {
    return m_error;
}

QList<ConversationTurnView*> ResultPanelView::turns() const {
    QList<ConversationTurnView*> result;
    if (!ResultPanelMotion::isPresent(m_firstTurn)) {
        return result;
    }
    result.append(m_firstTurn);
    for (const QUuid& id : m_followUpOrder) {
        result.append(m_followUpTurns.value(id));
    }
    return result;
}

bool ResultPanelView::showsImageOverlay() const {
    return m_stage->currentWidget() == m_overlayHost;
}

QLineEdit* ResultPanelView::promptField() const {
    return m_promptBar->field();
}

void ResultPanelView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        if (m_onClose) {
            m_onClose();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void ResultPanelView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyInsets();
}

void ResultPanelView::applyInsets() {
    using namespace ResultPanelRules;
    const double width = this->width();
    // The window manager draws the window buttons above the content, so
    // the title bar mirrors its trailing inset on the leading side.
    const int titleInset =
        static_cast<int>(std::lround(titleBarTrailingInset(width, m_contentMaxWidth)));
    m_titleBar->layout()->setContentsMargins(titleInset, 0, titleInset, 0);
    const int side =
        static_cast<int>(std::lround(columnOffset(width, m_contentMaxWidth) + sideInset));
    m_columnLayout->setContentsMargins(side, columnTop, side, columnBottom);
    m_overlayHost->layout()->setContentsMargins(side, overlayVertical, side, overlayVertical);
    m_composer->layout()->setContentsMargins(side, composerTop, side, composerBottom);
}

void ResultPanelView::syncTitleBar() {
    const ResultPanelViewModel& model = *m_viewModel;
    const bool presented = ResultPanelRules::hasTranslationPresentation(
        ResultPanelRules::presentation(model.isTranslating(), model.translation()));
    m_languageLine->setText(
        ResultPanelRules::languageLine(model.sourceLanguage(), model.targetLanguage(), presented));

    const ResultPanelRules::TranslateButton translate =
        ResultPanelRules::translateButton(model.isTranslating(), model.originalText());
    m_translate->setEnabled(translate.enabled);
    m_translate->setToolTip(translate.help);
    m_translate->setAccessibleName(translate.help);
    m_translate->setGlyphVisible(!translate.showsLoader);
    present(m_translateLoader, translate.showsLoader, Piece::translateLoader, reduceMotion());

    const ResultPanelRules::OverlayToggle toggle =
        ResultPanelRules::overlayToggle(model.canShowOverlay(), model.showsImageOverlay());
    // Changing its look does not bring it in again.
    m_showOverlay->setVisible(toggle.icon == m_showOverlay->icon());
    m_showText->setVisible(toggle.icon == m_showText->icon());
    present(m_overlayToggles, toggle.visible, Piece::overlayToggle, reduceMotion());
}

void ResultPanelView::syncResult() {
    m_result->sync(*m_viewModel, m_showsOriginal, reduceMotion());
}

void ResultPanelView::syncError() {
    const std::optional<QString>& message = m_viewModel->errorMessage();
    // A line on its way out keeps its message.
    if (message) {
        m_error->setText(*message);
    }
    present(m_error, message.has_value(), Piece::errorLine, reduceMotion());
}

void ResultPanelView::syncStage() {
    const ResultPanelViewModel& model = *m_viewModel;
    const bool overlay = ResultPanelRules::showsOverlay(
        model.showsImageOverlay(), model.sourceImage().has_value(), model.ocrResult().has_value());
    if (overlay && !m_overlay) {
        m_overlay = new ImageOverlayView(*model.sourceImage(), model.ocrResult()->paragraphs,
                                         model.translation(), m_overlayHost);
        m_overlayHost->layout()->addWidget(m_overlay);
    }
    if (m_overlay) {
        m_overlay->setTranslatedText(model.translation());
    }
    QWidget* page = overlay ? m_overlayHost : static_cast<QWidget*>(m_scroll);
    if (m_stage->currentWidget() != page) {
        // Both alternatives show while one gives way to the other.
        ResultPanelMotion::fadeOutCopy(m_stage->currentWidget(), Piece::stage, reduceMotion());
        m_stage->setCurrentWidget(page);
        page->hide();
        present(page, true, Piece::stage, reduceMotion());
    }
}

void ResultPanelView::syncFirstTurn() {
    const ResultPanelViewModel& model = *m_viewModel;
    // A turn on its way out keeps what it showed; closing a conversation
    // empties the question before the rest.
    if (model.hasConversation() && !model.initialQuestion().isEmpty()) {
        m_firstTurn->sync(model.initialQuestion(), model.aiOutput(), model.isAIStreaming(),
                          reduceMotion());
    }
    present(m_firstTurn, model.hasConversation(), Piece::turn, reduceMotion());
}

void ResultPanelView::syncFollowUps() {
    const ResultPanelViewModel& model = *m_viewModel;
    const QList<ResultPanelViewModel::FollowUpMessage>& followUps =
        model.hasConversation() ? model.followUps()
                                : QList<ResultPanelViewModel::FollowUpMessage>();
    QList<QUuid> order;
    order.reserve(followUps.size());
    for (const auto& message : followUps) {
        order.append(message.id);
    }
    for (auto it = m_followUpTurns.begin(); it != m_followUpTurns.end();) {
        if (!order.contains(it.key())) {
            // The turn leaves with its transition and then goes for good.
            ConversationTurnView* turn = it.value();
            present(turn, false, Piece::turn, reduceMotion());
            if (ResultPanelMotion::Presence* presence = ResultPanelMotion::presenceOf(turn)) {
                if (turn->parentWidget()->isHidden()) {
                    turn->parentWidget()->deleteLater();
                } else {
                    presence->onGone = [turn] {
                        turn->parentWidget()->deleteLater();
                    };
                }
            }
            it = m_followUpTurns.erase(it);
        } else {
            ++it;
        }
    }
    // Turns follow the first turn in list order, before the end anchor
    // (leaving turns may still sit among them).
    QWidget* previous = m_firstTurn->parentWidget();
    for (qsizetype i = 0; i < followUps.size(); ++i) {
        const auto& message = followUps.at(i);
        ConversationTurnView* turn = m_followUpTurns.value(message.id);
        if (!turn) {
            turn = new ConversationTurnView;
            new TransitionSlot(turn, Qt::Vertical, m_column);
            m_followUpTurns.insert(message.id, turn);
        }
        QWidget* slot = turn->parentWidget();
        const int wanted = m_columnLayout->indexOf(previous) + 1;
        if (m_columnLayout->indexOf(slot) != wanted) {
            m_columnLayout->removeWidget(slot);
            m_columnLayout->insertWidget(m_columnLayout->indexOf(previous) + 1, slot);
        }
        turn->sync(message.question, message.answer, message.isStreaming, reduceMotion());
        present(turn, true, Piece::turn, reduceMotion());
        previous = slot;
    }
    m_followUpOrder = order;
}

void ResultPanelView::syncComposer() {
    const ResultPanelViewModel& model = *m_viewModel;
    const ResultPanelRules::Composer state =
        ResultPanelRules::composer(model.hasConversation(), model.isAIStreaming(),
                                   model.isFollowUpStreaming(), model.canSubmitPrompt());
    present(m_chipRow, state.showsSuggestions, Piece::chipRow, reduceMotion());
    QLineEdit* field = m_promptBar->field();
    field->setPlaceholderText(state.placeholder);
    present(m_promptBar->clearButton(), state.showsClear, Piece::clearButton, reduceMotion());
    m_promptBar->sendButton()->setLoading(state.showsLoader);
    m_promptBar->sendButton()->setStyleEnabled(state.sendEnabled);
}

void ResultPanelView::setHoveredSuggestion(const std::optional<QString>& title) {
    m_hoveredSuggestion = title;
    for (SuggestionChip* chip : m_chips) {
        chip->setHighlighted(title && chip->title() == *title);
    }
}

void ResultPanelView::onInitialQuestionChanged() {
    syncFirstTurn();
    if (m_viewModel->initialQuestion() != m_seenInitialQuestion) {
        m_seenInitialQuestion = m_viewModel->initialQuestion();
        scrollToBottom(true);
    }
}

void ResultPanelView::onAIOutputChanged() {
    syncFirstTurn();
    const qsizetype old = m_aiOutputCount.count();
    applyGrowthScroll(
        ResultPanelRules::growthScroll(old, m_aiOutputCount.update(m_viewModel->aiOutput())));
}

void ResultPanelView::onFollowUpsChanged() {
    syncFollowUps();
    const QList<ResultPanelViewModel::FollowUpMessage>& followUps = m_viewModel->followUps();
    if (followUps.size() != m_seenFollowUpCount) {
        m_seenFollowUpCount = followUps.size();
        scrollToBottom(true);
    }
    const qsizetype old = m_lastAnswerCount.count();
    const qsizetype now =
        m_lastAnswerCount.update(followUps.isEmpty() ? QString() : followUps.last().answer);
    applyGrowthScroll(ResultPanelRules::growthScroll(old, now));
}

void ResultPanelView::onConversationChanged() {
    syncFirstTurn();
    syncFollowUps();
    syncComposer();
    const bool now = m_viewModel->hasConversation();
    if (now && !m_seenHasConversation) {
        // A field that takes the focus at once would catch the key that
        // started the conversation; a moment later it is ready for the next
        // question.
        QLineEdit* field = m_promptBar->field();
        QTimer::singleShot(ResultPanelRules::promptFocusDelayMilliseconds, field,
                           [field] { field->setFocus(Qt::OtherFocusReason); });
    }
    m_seenHasConversation = now;
}

void ResultPanelView::applyGrowthScroll(ResultPanelRules::Scroll scroll) {
    if (scroll != Rules::none) {
        scrollToBottom(scroll == Rules::animated);
    }
}

void ResultPanelView::scrollToBottom(bool animated) {
    m_scroller->scrollToEnd(animated);
}
