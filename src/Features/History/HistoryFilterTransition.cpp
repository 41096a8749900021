#include "Features/History/HistoryFilterTransition.h"

#include "Core/Theme/SlidingHighlight.h"
#include "Core/Theme/Surfaces.h"
#include "Core/Theme/Theme.h"

#include <QPainter>

#include <algorithm>

HistoryFilterTransition::Frame HistoryFilterTransition::frame(double progress, bool movesForward,
                                                              bool reduceMotion) {
    const double side = movesForward ? 1.0 : -1.0;
    Frame frame;
    frame.incomingOpacity = std::clamp(progress, 0.0, 1.0);
    frame.outgoingOpacity = 1.0 - frame.incomingOpacity;
    if (!reduceMotion) {
        // The spring may overshoot: the offsets follow it, the opacities
        // stop at their ends.
        frame.incomingOffset = side * insertionDistance * (1.0 - progress);
        frame.outgoingOffset = -side * removalDistance * progress;
    }
    return frame;
}

HistoryFilterTransition::HistoryFilterTransition(QWidget* parent)
    : QWidget(parent) {
    // It covers everything under it with the window's backdrop.
    setAttribute(Qt::WA_OpaquePaintEvent);
    hide();
    connect(&m_progress, &SpringAnimation::valueChanged, this, [this](double value) {
        update();
        if (value >= 1.0 && !m_progress.isRunning()) {
            hide();
        }
    });
}

void HistoryFilterTransition::start(const QPixmap& outgoing, const QPixmap& incoming,
                                    bool movesForward) {
    m_outgoing = outgoing;
    m_incoming = incoming;
    m_movesForward = movesForward;
    m_reduceMotion = Theme::reduceMotion();
    m_progress.setValue(0.0);
    const HighlightMotion motion = HighlightMotion::tab(m_reduceMotion, reducedMotionMilliseconds);
    m_progress.animateTo(1.0, motion.curve, motion.milliseconds);
    raise();
    show();
    update();
}

HistoryFilterTransition::Frame HistoryFilterTransition::currentFrame() const {
    return frame(m_progress.value(), m_movesForward, m_reduceMotion);
}

void HistoryFilterTransition::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Surfaces::paintWindowBackground(painter, QRectF(rect()), this);
    const Frame now = currentFrame();
    painter.setOpacity(now.outgoingOpacity);
    painter.drawPixmap(QPointF(now.outgoingOffset, 0), m_outgoing);
    painter.setOpacity(now.incomingOpacity);
    painter.drawPixmap(QPointF(now.incomingOffset, 0), m_incoming);
}
