#include "Features/Result/ResultPanelParts.h"

#include "Core/Theme/FormControls.h"
#include "Core/Theme/SelectableText.h"
#include "Core/Theme/Surfaces.h"
#include "Core/Theme/ZEIconButton.h"
#include "Core/Theme/ZEPixelLoader.h"
#include "Features/Result/ResultPanelMotion.h"
#include "Features/Result/ResultPanelViewModel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace ResultPanelParts {

QFont primaryFont() {
    QFont font = Theme::body();
    font.setPixelSize(primaryTextPixelSize);
    font.setWeight(QFont::Normal);
    return font;
}

QFont questionFont() {
    QFont font = Theme::body();
    font.setPixelSize(questionPixelSize);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont chipFont() {
    QFont font = Theme::body();
    font.setPixelSize(chipPixelSize);
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace ResultPanelParts

namespace {

double easeInOut(double t) {
    static const QEasingCurve curve = Theme::Motion::easeInEaseOut();
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

void animate(SpringAnimation& animation, double target, const ResultPanelRules::Animation& timing) {
    animation.animateTo(target, timing.curve, timing.milliseconds);
}

} // namespace

// --- TranslationSkeleton ---------------------------------------------------

TranslationSkeleton::TranslationSkeleton(QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(frameHeight);
    m_pulse.setStartValue(0.0);
    m_pulse.setEndValue(1.0);
    m_pulse.setDuration(2 * phaseMilliseconds);
    m_pulse.setLoopCount(-1);
    connect(&m_pulse, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

double TranslationSkeleton::barOpacity(int bar, double phase, bool reduceMotion) {
    if (reduceMotion) {
        return bar == 0 ? 0.13 : 0.10;
    }
    const double atFalse = bar == 0 ? 0.17 : 0.13;
    const double atTrue = bar == 0 ? 0.10 : 0.07;
    return atFalse + (atTrue - atFalse) * std::clamp(phase, 0.0, 1.0);
}

bool TranslationSkeleton::isPulsing() const {
    return m_pulse.state() == QAbstractAnimation::Running;
}

QSize TranslationSkeleton::sizeHint() const {
    return {firstBarWidth, frameHeight};
}

double TranslationSkeleton::phase() const {
    if (!isPulsing()) {
        return 0.0;
    }
    // There (false to true) and back, each eased.
    const double t = m_pulse.currentValue().toDouble() * 2.0;
    return t <= 1.0 ? easeInOut(t) : easeInOut(2.0 - t);
}

void TranslationSkeleton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool reduced = Theme::reduceMotion();
    const double p = phase();
    const double top = (frameHeight - (2 * barHeight + barSpacing)) / 2.0;
    const QColor ink3 = Theme::color(Theme::ColorToken::ink3, this);
    for (int bar = 0; bar < 2; ++bar) {
        const double width =
            std::min<double>(this->width(), bar == 0 ? firstBarWidth : secondBarWidth);
        QColor fill = ink3;
        fill.setAlphaF(ink3.alphaF() * barOpacity(bar, p, reduced));
        const QRectF rect(0, top + bar * (barHeight + barSpacing), width, barHeight);
        painter.fillPath(Surfaces::roundedRect(rect, barRadius), fill);
    }
}

void TranslationSkeleton::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!Theme::reduceMotion()) {
        m_pulse.start();
    }
}

void TranslationSkeleton::hideEvent(QHideEvent* event) {
    m_pulse.stop();
    QWidget::hideEvent(event);
}

// --- OriginalToggle --------------------------------------------------------

OriginalToggle::OriginalToggle(QWidget* parent)
    : QAbstractButton(parent)
    , m_motion(ZEIcon::chevronDown, true) {
    setText(QStringLiteral("原文"));
    setFont(Theme::font(Theme::TypeStyle::caption, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&m_motion, &ZEIconMotion::changed, this, qOverload<>(&QWidget::update));
    connect(&m_turn, &SpringAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void OriginalToggle::setUnfolded(bool unfolded, const ResultPanelRules::Animation& animation) {
    animate(m_turn, unfolded ? 1.0 : 0.0, animation);
}

QSize OriginalToggle::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + spacing + chevronSize,
            std::max(metrics.height(), chevronSize)};
}

void OriginalToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink2 = Theme::color(Theme::ColorToken::ink2, this);
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text());
    painter.setFont(font());
    painter.setPen(ink2);
    painter.drawText(QRect(0, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    const QRectF square(textWidth + spacing, (height() - chevronSize) / 2.0, chevronSize,
                        chevronSize);
    painter.translate(square.center());
    painter.rotate(chevronRotation());
    painter.translate(-square.center());
    m_motion.paint(painter, square, ink2);
}

void OriginalToggle::enterEvent(QEnterEvent* event) {
    m_motion.setHovered(true);
    QAbstractButton::enterEvent(event);
}

void OriginalToggle::leaveEvent(QEvent* event) {
    m_motion.setHovered(false);
    QAbstractButton::leaveEvent(event);
}

// --- SuggestionChip --------------------------------------------------------

SuggestionChip::SuggestionChip(const QString& title, QWidget* parent)
    : QAbstractButton(parent)
    , m_title(title) {
    setText(title);
    setFont(ResultPanelParts::chipFont());
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(title);
    connect(&m_lift, &SpringAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void SuggestionChip::setHighlighted(bool highlighted) {
    if (highlighted == m_highlighted) {
        return;
    }
    m_highlighted = highlighted;
    m_lift.animateTo(highlighted && !Theme::reduceMotion() ? 1.0 : 0.0, Theme::Motion::press);
    update();
}

QSize SuggestionChip::sizeHint() const {
    return {QFontMetrics(font()).horizontalAdvance(m_title) + 2 * padding, height};
}

void SuggestionChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(
        Theme::color(m_highlighted ? Theme::ColorToken::ink2 : Theme::ColorToken::ink3, this));
    painter.translate(0, -m_lift.value());
    painter.drawText(rect().adjusted(padding, 0, -padding, 0), Qt::AlignCenter, m_title);
}

void SuggestionChip::enterEvent(QEnterEvent* event) {
    if (onHover) {
        onHover(true);
    }
    QAbstractButton::enterEvent(event);
}

void SuggestionChip::leaveEvent(QEvent* event) {
    if (onHover) {
        onHover(false);
    }
    QAbstractButton::leaveEvent(event);
}

// --- AskSendButton ---------------------------------------------------------

namespace {

SendButtonLook askSendLook() {
    SendButtonLook look;
    look.side = AskSendButton::side;
    look.enabledFill = AskSendButton::enabledOpacity;
    look.disabledFill = AskSendButton::disabledOpacity;
    return look;
}

ComposerLook promptLook() {
    ComposerLook look;
    look.height = 42;
    look.radius = 12;
    look.leadingPadding = 14;
    look.trailingPadding = 5;
    look.idleFill = 0.78;
    look.focusedFill = 0.96;
    look.focusedStroke = 0.42;
    return look;
}

} // namespace

AskSendButton::AskSendButton(QWidget* parent)
    : ComposerSendButton(askSendLook(), QStringLiteral("发送问题"), parent) {
}

// --- PromptBar -------------------------------------------------------------

PromptBar::PromptBar(QWidget* parent)
    : ComposerBar(promptLook(), parent) {
    field()->setFont(Theme::body());
    m_clear = new ZEIconButton(ZEIcon::close, this, 14, true);
    m_clear->setToolTip(QStringLiteral("清除对话"));
    m_clear->setAccessibleName(QStringLiteral("清除对话"));
    m_clearSlot = new TransitionSlot(m_clear, Qt::Horizontal, this);
    row()->addWidget(m_clearSlot);
    m_send = new AskSendButton(this);
    row()->addWidget(m_send);
}

// --- ResultContentView -----------------------------------------------------

ResultContentView::ResultContentView(QWidget* parent)
    : QWidget(parent) {
    using Theme::ColorToken;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto* headerRow = new QHBoxLayout;
    headerRow->setSpacing(7);
    m_header = new TokenLabel(QString(), ColorToken::ink3, this);
    m_header->setFont(Theme::font(Theme::TypeStyle::caption, QFont::DemiBold));
    headerRow->addWidget(m_header);
    m_generating = new TokenLabel(QStringLiteral("正在生成"), ColorToken::accentInk, this);
    m_generating->setFont(Theme::caption());
    headerRow->addWidget(m_generating);
    headerRow->addStretch();
    layout->addLayout(headerRow);

    m_skeleton = new TranslationSkeleton(this);
    layout->addWidget(m_skeleton);
    m_primary = new SelectableText(ResultPanelParts::primaryFont(), ColorToken::ink,
                                   ResultPanelParts::primaryLineSpacing, this);
    layout->addWidget(m_primary);
    m_toggle = new OriginalToggle(this);
    layout->addWidget(m_toggle, 0, Qt::AlignLeft);

    m_originalBlock = new QWidget(this);
    auto* original = new QVBoxLayout(m_originalBlock);
    original->setContentsMargins(0, 5, 0, 0);
    m_original = new SelectableText(Theme::body(), ColorToken::ink2,
                                    ResultPanelParts::secondaryLineSpacing, m_originalBlock);
    original->addWidget(m_original);
    layout->addWidget(new TransitionSlot(m_originalBlock, Qt::Vertical, this));
}

void ResultContentView::sync(const ResultPanelViewModel& model, bool showsOriginal,
                             bool reduceMotion) {
    using ResultPanelMotion::present;
    using ResultPanelRules::Piece;
    using Theme::ColorToken;
    const ResultPanelRules::Presentation presentation =
        ResultPanelRules::presentation(model.isTranslating(), model.translation());
    const bool translated = ResultPanelRules::hasTranslationPresentation(presentation);
    const QString& original = model.originalText();
    const QString nothing = QStringLiteral("暂无内容");

    m_header->setText(translated ? QStringLiteral("翻译") : QStringLiteral("识别结果"));
    present(m_generating, model.isTranslating(), Piece::generatingNote, reduceMotion);
    present(m_skeleton, presentation == ResultPanelRules::Presentation::waitingForFirstFragment,
            Piece::skeleton, reduceMotion);
    const bool showsText = !translated || !model.translation().isEmpty();
    // A text on its way out keeps what it showed.
    if (showsText) {
        if (translated) {
            // Each streamed fragment comes in softly rather than popping up.
            const ResultPanelRules::Animation fade =
                ResultPanelRules::contentAnimation(reduceMotion);
            m_primary->setAppendFade(fade.curve, fade.milliseconds);
            m_primary->setColorToken(ColorToken::ink);
            m_primary->setText(model.translation());
        } else {
            m_primary->setAppendFade({}, 0);
            m_primary->setColorToken(original.isEmpty() ? ColorToken::ink2 : ColorToken::ink);
            m_primary->setText(original.isEmpty() ? nothing : original);
        }
    }
    present(m_primary, showsText, Piece::resultText, reduceMotion);
    present(m_toggle, translated, Piece::originalToggle, reduceMotion);
    m_toggle->setUnfolded(showsOriginal, ResultPanelRules::contentAnimation(reduceMotion));
    m_original->setText(original.isEmpty() ? nothing : original);
    present(m_originalBlock, translated && showsOriginal, Piece::originalText, reduceMotion);
}

// --- ConversationTurnView --------------------------------------------------

ConversationTurnView::ConversationTurnView(QWidget* parent)
    : QWidget(parent) {
    using Theme::ColorToken;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    m_question = new SelectableText(ResultPanelParts::questionFont(), ColorToken::ink, 0, this);
    layout->addWidget(m_question);

    m_waiting = new QWidget(this);
    auto* waiting = new QHBoxLayout(m_waiting);
    waiting->setContentsMargins(0, 0, 0, 0);
    waiting->setSpacing(7);
    waiting->addWidget(new ZEPixelLoader(ColorToken::accentInk, m_waiting));
    auto* note = new TokenLabel(QStringLiteral("正在理解这段内容"), ColorToken::ink2, m_waiting);
    note->setFont(Theme::body());
    waiting->addWidget(note);
    waiting->addStretch();
    layout->addWidget(m_waiting);

    m_answer = new SelectableText(Theme::body(), ColorToken::ink,
                                  ResultPanelParts::secondaryLineSpacing, this);
    layout->addWidget(m_answer);
}

void ConversationTurnView::sync(const QString& question, const QString& answer, bool isStreaming,
                                bool reduceMotion) {
    using ResultPanelRules::Piece;
    m_question->setText(question);
    const bool waiting = answer.isEmpty() && isStreaming;
    if (!waiting) {
        const ResultPanelRules::Animation fade = ResultPanelRules::contentAnimation(reduceMotion);
        m_answer->setAppendFade(fade.curve, fade.milliseconds);
        m_answer->setText(answer);
    }
    ResultPanelMotion::present(m_waiting, waiting, Piece::waitingRow, reduceMotion);
    ResultPanelMotion::present(m_answer, !waiting, Piece::answerText, reduceMotion);
}

bool ConversationTurnView::showsWaitingRow() const {
    return ResultPanelMotion::isPresent(m_waiting);
}
