#include "Core/Theme/Spring.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <numbers>
#include <utility>

namespace Theme {

namespace {

constexpr double settleTolerance = 0.001;

// QEasingCurve takes a plain function pointer, so each distinct spring gets
// one slot with its own function.
constexpr std::size_t slotCount = 16;
struct Slot {
    Spring spring;
    double duration = 1.0;
};
std::array<Slot, slotCount> springSlots;
std::size_t usedSlots = 0;
std::mutex slotsMutex;

template <std::size_t Index> qreal slotCurve(qreal progress) {
    const Slot& slot = springSlots[Index];
    if (progress >= 1.0) {
        return 1.0;
    }
    return slot.spring.progress(progress * slot.duration);
}

template <std::size_t... Indexes>
constexpr std::array<QEasingCurve::EasingFunction, slotCount>
makeSlotCurves(std::index_sequence<Indexes...>) {
    return {&slotCurve<Indexes>...};
}

constexpr auto slotCurves = makeSlotCurves(std::make_index_sequence<slotCount>{});

double angularFrequency(const Spring& spring) {
    return 2.0 * std::numbers::pi / std::max(spring.response, 0.001);
}

} // namespace

double Spring::progress(double seconds) const {
    if (seconds <= 0.0) {
        return 0.0;
    }
    const double omega = angularFrequency(*this);
    const double zeta = std::max(dampingFraction, 0.0);
    if (zeta < 1.0) {
        const double damped = omega * std::sqrt(1.0 - zeta * zeta);
        const double envelope = std::exp(-zeta * omega * seconds);
        return 1.0 - envelope * (std::cos(damped * seconds) +
                                 zeta * omega / damped * std::sin(damped * seconds));
    }
    if (zeta == 1.0) {
        return 1.0 - std::exp(-omega * seconds) * (1.0 + omega * seconds);
    }
    const double root = omega * std::sqrt(zeta * zeta - 1.0);
    const double fast = -zeta * omega - root;
    const double slow = -zeta * omega + root;
    return 1.0 -
           (fast * std::exp(slow * seconds) - slow * std::exp(fast * seconds)) / (fast - slow);
}

double Spring::settlingDuration() const {
    // Walks forward until the spring stays within the tolerance; the
    // oscillation's envelope bounds how far it can still swing.
    const double omega = angularFrequency(*this);
    const double zeta = std::max(dampingFraction, 0.0);
    if (zeta < 1.0) {
        const double amplitude = 1.0 / std::sqrt(1.0 - zeta * zeta);
        return std::min(60.0, std::log(amplitude / settleTolerance) / (zeta * omega + 1e-9));
    }
    double seconds = 0.0;
    while (std::abs(1.0 - progress(seconds)) > settleTolerance && seconds < 60.0) {
        seconds += 0.001;
    }
    return seconds;
}

int Spring::durationMilliseconds() const {
    return std::max(1, static_cast<int>(std::ceil(settlingDuration() * 1000.0)));
}

double Spring::peak() const {
    const double zeta = dampingFraction;
    if (zeta >= 1.0) {
        return 1.0;
    }
    if (zeta <= 0.0) {
        return 2.0;
    }
    return 1.0 + std::exp(-std::numbers::pi * zeta / std::sqrt(1.0 - zeta * zeta));
}

QEasingCurve Spring::easingCurve() const {
    std::lock_guard lock(slotsMutex);
    std::size_t index = 0;
    while (index < usedSlots && !(springSlots[index].spring == *this)) {
        ++index;
    }
    if (index == usedSlots) {
        // The design system knows a handful of springs; more is a mistake.
        Q_ASSERT_X(usedSlots < slotCount, "Spring::easingCurve", "too many distinct springs");
        if (usedSlots == slotCount) {
            return QEasingCurve(QEasingCurve::OutCubic);
        }
        springSlots[usedSlots] = {*this, settlingDuration()};
        ++usedSlots;
    }
    QEasingCurve curve;
    curve.setCustomType(slotCurves[index]);
    return curve;
}

} // namespace Theme
