#include "Features/AI/DirectAIView.h"

#include "Core/Theme/Composer.h"
#include "Core/Theme/FormControls.h"
#include "Core/Theme/SelectableText.h"
#include "Core/Theme/Surfaces.h"
#include "Core/Theme/Theme.h"
#include "Core/Theme/ZEAnimatedIcon.h"
#include "Core/Theme/ZEBrandMark.h"
#include "Core/Theme/ZEIconButton.h"
#include "Core/Theme/ZEPixelLoader.h"
#include "Features/Result/ResultPanelMotion.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using ResultPanelMotion::present;
using ResultPanelRules::Piece;

namespace {

constexpr int composerLeadingPadding = 14;
constexpr int composerTrailingPadding = 6;
constexpr int composerSpacing = 7;
constexpr int sendButtonSide = 36;
constexpr int floatingMarkSize = 24;
constexpr int headerMarkSize = 22;
constexpr int headerSpacing = 10;
constexpr int headerIconSize = 14;
constexpr int columnVertical = 18;
constexpr int columnSpacing = 24;
constexpr int dockedTop = 7;
constexpr int dockedBottom = 14;
constexpr int bubbleHorizontal = 14;
constexpr int bubbleVertical = 10;
constexpr int errorSpacing = 7;
constexpr int thinkingSpacing = 7;
// The platform's separator: ink at a tenth, which the divider fades further.
constexpr double separatorOpacity = 0.1;

bool reduceMotion() {
    return Theme::reduceMotion();
}

QFont fieldFont() {
    QFont font = Theme::body();
    font.setPixelSize(14);
    font.setWeight(QFont::Normal);
    return font;
}

// Both composers: a bar 48 high with corners of radius 15.
ComposerLook composerLook() {
    ComposerLook look;
    look.height = DirectAIView::composerHeight;
    look.radius = DirectAIView::compactComposerRadius;
    look.leadingPadding = composerLeadingPadding;
    look.trailingPadding = composerTrailingPadding;
    look.spacing = composerSpacing;
    return look;
}

// The pill of the empty conversation keeps its dark look in both
// appearances. X11 has no frosted material, so the dark hover colour
// stands in for it.
ComposerLook floatingLook() {
    ComposerLook look = composerLook();
    look.material = Theme::darkValue(Theme::ColorToken::hover);
    look.fill = QColor(Qt::black);
    look.idleFill = 0.58;
    look.focusedFill = 0.66;
    look.stroke = QColor(Qt::white);
    look.idleStroke = 0.14;
    look.focusedStroke = 0.28;
    look.text = QColor::fromRgbF(1, 1, 1, 0.96f);
    look.caret = QColor(Qt::white);
    return look;
}

ComposerLook dockedLook() {
    ComposerLook look = composerLook();
    look.fill = Theme::ColorToken::inset;
    look.idleFill = 0.8;
    look.focusedFill = 0.96;
    look.stroke = Theme::ColorToken::accent;
    look.idleStroke = 0.0;
    look.focusedStroke = 0.4;
    look.text = Theme::ColorToken::ink;
    look.caret = Theme::ColorToken::accent;
    return look;
}

SendButtonLook sendLook(bool floating) {
    SendButtonLook look;
    look.side = sendButtonSide;
    if (floating) {
        look.fill = QColor(Qt::white);
        look.enabledFill = 0.98;
        look.disabledFill = 0.82;
        look.label = QColor(Qt::black);
        look.enabledLabel = 0.9;
        look.disabledLabel = 0.48;
        look.loader = QColor(Qt::black);
    } else {
        look.fill = Theme::ColorToken::accent;
        look.enabledFill = 1.0;
        look.disabledFill = 0.3;
        look.label = Theme::ColorToken::accentForeground;
        look.loader = Theme::ColorToken::accentForeground;
    }
    return look;
}

// The conversation window's face: the window backdrop inside the rounded
// rectangle.
class ConversationFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        Surfaces::paintWindowBackground(painter, QRectF(rect()), this,
                                        DirectAIView::conversationRadius);
    }
};

class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor line = Theme::color(Theme::ColorToken::ink, this);
        line.setAlphaF(static_cast<float>(separatorOpacity * DirectAIView::dividerOpacity));
        painter.fillRect(rect(), line);
    }
};

