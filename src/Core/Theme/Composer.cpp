#include "Core/Theme/Composer.h"

#include "Core/Theme/AppearanceManager.h"
#include "Core/Theme/Surfaces.h"
#include "Core/Theme/ZEPixelLoader.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleHints>

#include <algorithm>

namespace {

// Leaves the caret to the field: the platform would draw it in the text
// colour.
class NoCaretStyle final : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_TextCursorWidth) {
            return 0;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

double between(double from, double to, double amount) {
    return from + (to - from) * std::clamp(amount, 0.0, 1.0);
}

QColor scaledAlpha(QColor color, double factor) {
    color.setAlphaF(static_cast<float>(std::clamp(color.alphaF() * factor, 0.0, 1.0)));
    return color;
}

} // namespace

// --- ComposerField ---------------------------------------------------------

ComposerField::ComposerField(QWidget* parent)
    : QLineEdit(parent) {
    setFrame(false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    m_caretWidth = std::max(1, style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this));
    connect(&m_blink, &QTimer::timeout, this, [this] {
        m_blinkOn = !m_blinkOn;
        update(cursorRect());
    });
    connect(this, &QLineEdit::textChanged, this, &ComposerField::restartBlink);
    connect(this, &QLineEdit::cursorPositionChanged, this, &ComposerField::restartBlink);
    connect(this, &QLineEdit::selectionChanged, this, qOverload<>(&QWidget::update));
}

void ComposerField::setCaretTint(const std::optional<Theme::Tint>& tint) {
    m_caretTint = tint;
    if (tint && dynamic_cast<NoCaretStyle*>(style()) == nullptr) {
        auto* caretless = new NoCaretStyle;
        caretless->setParent(this);
        setStyle(caretless);
    } else if (!tint && dynamic_cast<NoCaretStyle*>(style()) != nullptr) {
        QStyle* caretless = style();
        setStyle(nullptr);
        caretless->deleteLater();
    }
    applyTint();
    restartBlink();
}

bool ComposerField::showsTintedCaret() const {
    return m_caretTint && hasFocus() && m_blinkOn && !hasSelectedText() && !isReadOnly();
}

void ComposerField::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    if (!showsTintedCaret()) {
        return;
    }
    QPainter painter(this);
    painter.fillRect(caretRect(), Theme::tintColor(*m_caretTint, this));
}

QRectF ComposerField::caretRect() const {
    const QRect around = cursorRect();
    return {around.center().x() + 0.5 - m_caretWidth / 2.0, double(around.top()),
            double(m_caretWidth), double(around.height())};
}

void ComposerField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    restartBlink();
}

void ComposerField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    m_blink.stop();
    update();
}

void ComposerField::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_caretTint) {
        // A new appearance: the selection follows the tint's new colour.
        const QColor highlight = scaledAlpha(Theme::tintColor(*m_caretTint, this), 0.35);
        if (palette().color(QPalette::Highlight) != highlight) {
            applyTint();
        }
    }
}

void ComposerField::restartBlink() {
    m_blinkOn = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (m_caretTint && hasFocus() && flash > 0) {
        m_blink.start(flash / 2);
    } else {
        m_blink.stop();
    }
    update();
}

void ComposerField::applyTint() {
    if (!m_caretTint) {
        return;
    }
    QPalette palette = this->palette();
    palette.setColor(QPalette::Highlight, scaledAlpha(Theme::tintColor(*m_caretTint, this), 0.35));
    palette.setColor(QPalette::HighlightedText, palette.color(QPalette::Text));
    setPalette(palette);
}

// --- ComposerBar -----------------------------------------------------------

