#include "Core/Theme/SlidingHighlight.h"

HighlightMotion HighlightMotion::along(const Theme::Spring& spring) {
    HighlightMotion motion;
    motion.curve = spring.easingCurve();
    motion.milliseconds = spring.durationMilliseconds();
    return motion;
}

HighlightMotion HighlightMotion::easeOut(int milliseconds) {
    HighlightMotion motion;
    motion.curve = Theme::Motion::easeOut();
    motion.milliseconds = milliseconds;
    return motion;
}

HighlightMotion HighlightMotion::tab(bool reduceMotion, int reducedMilliseconds) {
    return reduceMotion ? easeOut(reducedMilliseconds) : along(Theme::Motion::tab);
}

SlidingHighlight::SlidingHighlight(QObject* parent)
    : QObject(parent)
    , m_progress(1.0) {
    connect(&m_progress, &SpringAnimation::valueChanged, this, &SlidingHighlight::changed);
}

QRectF SlidingHighlight::rect(const QRectF& target) const {
    const double t = m_progress.value();
    if (t >= 1.0 && !m_progress.isRunning()) {
        return target;
    }
    const auto mix = [t](double from, double to) {
        return from + (to - from) * t;
    };
    return QRectF(
        QPointF(mix(m_from.left(), target.left()), mix(m_from.top(), target.top())),
        QPointF(mix(m_from.right(), target.right()), mix(m_from.bottom(), target.bottom())));
}

void SlidingHighlight::glide(const QRectF& from, const HighlightMotion& motion) {
    m_from = from;
    m_milliseconds = motion.milliseconds;
    m_progress.setValue(0.0);
    if (from.isEmpty()) {
        // Nothing to glide from: appear in place.
        m_progress.setValue(1.0);
        return;
    }
    m_progress.animateTo(1.0, motion.curve, motion.milliseconds);
}

void SlidingHighlight::jump() {
    m_progress.setValue(1.0);
}