// The question on the right, in a bubble as wide as its text but never
// closer than 60 px to the leading edge; long questions wrap inside it.
class QuestionRow : public QWidget {
public:
    QuestionRow(SelectableText* text, QWidget* parent)
        : QWidget(parent)
        , m_text(text) {
        m_text->setParent(this);
        m_text->installEventFilter(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QRect bubble() const { return m_bubble; }

    void place() {
        const int limit =
            std::max(1, width() - DirectAITurnView::bubbleLeadingSpace - 2 * bubbleHorizontal);
        const int textWidth = std::min(naturalWidth(), limit);
        m_text->setGeometry(width() - bubbleHorizontal - textWidth, bubbleVertical, textWidth,
                            m_text->height());
        const int height = m_text->height() + 2 * bubbleVertical;
        m_bubble = QRect(width() - textWidth - 2 * bubbleHorizontal, 0,
                         textWidth + 2 * bubbleHorizontal, height);
        if (this->height() != height || minimumHeight() != height) {
            setFixedHeight(height);
        }
        update();
    }

    QSize sizeHint() const override { return {width(), height()}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The text lays itself out anew (a first showing, another font).
        if (watched == m_text && event->type() == QEvent::Resize &&
            height() != m_text->height() + 2 * bubbleVertical) {
            place();
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Surfaces::roundedRect(QRectF(m_bubble), DirectAITurnView::bubbleRadius),
                         Theme::color(Theme::ColorToken::inset, this));
    }

private:
    int naturalWidth() const {
        const QFontMetricsF metrics(m_text->font());
        double widest = 0;
        for (const QString& line : m_text->text().split(QLatin1Char('\n'))) {
            widest = std::max(widest, metrics.horizontalAdvance(line));
        }
        // A little room, so the line that fits does not wrap on rounding.
        return static_cast<int>(std::ceil(widest)) + 2;
    }

    SelectableText* m_text;
    QRect m_bubble;
};

} // namespace

// --- DirectAITurnView ------------------------------------------------------

DirectAITurnView::DirectAITurnView(QWidget* parent)
    : QWidget(parent) {
    using Theme::ColorToken;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);

    m_question = new SelectableText(Theme::bodyMedium(), ColorToken::ink, questionLineSpacing);
    m_questionRow = new QuestionRow(m_question, this);
    layout->addWidget(m_questionRow);

    QFont answerFont = Theme::body();
    answerFont.setPixelSize(answerPixelSize);
    answerFont.setWeight(QFont::Normal);
    m_answer = new SelectableText(answerFont, ColorToken::ink, answerLineSpacing, this);
    m_answer->hide();
    layout->addWidget(m_answer);

    m_thinking = new QWidget(this);
    auto* thinking = new QHBoxLayout(m_thinking);
    thinking->setContentsMargins(0, 0, 0, 0);
    thinking->setSpacing(thinkingSpacing);
    thinking->addWidget(new ZEPixelLoader(ColorToken::accentInk, m_thinking));
    auto* note = new TokenLabel(QStringLiteral("正在想"), ColorToken::ink2, m_thinking);
    note->setFont(Theme::body());
    thinking->addWidget(note);
    thinking->addStretch();
    m_thinking->hide();
    layout->addWidget(m_thinking);
}

void DirectAITurnView::sync(const DirectAIViewModel::Turn& turn, bool reduceMotion) {
    if (m_question->text() != turn.question) {
        m_question->setText(turn.question);
        static_cast<QuestionRow*>(m_questionRow)->place();
    }
    const bool answered = !turn.answer.isEmpty();
    if (answered) {
        // Each fragment comes in softly rather than popping up.
        const ResultPanelRules::Animation fade = ResultPanelRules::appendFade(reduceMotion);
        m_answer->setAppendFade(fade.curve, fade.milliseconds);
        m_answer->setText(turn.answer);
    }
    // The thinking row keeps its scale under Reduce Motion.
    present(m_thinking, !answered && turn.isStreaming,
            ResultPanelRules::transition(Piece::waitingRow, false),
            ResultPanelRules::contentAnimation(reduceMotion));
    present(m_answer, answered, Piece::answerText, reduceMotion);
}

QRect DirectAITurnView::bubbleRect() const {
    return static_cast<QuestionRow*>(m_questionRow)
        ->bubble()
        .translated(m_questionRow->geometry().topLeft());
}