ComposerBar::ComposerBar(const ComposerLook& look, QWidget* parent)
    : QWidget(parent)
    , m_look(look) {
    setFixedHeight(m_look.height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(m_look.leadingPadding, 0, m_look.trailingPadding, 0);
    m_row->setSpacing(m_look.spacing);
    m_field = new ComposerField(this);
    m_field->installEventFilter(this);
    m_row->addWidget(m_field, 1);
    applyTextColor();
    m_field->setCaretTint(m_look.caret);
    connect(&m_focus, &SpringAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&AppearanceManager::notifier(), &AppearanceNotifier::appearanceChanged, this,
            &ComposerBar::applyTextColor);
}

double ComposerBar::fillOpacity() const {
    return between(m_look.idleFill, m_look.focusedFill, m_focus.value());
}

double ComposerBar::strokeOpacity() const {
    return between(m_look.idleStroke, m_look.focusedStroke, m_focus.value());
}

void ComposerBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape =
        Surfaces::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_look.radius);
    if (m_look.material) {
        painter.fillPath(shape, Theme::tintColor(*m_look.material, this));
    }
    painter.fillPath(shape, scaledAlpha(Theme::tintColor(m_look.fill, this), fillOpacity()));
    const double stroke = strokeOpacity();
    if (stroke > 0) {
        painter.setPen(QPen(scaledAlpha(Theme::tintColor(m_look.stroke, this), stroke), 1));
        painter.drawPath(shape);
    }
}

bool ComposerBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const bool focused = event->type() == QEvent::FocusIn;
        if (focused != m_focused) {
            m_focused = focused;
            m_focus.animateTo(focused ? 1.0 : 0.0, Theme::Motion::press);
            if (onFocusChange) {
                onFocusChange(focused);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ComposerBar::applyTextColor() {
    if (!m_look.text) {
        return;
    }
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::Text, Theme::tintColor(*m_look.text, m_field));
    m_field->setPalette(palette);
}

// --- ComposerSendButton ----------------------------------------------------

ComposerSendButton::ComposerSendButton(const SendButtonLook& look, const QString& accessibleName,
                                       QWidget* parent)
    : QAbstractButton(parent)
    , m_look(look)
    , m_motion(ZEIcon::arrowUp, true)
    , m_press(0.0) {
    setFixedSize(m_look.side, m_look.side);
    setAccessibleName(accessibleName);
    setEnabled(false);
    m_loader = std::visit([this](const auto& tint) { return new ZEPixelLoader(tint, this); },
                          m_look.loader);
    m_loader->move((m_look.side - ZEPixelLoader::side) / 2,
                   (m_look.side - ZEPixelLoader::side) / 2);
    m_loader->hide();
    connect(&m_motion, &ZEIconMotion::changed, this, qOverload<>(&QWidget::update));
    connect(&m_press, &SpringAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::pressed, this,
            [this] { m_press.animateTo(1.0, Theme::Motion::press); });
    connect(this, &QAbstractButton::released, this,
            [this] { m_press.animateTo(0.0, Theme::Motion::press); });
}

void ComposerSendButton::setStyleEnabled(bool enabled) {
    m_styleEnabled = enabled;
    setEnabled(enabled);
    update();
}

double ComposerSendButton::backgroundOpacity() const {
    return m_styleEnabled ? m_look.enabledFill : m_look.disabledFill;
}

double ComposerSendButton::labelOpacity() const {
    return m_styleEnabled ? m_look.enabledLabel : m_look.disabledLabel;
}

void ComposerSendButton::setLoading(bool loading) {
    m_loader->setVisible(loading);
    update();
}

bool ComposerSendButton::isLoading() const {
    return !m_loader->isHidden();
}

double ComposerSendButton::pressScale() const {
    return 1.0 + (pressedScale - 1.0) * m_press.value();
}

QSize ComposerSendButton::sizeHint() const {
    return {m_look.side, m_look.side};
}

void ComposerSendButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const double scale = pressScale();
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    painter.setPen(Qt::NoPen);
    painter.setBrush(scaledAlpha(Theme::tintColor(m_look.fill, this), backgroundOpacity()));
    painter.drawEllipse(QRectF(rect()));
    if (!isLoading()) {
        const QRectF square(centre.x() - glyphSize / 2.0, centre.y() - glyphSize / 2.0, glyphSize,
                            glyphSize);
        m_motion.paint(painter, square,
                       scaledAlpha(Theme::tintColor(m_look.label, this), labelOpacity()));
    }
}

void ComposerSendButton::enterEvent(QEnterEvent* event) {
    m_motion.setHovered(true);
    QAbstractButton::enterEvent(event);
}

void ComposerSendButton::leaveEvent(QEvent* event) {
    m_motion.setHovered(false);
    QAbstractButton::leaveEvent(event);
}
