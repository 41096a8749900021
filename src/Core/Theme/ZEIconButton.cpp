#include "Core/Theme/ZEIconButton.h"

#include "Core/Theme/FocusRing.h"
#include "Core/Theme/Surfaces.h"

#include <QEvent>
#include <QPainter>

ZEIconButton::ZEIconButton(ZEIcon icon, QWidget* parent, int iconSize, bool animatesOnHover)
    : QAbstractButton(parent)
    , m_iconSize(iconSize)
    , m_motion(icon, animatesOnHover) {
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&m_motion, &ZEIconMotion::changed, this, qOverload<>(&QWidget::update));
}

QSize ZEIconButton::sizeHint() const {
    return {side, side};
}

void ZEIconButton::setGlyphVisible(bool visible) {
    if (visible != m_glyphVisible) {
        m_glyphVisible = visible;
        update();
    }
}

void ZEIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(Theme::disabledOpacity);
    }
    const QRectF bounds(rect());
    const bool down = isDown();
    if (down) {
        painter.fillPath(Surfaces::roundedRect(bounds, cornerRadius),
                         Theme::color(Theme::ColorToken::hover, this));
    }
    if (m_glyphVisible) {
        const QColor glyph =
            Theme::color(down ? Theme::ColorToken::ink : Theme::ColorToken::ink2, this);
        const QRectF square(bounds.center().x() - m_iconSize / 2.0,
                            bounds.center().y() - m_iconSize / 2.0, m_iconSize, m_iconSize);
        m_motion.paint(painter, square, glyph);
    }
    if (showsFocusRing()) {
        FocusRing::paint(painter, bounds, cornerRadius, this);
    }
}

void ZEIconButton::enterEvent(QEnterEvent* event) {
    // A disabled button still hears the pointer (for its tooltip) but
    // does not answer it.
    m_motion.setHovered(isEnabled());
    QAbstractButton::enterEvent(event);
}

void ZEIconButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        if (!isEnabled()) {
            m_motion.setHovered(false);
        }
        update();
    }
    QAbstractButton::changeEvent(event);
}

void ZEIconButton::leaveEvent(QEvent* event) {
    m_motion.setHovered(false);
    QAbstractButton::leaveEvent(event);
}
