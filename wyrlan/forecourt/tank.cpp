/*
 * Derives a tank's status and alarms from its readings, and converts between product volume and
 * height and between observed and 15-degree volume. UpdateStatus reads Gauge(), base less draw, so
 * its level alarms reflect whatever running deliveries have drawn when it is called. LevelOf
 * prefers the tank's strapping chart and otherwise falls back on the horizontal-cylinder model of
 * CylinderVolume, which it inverts by bisection.
 */
#include "wyrlan/forecourt/tank.h"

#include <algorithm>
#include <cmath>

namespace wyrlan::forecourt {

// The state takes the first case that holds: no probe, then probe fault, then any alarm, then a
// rising drop, then a falling flow, else normal. The result is true only on a change, so a caller
// can push status only when it differs.
bool Tank::UpdateStatus() {
    const int16_t oldState = state;
    const int32_t oldAlarms = alarms;
    // Alarms are rebuilt from nothing on each call, so a condition that has ended loses its bit.
    alarms = 0;
    const double v = Gauge();
    if (cfg.capacity > 0) {
        if (v < kLowLevelFraction * cfg.capacity) alarms |= kAlarmLowLevel;
        if (v > kOverfillFraction * cfg.capacity) alarms |= kAlarmOverfill;
        if (water > kHighWaterFraction * cfg.capacity) alarms |= kAlarmHighWater;
    }
    if (probeFault) alarms |= kAlarmProbeFault;
    if (cfg.probeNo <= 0) {
        state = kTankNoProbe;
    } else if (probeFault) {
        state = kTankProbeFault;
    } else if (alarms != 0) {
        state = kTankAlarm;
    } else if (dropRemaining > 0) {
        state = kTankRising;
    } else if (flowing) {
        state = kTankFalling;
    } else {
        state = kTankNormal;
    }
    return state != oldState || alarms != oldAlarms;
}

double CylinderVolume(double capacity, double diameter, double height) {
    if (diameter <= 0 || capacity <= 0) return 0;
    // Heights outside 0..diameter are clamped, so they give an empty or full tank. At h = r,
    // acos(0) = π/2 and the root term is multiplied by 0, so the segment is πr²/2 and the result
    // is half the capacity.
    const double h = std::clamp(height, 0.0, diameter);
    const double r = diameter / 2;
    const double segment =
        r * r * std::acos((r - h) / r) - (r - h) * std::sqrt(std::max(0.0, 2 * r * h - h * h));
    return capacity * segment / (M_PI * r * r);
}

double LevelOf(const TankConfig& t, double volume) {
    if (volume <= 0) return 0;
    if (!t.chart.empty()) {
        const auto& c = t.chart;
        // The chart must be sorted by volume for lower_bound; volumes at or above its last point
        // give its top height.
        if (volume >= c.back().volume) return c.back().height;
        auto hi = std::lower_bound(c.begin(), c.end(), volume,
                                   [](const StrapPoint& p, double v) { return p.volume < v; });
        // Volumes below the first chart point take that point's height; there is no interpolation
        // down to zero.
        if (hi == c.begin()) return hi->height;
        auto lo = hi - 1;
        const double span = hi->volume - lo->volume;
        // A zero span, from two points with the same volume, returns the lower height rather than
        // dividing by zero.
        return span <= 0 ? lo->height
                         : lo->height + (hi->height - lo->height) * (volume - lo->volume) / span;
    }
    if (t.diameter <= 0 || t.capacity <= 0) return 0;
    if (volume >= t.capacity) return t.diameter;
    // The volume grows with the height: halve the interval 60 times (far below a micrometre).
    double lo = 0, hi = t.diameter;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (CylinderVolume(t.capacity, t.diameter, mid) < volume ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

double CompensatedVolume(double volume, double temperature, int16_t gradeType) {
    // Expansion per degree: petrol about 0.00095, diesel 0.00083 (grade type 2).
    const double beta = gradeType == 2 ? 0.00083 : 0.00095;
    // For example, 1000 L of petrol at 25 °C gives 1000 × (1 − 0.00095 × 10) = 990.5 L; below 15
    // °C the volume grows.
    return volume * (1.0 - beta * (temperature - 15.0));
}

}  // namespace wyrlan::forecourt
