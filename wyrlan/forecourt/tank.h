// One tank and its gauge. The gauge volume is `base` less what the deliveries running from the
// tank have taken so far (`draw`): `base` falls by a delivery's volume when it completes, rises
// with a drop over the drop's duration and falls with a leak, so that a delivery's fuel leaves
// the tank exactly once. The theoretical (book) volume moves by deliveries and drops only.
#pragma once

#include <cstdint>

#include "wyrlan/forecourt/clock.h"
#include "wyrlan/forecourt/codes.h"
#include "wyrlan/forecourt/config.h"

namespace wyrlan::forecourt {

struct Tank {
    TankConfig cfg;
    double base = 0;           // gauge volume but for the running deliveries
    double draw = 0;           // taken by running deliveries (recomputed each step)
    double theo = 0;           // book volume
    double water = 0;          // water volume under the product
    double temperature = 15;   // degrees Celsius
    double dropRemaining = 0;  // of a running drop, still to arrive
    double dropRatePerMs = 0;
    double leakPerMs = 0;
    bool probeFault = false;
    bool flowing = false;  // a hose of the tank gave fuel in the last step
    int16_t state = kTankNormal;
    int32_t alarms = 0;

    // What the last tank status event carried, and when (gates the pushes).
    PushGate pushGate;
    double pushedVolume = -1;
    int16_t pushedState = -1;
    int32_t pushedAlarms = -1;
    double savedBase = -1;  // `base` as last recorded

    double Gauge() const { return base - draw; }
    // Recomputes state and alarms from the readings; true when either changed.
    bool UpdateStatus();
};

// Volume of a horizontal cylinder holding `capacity` when full, filled to `height`.
double CylinderVolume(double capacity, double diameter, double height);

// The product height that holds `volume` in the tank: through its chart when it has one, else
// through the cylinder of its diameter and capacity. 0 for a tank without geometry.
double LevelOf(const TankConfig& t, double volume);

// Volume at 15 degrees of `volume` at `temperature` (product of grade type `gradeType`).
double CompensatedVolume(double volume, double temperature, int16_t gradeType);

}  // namespace wyrlan::forecourt
