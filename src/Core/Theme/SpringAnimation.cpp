#include "Core/Theme/SpringAnimation.h"

SpringAnimation::SpringAnimation(double initial, QObject* parent)
    : QObject(parent)
    , m_value(initial)
    , m_target(initial) {
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (m_animation.state() != QAbstractAnimation::Running) {
            return;
        }
        m_value = value.toDouble();
        emit valueChanged(m_value);
    });
    connect(&m_animation, &QVariantAnimation::finished, this, [this] {
        m_value = m_target;
        emit valueChanged(m_value);
    });
}

bool SpringAnimation::isRunning() const {
    return m_animation.state() == QAbstractAnimation::Running;
}

void SpringAnimation::animateTo(double target, const Theme::Spring& spring) {
    animateTo(target, spring.easingCurve(), spring.durationMilliseconds());
}

void SpringAnimation::animateTo(double target, const QEasingCurve& curve, int milliseconds) {
    if (target == m_target && (isRunning() || m_value == target)) {
        return;
    }
    m_animation.stop();
    m_target = target;
    if (m_value == target) {
        return;
    }
    m_animation.setStartValue(m_value);
    m_animation.setEndValue(target);
    m_animation.setEasingCurve(curve);
    m_animation.setDuration(std::max(1, milliseconds));
    m_animation.start();
}

void SpringAnimation::setValue(double value) {
    m_animation.stop();
    m_target = value;
    if (m_value != value) {
        m_value = value;
        emit valueChanged(m_value);
    }
}