bool DirectAITurnView::showsAnswer() const {
    return ResultPanelMotion::isPresent(m_answer);
}

bool DirectAITurnView::showsThinkingRow() const {
    return ResultPanelMotion::isPresent(m_thinking);
}

// --- DirectAIView ----------------------------------------------------------

QRect DirectAIView::compactComposerRect(const QSize& size) {
    return {sideInset, (size.height() - composerHeight) / 2,
            std::max(0, size.width() - 2 * sideInset), composerHeight};
}

ResultPanelRules::Transition DirectAIView::layoutTransition(bool conversation, bool reduceMotion) {
    ResultPanelRules::Transition transition;
    if (!reduceMotion) {
        transition.scale = switchScale;
        transition.shift = conversation ? conversationShift : 0.0;
    }
    return transition;
}

DirectAIView::DirectAIView(std::shared_ptr<DirectAIViewModel> viewModel,
                           std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(std::move(viewModel))
    , m_onClose(std::move(onClose)) {
    setAttribute(Qt::WA_TranslucentBackground);
    m_compact = buildCompact();
    m_conversation = buildConversation();

    DirectAIViewModel* model = m_viewModel.get();
    for (ComposerBar* bar : {m_floating, m_docked}) {
        QLineEdit* field = bar->field();
        field->setText(model->draft());
        connect(field, &QLineEdit::textEdited, this,
                [this](const QString& text) { m_viewModel->setDraft(text); });
        connect(field, &QLineEdit::returnPressed, this, &DirectAIView::submit);
    }
    for (ComposerSendButton* send : {m_floatingSend, m_dockedSend}) {
        connect(send, &QAbstractButton::clicked, this, &DirectAIView::submit);
    }
    connect(model, &DirectAIViewModel::draftChanged, this, [this] {
        for (ComposerBar* bar : {m_floating, m_docked}) {
            if (bar->field()->text() != m_viewModel->draft()) {
                bar->field()->setText(m_viewModel->draft());
            }
        }
    });
    connect(model, &DirectAIViewModel::turnsChanged, this, [this] {
        // A turn that comes, goes or stops streaming shows at once; a growing
        // answer on the next frame.
        const QList<DirectAIViewModel::Turn>& turns = m_viewModel->turns();
        if (turns.size() != m_seenTurnCount ||
            (!turns.isEmpty() && turns.last().isStreaming != m_seenLastStreaming)) {
            m_turnsFrame.cancel();
            onTurnsChanged();
        } else {
            m_turnsFrame.request();
        }
    });
    connect(model, &DirectAIViewModel::canSendChanged, this, &DirectAIView::syncComposers);
    connect(model, &DirectAIViewModel::isStreamingChanged, this, &DirectAIView::syncComposers);
    connect(model, &DirectAIViewModel::errorMessageChanged, this, &DirectAIView::syncError);

    // The observers start from what the model holds now.
    m_showsConversation = !model->turns().isEmpty();
    m_compact->setVisible(!m_showsConversation);
    m_conversation->setVisible(m_showsConversation);
    m_seenTurnCount = model->turns().size();
    m_seenCharacterCount = model->streamedCharacterCount();
    m_seenLastStreaming = !model->turns().isEmpty() && model->turns().last().isStreaming;
    setFocusProxy(composer());
    syncTurns();
    syncComposers();
    syncError();
}

DirectAIView::~DirectAIView() {
    m_viewModel->cancel();
}

QWidget* DirectAIView::buildCompact() {
    auto* compact = new QWidget(this);
    Theme::setForcedAppearance(compact, Theme::Appearance::dark);
    m_floating = new ComposerBar(floatingLook(), compact);
    m_floating->field()->setFont(fieldFont());
    m_floating->field()->setPlaceholderText(QStringLiteral("阁下今天有什么困惑？"));
    m_floating->row()->insertWidget(0, new ZEBrandMark(floatingMarkSize, m_floating));
    m_floatingSend = new ComposerSendButton(sendLook(true), QStringLiteral("发送"), m_floating);
    m_floating->row()->addWidget(m_floatingSend);
    return compact;
}

QWidget* DirectAIView::buildConversation() {
    auto* conversation = new ConversationFrame(this);
    auto* root = new QVBoxLayout(conversation);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    m_header = new QWidget(conversation);
    m_header->setFixedHeight(headerHeight);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(sideInset, 0, sideInset, 0);
    header->setSpacing(headerSpacing);
    header->addWidget(new ZEBrandMark(headerMarkSize, m_header));
    auto* title = new TokenLabel(QStringLiteral("AskFlow"), Theme::ColorToken::ink, m_header);
    title->setFont(Theme::headline());
    header->addWidget(title);
    header->addStretch();
    m_newConversation = new ZEIconButton(ZEIcon::plus, m_header, headerIconSize, true);
    m_newConversation->setToolTip(QStringLiteral("新对话"));
    m_newConversation->setAccessibleName(QStringLiteral("新对话"));
    header->addWidget(m_newConversation);
    m_close = new ZEIconButton(ZEIcon::close, m_header, headerIconSize, true);
    m_close->setToolTip(QStringLiteral("关闭"));
    m_close->setAccessibleName(QStringLiteral("关闭"));
    header->addWidget(m_close);
    root->addWidget(m_header);
    connect(m_newConversation, &QAbstractButton::clicked, this,
            [this] { m_viewModel->newConversation(); });
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (m_onClose) {
            m_onClose();
        }
    });
    root->addWidget(new Divider(conversation));

    m_scroll = new QScrollArea(conversation);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_column = new QWidget(m_scroll);
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(sideInset, columnVertical, sideInset, columnVertical);
    m_columnLayout->setSpacing(columnSpacing);

    m_errorLine = new QWidget;
    auto* error = new QHBoxLayout(m_errorLine);
    error->setContentsMargins(0, 0, 0, 0);
    error->setSpacing(errorSpacing);
    auto* alert = new ZEAnimatedIcon(ZEIcon::triangleAlert, 14, true, m_errorLine);
    alert->setColorToken(Theme::ColorToken::red);
    error->addWidget(alert, 0, Qt::AlignTop);
    m_errorText = new SelectableText(Theme::body(), Theme::ColorToken::red, 0, m_errorLine);
    error->addWidget(m_errorText, 1, Qt::AlignTop);
    m_columnLayout->addWidget(new TransitionSlot(m_errorLine, Qt::Vertical, m_column));
    m_errorLine->parentWidget()->hide();

    m_anchor = new QWidget(m_column);
    m_anchor->setObjectName(QStringLiteral("direct-ai-bottom"));
    m_anchor->setFixedHeight(1);
    m_columnLayout->addWidget(m_anchor);
    m_columnLayout->addStretch(1);
    m_scroll->setWidget(m_column);
    // The scroll view fills its widget with the palette's colour; the
    // window's backdrop lies behind it.
    m_column->setAutoFillBackground(false);
    m_scroller = new ColumnScroller(m_scroll, m_column, m_anchor);
    root->addWidget(m_scroll, 1);

    auto* dock = new QWidget(conversation);
    auto* dockLayout = new QHBoxLayout(dock);
    dockLayout->setContentsMargins(sideInset, dockedTop, sideInset, dockedBottom);
    m_docked = new ComposerBar(dockedLook(), dock);
    m_docked->field()->setFont(fieldFont());
    m_docked->field()->setPlaceholderText(QStringLiteral("继续问"));
    m_dockedSend = new ComposerSendButton(sendLook(false), QStringLiteral("发送"), m_docked);
    m_docked->row()->addWidget(m_dockedSend);
    dockLayout->addWidget(m_docked);
    root->addWidget(dock);
    return conversation;
}

