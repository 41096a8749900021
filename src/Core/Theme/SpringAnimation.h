#pragma once

#include "Core/Theme/Spring.h"

#include <QObject>
#include <QVariantAnimation>

// One animated number. A new target interrupts the running animation and
// starts from the value shown at that moment, so a quick press and release
// never jumps. Components keep one per animated property (0 = at rest,
// 1 = fully in the new state) and repaint on valueChanged.
class SpringAnimation : public QObject {
    Q_OBJECT

public:
    explicit SpringAnimation(double initial = 0.0, QObject* parent = nullptr);

    double value() const { return m_value; }
    double target() const { return m_target; }
    bool isRunning() const;

    void animateTo(double target, const Theme::Spring& spring);
    void animateTo(double target, const QEasingCurve& curve, int milliseconds);
    // Jumps to the value without animating.
    void setValue(double value);

signals:
    void valueChanged(double value);

private:
    QVariantAnimation m_animation;
    double m_value;
    double m_target;
};
