#include "Core/Theme/ZESwitch.h"

#include "Core/Theme/FocusRing.h"
#include "Core/Theme/Surfaces.h"
#include "Core/Theme/Theme.h"

#include <QPainter>

#include <algorithm>

namespace {

QColor mix(const QColor& from, const QColor& to, double amount) {
    const float t = float(std::clamp(amount, 0.0, 1.0));
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t,
                            from.greenF() + (to.greenF() - from.greenF()) * t,
                            from.blueF() + (to.blueF() - from.blueF()) * t,
                            from.alphaF() + (to.alphaF() - from.alphaF()) * t);
}

} // namespace

ZESwitch::ZESwitch(QWidget* parent)
    : QAbstractButton(parent)
    , m_position(0.0) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&m_position, &SpringAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

QSize ZESwitch::sizeHint() const {
    return {trackWidth, trackHeight};
}

// Set from code: the knob stands where the state says.
void ZESwitch::checkStateSet() {
    QAbstractButton::checkStateSet();
    m_position.setValue(isChecked() ? 1.0 : 0.0);
}

// Flipped by the user: the knob slides.
void ZESwitch::nextCheckState() {
    QAbstractButton::nextCheckState();
    m_position.animateTo(isChecked() ? 1.0 : 0.0, Theme::Motion::press);
}

void ZESwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(0.4);
    }
    const QRectF track(QPointF((width() - trackWidth) / 2.0, (height() - trackHeight) / 2.0),
                       QSizeF(trackWidth, trackHeight));
    const double t = position();
    const QColor off = Theme::color(Theme::ColorToken::inset, this);
    const QColor on = Theme::color(Theme::ColorToken::accent, this);
    painter.fillPath(Surfaces::roundedRect(track, trackHeight / 2.0), mix(off, on, t));
    // The off track is faint on a card: a hairline keeps its shape.
    QColor outline = Theme::color(Theme::ColorToken::ink3, this);
    outline.setAlphaF(float(0.35 * (1.0 - std::clamp(t, 0.0, 1.0))));
    painter.setPen(QPen(outline, 1.0));
    painter.drawPath(
        Surfaces::roundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), trackHeight / 2.0));

    const double knob = trackHeight - 2.0 * knobInset;
    const double travel = trackWidth - 2.0 * knobInset - knob;
    const QRectF knobRect(track.left() + knobInset + travel * t, track.top() + knobInset, knob,
                          knob);
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(knobRect);

    if (showsFocusRing()) {
        painter.setPen(QPen(Theme::color(Theme::ColorToken::accent, this), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(
            Surfaces::roundedRect(track.adjusted(-2, -2, 2, 2), trackHeight / 2.0 + 2.0));
    }
}