QLineEdit* DirectAIView::composer() const {
    return (m_showsConversation ? m_docked : m_floating)->field();
}

ComposerSendButton* DirectAIView::sendButton() const {
    return m_showsConversation ? m_dockedSend : m_floatingSend;
}

QList<DirectAITurnView*> DirectAIView::turnViews() const {
    QList<DirectAITurnView*> views;
    for (const QUuid& id : m_turnOrder) {
        views.append(m_turnViews.value(id));
    }
    return views;
}

bool DirectAIView::showsErrorLine() const {
    return ResultPanelMotion::isPresent(m_errorLine);
}

void DirectAIView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_compact->setGeometry(rect());
    m_conversation->setGeometry(rect());
    m_floating->setGeometry(compactComposerRect(size()));
}

void DirectAIView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        composer()->setFocus(Qt::OtherFocusReason);
        focusInput(focusAgainMilliseconds);
    }
}

void DirectAIView::submit() {
    if (m_viewModel->canSend()) {
        m_viewModel->send();
    }
}

void DirectAIView::focusInput(int milliseconds) {
    // Whether or not the wait runs its full length, the field of the layout
    // showing by then takes the focus.
    QTimer::singleShot(milliseconds, this, [this] { composer()->setFocus(Qt::OtherFocusReason); });
}

