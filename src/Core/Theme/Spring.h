#pragma once

#include <QEasingCurve>

namespace Theme {

// A damped spring that moves a value from its start to its target, given
// like the platform animations it stands for: the response (the period of
// the undamped oscillation, seconds), the damping fraction (1 = critically
// damped; below 1 it overshoots) and the blend duration (kept for
// completeness; an interrupted animation restarts from the current value
// without blending velocities).
struct Spring {
    double response = 0.5;
    double dampingFraction = 0.825;
    double blendDuration = 0.0;

    // Progress of the spring t seconds after it started, from 0 towards 1
    // (beyond 1 while it overshoots).
    double progress(double seconds) const;
    // How long the spring takes to settle within 0.1 % of its target.
    double settlingDuration() const;
    int durationMilliseconds() const;
    // The largest progress the spring reaches (1 when it does not overshoot).
    double peak() const;
    // An easing curve over settlingDuration() that ends exactly at 1.
    QEasingCurve easingCurve() const;

    friend bool operator==(const Spring&, const Spring&) = default;
};

} // namespace Theme
