#include "Core/Theme/ZESelector.h"

#include "Core/Theme/FocusRing.h"
#include "Core/Theme/Surfaces.h"
#include "Core/Theme/ZEAnimatedIcon.h"

#include <QBoxLayout>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace {

QColor mix(const QColor& from, const QColor& to, double amount) {
    const double t = std::clamp(amount, 0.0, 1.0);
    const auto channel = [t](float a, float b) {
        return a + (b - a) * float(t);
    };
    return QColor::fromRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                            channel(from.blueF(), to.blueF()), channel(from.alphaF(), to.alphaF()));
}

} // namespace

ZESelectorButton::ZESelectorButton(const ZESelectorOption& option, const ZESelectorStyle& style,
                                   QWidget* parent)
    : QAbstractButton(parent)
    , m_option(option)
    , m_style(style)
    , m_amount(0.0) {
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setText(option.text);
    setToolTip(option.toolTip);
    setAccessibleName(option.accessibleName.isEmpty() ? option.text : option.accessibleName);
    setFont(style.font);
    if (option.icon) {
        m_icon = new ZEAnimatedIcon(*option.icon, option.iconSize, true, this);
    }
    updateIconColor();
    connect(&m_amount, &SpringAnimation::valueChanged, this, [this] {
        updateIconColor();
        update();
    });
}

void ZESelectorButton::setSelected(bool selected, const std::optional<HighlightMotion>& motion) {
    setChecked(selected);
    const double target = selected ? 1.0 : 0.0;
    if (motion) {
        m_amount.animateTo(target, motion->curve, motion->milliseconds);
    } else {
        m_amount.setValue(target);
    }
    updateIconColor();
    update();
}

QColor ZESelectorButton::inkColor() const {
    return mix(Theme::color(m_style.ink, this), Theme::color(m_style.selectedInk, this),
               m_amount.value());
}

double ZESelectorButton::imageScale() const {
    const double t = std::clamp(m_amount.value(), 0.0, 1.0);
    return m_option.unselectedImageScale + (1.0 - m_option.unselectedImageScale) * t;
}

void ZESelectorButton::updateIconColor() {
    if (m_icon == nullptr || !m_style.iconFollowsInk) {
        return;
    }
    // At rest the icon keeps a token, so a change of appearance recolours it.
    if (!m_amount.isRunning() && m_amount.value() <= 0.0) {
        m_icon->setColorToken(m_style.ink);
    } else if (!m_amount.isRunning() && m_amount.value() >= 1.0) {
        m_icon->setColorToken(m_style.selectedInk);
    } else {
        m_icon->setColor(inkColor());
    }
}

QSize ZESelectorButton::sizeHint() const {
    const QFontMetrics metrics(font());
    int length = 0;
    int thickness = metrics.height();
    if (m_icon != nullptr) {
        length += m_option.iconFrameWidth;
        thickness = std::max(thickness, m_option.iconSize);
    }
    if (!m_option.image.isNull()) {
        length += m_option.imageSize.width();
        thickness = std::max(thickness, m_option.imageSize.height());
    }
    if (!m_option.text.isEmpty()) {
        if (length > 0) {
            length += m_style.contentSpacing;
        }
        length += metrics.horizontalAdvance(m_option.text);
    }
    length += 2 * m_style.optionPadding;
    if (m_style.optionThickness > 0) {
        thickness = m_style.optionThickness;
    }
    return {length, thickness};
}

QSize ZESelectorButton::minimumSizeHint() const {
    return sizeHint();
}

// The icon, image and text side by side, at the leading edge or centred.
QRectF ZESelectorButton::contentRect() const {
    const QSize hint = sizeHint();
    const double length = hint.width() - 2.0 * m_style.optionPadding;
    const double x =
        m_style.leadingContent ? double(m_style.optionPadding) : (width() - length) / 2.0;
    return QRectF(x, 0, length, height());
}

void ZESelectorButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    if (m_icon == nullptr) {
        return;
    }
    // The glyph is a child of its own so it can play its hover motion.
    const QRectF frame(contentRect().left(), 0, m_option.iconFrameWidth, height());
    QRectF square(0, 0, m_option.iconSize, m_option.iconSize);
    square.moveCenter(frame.center());
    m_icon->setGeometry(square.toRect());
}

void ZESelectorButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF content = contentRect();
    double x = content.left();
    if (m_icon != nullptr) {
        x += m_option.iconFrameWidth + m_style.contentSpacing;
    }
    if (!m_option.image.isNull()) {
        const QSizeF size = QSizeF(m_option.imageSize) * imageScale();
        const QPointF centre(x + m_option.imageSize.width() / 2.0, height() / 2.0);
        const QRectF target(centre - QPointF(size.width() / 2.0, size.height() / 2.0), size);
        painter.drawPixmap(target, m_option.image, QRectF(m_option.image.rect()));
        x += m_option.imageSize.width() + m_style.contentSpacing;
    }
    if (!m_option.text.isEmpty()) {
        painter.setFont(font());
        painter.setPen(inkColor());
        painter.drawText(QRectF(x, 0, content.right() - x + 1, height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_option.text);
    }
    if (showsFocusRing()) {
        QPen focus(Theme::color(Theme::ColorToken::accent, this), 1.5);
        painter.setPen(focus);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(Surfaces::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5.0));
    }
}

ZESelector::ZESelector(const ZESelectorStyle& style, QWidget* parent)
    : QWidget(parent)
    , m_style(style)
    , m_layout(new QBoxLayout(style.orientation == Qt::Horizontal ? QBoxLayout::LeftToRight
                                                                  : QBoxLayout::TopToBottom,
                              this)) {
    m_layout->setContentsMargins(style.padding);
    m_layout->setSpacing(style.spacing);
    if (style.orientation == Qt::Horizontal && !style.equalLengths) {
        m_layout->addStretch();
    } else if (style.orientation == Qt::Vertical) {
        m_layout->addStretch();
    }
    connect(&m_highlight, &SlidingHighlight::changed, this, qOverload<>(&QWidget::update));
}

int ZESelector::addOption(const ZESelectorOption& option) {
    const int index = int(m_buttons.size());
    auto* button = new ZESelectorButton(option, m_style, this);
    if (m_style.orientation == Qt::Vertical) {
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else if (m_style.equalLengths) {
        button->setSizePolicy(QSizePolicy::Ignored, m_style.optionThickness > 0
                                                        ? QSizePolicy::Fixed
                                                        : QSizePolicy::Expanding);
    } else {
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    if (m_style.equalLengths && m_style.orientation == Qt::Horizontal) {
        m_layout->addWidget(button, 1);
    } else {
        // Before the closing stretch.
        m_layout->insertWidget(m_layout->count() - 1, button);
    }
    m_buttons.append(button);
    connect(button, &QAbstractButton::clicked, this, [this, index] {
        if (index == m_current) {
            return;
        }
        setCurrentIndex(index, true);
        emit selected(index);
    });
    return index;
}

ZESelectorButton* ZESelector::button(int index) const {
    return index >= 0 && index < m_buttons.size() ? m_buttons.at(index) : nullptr;
}

void ZESelector::setCurrentIndex(int index, bool animated) {
    if (index < 0 || index >= m_buttons.size()) {
        index = -1;
    }
    if (index == m_current) {
        return;
    }
    const QRectF from = highlightRect();
    const HighlightMotion glide = motion();
    // From nothing selected (a page being built) everything appears in place.
    const bool glides = animated && m_current >= 0 && index >= 0;
    const std::optional<HighlightMotion> change =
        glides ? std::optional<HighlightMotion>(glide) : std::nullopt;
    for (int i = 0; i < m_buttons.size(); ++i) {
        m_buttons.at(i)->setSelected(i == index, change);
    }
    m_current = index;
    if (glides) {
        m_highlight.glide(from, glide);
    } else {
        m_highlight.jump();
    }
    update();
}

QRectF ZESelector::highlightRect() const {
    if (m_current < 0) {
        return {};
    }
    return m_highlight.rect(optionRect(m_current));
}

QRectF ZESelector::optionRect(int index) const {
    return QRectF(m_buttons.at(index)->geometry());
}

HighlightMotion ZESelector::motion() const {
    const bool reduced = m_style.reducedMotionMilliseconds > 0 && Theme::reduceMotion();
    return HighlightMotion::tab(reduced, m_style.reducedMotionMilliseconds);
}

void ZESelector::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_style.controlBackground) {
        Surfaces::paintControlBackground(painter, QRectF(rect()), this);
    }
    const QRectF highlight = highlightRect();
    if (highlight.isEmpty()) {
        return;
    }
    const double radius =
        m_style.highlightRadius < 0 ? highlight.height() / 2.0 : m_style.highlightRadius;
    painter.fillPath(Surfaces::roundedRect(highlight, radius),
                     Theme::color(m_style.highlightToken, this));
}
