#include "Core/Theme/ZEPixelLoader.h"

#include <QPainter>

#include <cmath>
#include <numbers>

ZEPixelLoader::ZEPixelLoader(Theme::ColorToken tint, QWidget* parent)
    : QWidget(parent)
    , m_tint(tint) {
    setUp();
}

ZEPixelLoader::ZEPixelLoader(const QColor& tint, QWidget* parent)
    : QWidget(parent)
    , m_tint(tint) {
    setUp();
}

void ZEPixelLoader::setUp() {
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
    m_turn.setStartValue(0);
    m_turn.setEndValue(spokes);
    m_turn.setDuration(revolutionMilliseconds);
    m_turn.setLoopCount(-1);
    connect(&m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const int phase = value.toInt() % spokes;
        if (phase != m_phase) {
            m_phase = phase;
            update();
        }
    });
}

QColor ZEPixelLoader::tint() const {
    if (const auto* token = std::get_if<Theme::ColorToken>(&m_tint)) {
        return Theme::color(*token, this);
    }
    return std::get<QColor>(m_tint);
}

bool ZEPixelLoader::isSpinning() const {
    return m_turn.state() == QAbstractAnimation::Running;
}

QSize ZEPixelLoader::sizeHint() const {
    return {side, side};
}

void ZEPixelLoader::showEvent(QShowEvent* event) {
    m_turn.start();
    QWidget::showEvent(event);
}

void ZEPixelLoader::hideEvent(QHideEvent* event) {
    m_turn.stop();
    QWidget::hideEvent(event);
}

void ZEPixelLoader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inside a disabled button it fades with the button.
    if (!isEnabled()) {
        painter.setOpacity(Theme::disabledOpacity);
    }
    const QPointF centre = QRectF(rect()).center();
    const double radius = std::min(width(), height()) / 2.0;
    QPen pen(tint());
    pen.setWidthF(radius * 0.26);
    pen.setCapStyle(Qt::RoundCap);
    const QColor base = tint();
    for (int i = 0; i < spokes; ++i) {
        // The spoke at the phase is full strength, the ones behind it fade.
        const int age = (m_phase - i + spokes) % spokes;
        QColor spoke = base;
        spoke.setAlphaF(static_cast<float>(base.alphaF() * (1.0 - 0.8 * age / (spokes - 1))));
        pen.setColor(spoke);
        painter.setPen(pen);
        const double angle = 2.0 * std::numbers::pi * i / spokes - std::numbers::pi / 2.0;
        const QPointF direction(std::cos(angle), std::sin(angle));
        painter.drawLine(centre + direction * radius * 0.45, centre + direction * radius * 0.86);
    }
}