void DirectAIView::onTurnsChanged() {
    // The layout first: a conversation that leaves takes its turns with it.
    syncLayout();
    syncTurns();

    const qsizetype turns = m_viewModel->turns().size();
    m_seenLastStreaming = turns > 0 && m_viewModel->turns().last().isStreaming;
    if (turns != m_seenTurnCount) {
        m_seenTurnCount = turns;
        m_scroller->scrollToEnd(true);
    }
    // A streaming answer is followed in steps, and only by a reader who
    // stayed at the end.
    const qsizetype count = m_viewModel->streamedCharacterCount();
    const qsizetype seen = m_seenCharacterCount;
    m_seenCharacterCount = count;
    if (count != seen && (count == 1 || count / scrollStep != seen / scrollStep) &&
        !m_scroller->hasLeftEnd()) {
        m_scroller->scrollToEnd(false);
    }
}

void DirectAIView::syncLayout() {
    const bool conversation = !m_viewModel->turns().isEmpty();
    if (conversation == m_showsConversation) {
        return;
    }
    const bool hadFocus = composer()->hasFocus();
    m_showsConversation = conversation;
    const bool reduced = reduceMotion();
    const ResultPanelRules::Animation animation = ResultPanelRules::contentAnimation(reduced);
    // Both stay in place while they fade, so each follows the frame as it
    // grows or shrinks around them.
    present(m_compact, !conversation, layoutTransition(false, reduced), animation, true);
    present(m_conversation, conversation, layoutTransition(true, reduced), animation, true);
    setFocusProxy(composer());
    if (hadFocus) {
        // The typing goes on in the other layout's field.
        composer()->setFocus(Qt::OtherFocusReason);
    }
    focusInput(focusAfterSwitchMilliseconds);
}

void DirectAIView::syncTurns() {
    const QList<DirectAIViewModel::Turn>& turns = m_viewModel->turns();
    QList<QUuid> order;
    order.reserve(turns.size());
    for (const auto& turn : turns) {
        order.append(turn.id);
    }
    const bool reduced = reduceMotion();
    for (auto it = m_turnViews.begin(); it != m_turnViews.end();) {
        if (!order.contains(it.key())) {
            // The turn leaves with its transition and then goes for good.
            DirectAITurnView* view = it.value();
            present(view, false, Piece::turn, reduced);
            if (view->parentWidget()->isHidden()) {
                view->parentWidget()->deleteLater();
            } else if (ResultPanelMotion::Presence* presence =
                           ResultPanelMotion::presenceOf(view)) {
                presence->onGone = [view] {
                    view->parentWidget()->deleteLater();
                };
            }
            it = m_turnViews.erase(it);
        } else {
            ++it;
        }
    }
    // Turns stand in conversation order before the error line.
    for (qsizetype i = 0; i < turns.size(); ++i) {
        const DirectAIViewModel::Turn& turn = turns.at(i);
        DirectAITurnView* view = m_turnViews.value(turn.id);
        if (view == nullptr) {
            view = new DirectAITurnView;
            auto* slot = new TransitionSlot(view, Qt::Vertical, m_column);
            slot->hide();
            m_columnLayout->insertWidget(m_columnLayout->indexOf(m_errorLine->parentWidget()),
                                         slot);
            m_turnViews.insert(turn.id, view);
        }
        view->sync(turn, reduced);
        present(view, true, Piece::turn, reduced);
    }
    m_turnOrder = order;
}

void DirectAIView::syncComposers() {
    const bool canSend = m_viewModel->canSend();
    const bool streaming = m_viewModel->isStreaming();
    for (ComposerSendButton* send : {m_floatingSend, m_dockedSend}) {
        send->setStyleEnabled(canSend);
        send->setLoading(streaming);
    }
}

void DirectAIView::syncError() {
    const std::optional<QString>& message = m_viewModel->errorMessage();
    // A line on its way out keeps its message.
    if (message) {
        m_errorText->setText(*message);
    }
    present(m_errorLine, message.has_value(), Piece::errorLine, reduceMotion());
}
