#include "Core/Theme/ZEButton.h"

#include "Core/Theme/FocusRing.h"
#include "Core/Theme/Surfaces.h"
#include "Core/Theme/ZEPixelLoader.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace {

constexpr int iconGap = 5;

int iconSide(const ZEButtonStyle& style) {
    return style.compact ? 12 : 14;
}

} // namespace

int ZEButtonStyle::height() const {
    return compact ? 26 : 32;
}

int ZEButtonStyle::horizontalPadding() const {
    return compact ? 9 : 12;
}

QFont ZEButtonStyle::font() const {
    return compact ? Theme::font(Theme::TypeStyle::caption, QFont::Medium) : Theme::bodyMedium();
}

Theme::ColorToken ZEButtonStyle::labelToken() const {
    switch (kind) {
    case Kind::primary:
        return Theme::ColorToken::accentForeground;
    case Kind::secondary:
    case Kind::ghost:
        return Theme::ColorToken::ink;
    case Kind::danger:
        return Theme::ColorToken::red;
    }
    return Theme::ColorToken::ink;
}

std::optional<QColor> ZEButtonStyle::background(Theme::Appearance appearance) const {
    switch (kind) {
    case Kind::primary:
        return Theme::color(Theme::ColorToken::accent, appearance);
    case Kind::secondary:
        return Theme::color(Theme::ColorToken::inset, appearance);
    case Kind::ghost:
        return std::nullopt;
    case Kind::danger: {
        QColor red = Theme::color(Theme::ColorToken::red, appearance);
        red.setAlphaF(red.alphaF() * 0.15f);
        return red;
    }
    }
    return std::nullopt;
}

ZEButton::ZEButton(const QString& text, ZEButtonStyle style, QWidget* parent)
    : QAbstractButton(parent)
    , m_style(style) {
    setText(text);
    setFont(m_style.font());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(this, &QAbstractButton::pressed, this, &ZEButton::syncPressed);
    connect(this, &QAbstractButton::released, this, &ZEButton::syncPressed);
    connect(&m_press, &SpringAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void ZEButton::setButtonStyle(ZEButtonStyle style) {
    if (style == m_style) {
        return;
    }
    m_style = style;
    setFont(m_style.font());
    updateGeometry();
    update();
}

void ZEButton::setIcon(std::optional<ZEIcon> icon) {
    m_icon = icon;
    updateGeometry();
    update();
}

void ZEButton::setLoading(bool loading) {
    if (loading == isLoading()) {
        return;
    }
    if (loading && m_loader == nullptr) {
        m_loader = new ZEPixelLoader(m_style.labelToken(), this);
        m_loader->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_loader->setVisible(loading);
    placeLoader();
    updateGeometry();
    update();
}

bool ZEButton::isLoading() const {
    return m_loader != nullptr && !m_loader->isHidden();
}

QRectF ZEButton::leadingSlot() const {
    const QRectF bounds(rect());
    const QFontMetrics metrics(m_style.font());
    const int side = iconSide(m_style);
    const int contentWidth =
        metrics.horizontalAdvance(text()) + side + (text().isEmpty() ? 0 : iconGap);
    return {bounds.center().x() - contentWidth / 2.0, bounds.center().y() - side / 2.0,
            double(side), double(side)};
}

void ZEButton::placeLoader() {
    if (!isLoading()) {
        return;
    }
    const QRectF slot = leadingSlot();
    m_loader->move(int(std::round(slot.center().x() - ZEPixelLoader::side / 2.0)),
                   int(std::round(slot.center().y() - ZEPixelLoader::side / 2.0)));
}

void ZEButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    placeLoader();
}

QSize ZEButton::sizeHint() const {
    const QFontMetrics metrics(m_style.font());
    int width = metrics.horizontalAdvance(text()) + 2 * m_style.horizontalPadding();
    if (hasLeadingSlot()) {
        width += iconSide(m_style) + (text().isEmpty() ? 0 : iconGap);
    }
    return {width, m_style.height()};
}

QSize ZEButton::minimumSizeHint() const {
    return sizeHint();
}

void ZEButton::syncPressed() {
    m_press.animateTo(isDown() ? 1.0 : 0.0, Theme::Motion::press);
}

void ZEButton::paintEvent(QPaintEvent*) {
    // setDown() from code changes the state without a signal.
    if ((isDown() ? 1.0 : 0.0) != m_press.target()) {
        syncPressed();
    }
    const double amount = m_press.value();
    const Theme::Appearance appearance = Theme::appearance(this);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(Theme::disabledOpacity);
    }
    const QRectF bounds(rect());
    if (amount != 0.0) {
        const double scale = 1.0 + (pressedScale - 1.0) * amount;
        painter.translate(bounds.center());
        painter.scale(scale, scale);
        painter.translate(-bounds.center());
    }

    if (auto fill = m_style.background(appearance)) {
        const double opacity = 1.0 + (pressedFillOpacity - 1.0) * amount;
        fill->setAlphaF(static_cast<float>(std::clamp(fill->alphaF() * opacity, 0.0, 1.0)));
        painter.fillPath(Surfaces::roundedRect(bounds, cornerRadius), *fill);
    }

    const QColor label = Theme::color(m_style.labelToken(), appearance);
    const QFontMetrics metrics(m_style.font());
    const int textWidth = metrics.horizontalAdvance(text());
    const int side = iconSide(m_style);
    const int contentWidth =
        textWidth + (hasLeadingSlot() ? side + (text().isEmpty() ? 0 : iconGap) : 0);
    double x = bounds.center().x() - contentWidth / 2.0;
    if (hasLeadingSlot()) {
        // The text may have changed since the loader was placed.
        placeLoader();
        if (!isLoading()) {
            const QRectF iconRect(x, bounds.center().y() - side / 2.0, side, side);
            ZEIcons::paint(painter, *m_icon, iconRect, label);
        }
        x += side + iconGap;
    }
    painter.setFont(m_style.font());
    painter.setPen(label);
    painter.drawText(QRectF(x, bounds.top(), textWidth + 1, bounds.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());

    if (showsFocusRing()) {
        painter.resetTransform();
        FocusRing::paint(painter, bounds, cornerRadius, this);
        if (m_style.kind == ZEButtonStyle::Kind::primary) {
            // An accent ring on an accent fill needs a line of the label's
            // colour inside it to be seen.
            const double ring = FocusRing::width;
            QPen line(label, 1.0);
            painter.setPen(line);
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(Surfaces::roundedRect(
                bounds.adjusted(ring + 0.5, ring + 0.5, -ring - 0.5, -ring - 0.5),
                cornerRadius - ring - 0.5));
        }
    }
}

void ZEButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        update();
    }
    QAbstractButton::changeEvent(event);
}
