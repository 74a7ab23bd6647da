// Customers for the model: they arrive at each pump at random (Poisson, `arrivalsPerHour`),
// lift a random hose, press the trigger at a realistic rate once the pump is authorised and hang
// up at a random volume or when a preset stops the pump; some pay first (prepay, preauth, as
// client kSimulatorClient). Beside them it can play the station's staff: authorise a pump that
// called for `autoAuthoriseSeconds` without a client authorising it, clear a delivery no client
// locked or cleared within `autoClearSeconds`, and order a tanker when a tank runs low.
//
// It acts only through the model's own operations, on the model's clock (Step is the model's
// onStep), so a seeded simulator on a manual clock gives the same day every time.
#pragma once

#include <cstdint>
#include <map>
#include <random>

#include "wyrlan/forecourt/model.h"

namespace wyrlan::forecourt {

struct SimulatorOptions {
    bool customers = false;
    double arrivalsPerHour = 12;       // per pump
    double autoAuthoriseSeconds = -1;  // < 0: off
    double autoClearSeconds = -1;      // < 0: off
    bool refill = true;                // a tanker comes to a tank below 20 % (with customers on)
    uint64_t seed = 0;
};

class Simulator {
public:
    Simulator(Model& model, SimulatorOptions options);

    // Runs the customers and staff from model time `from` to `to`.
    void Step(int64_t from, int64_t to);
    // A delivery completed: the simulator's own paid sales are cleared.
    void Completed(const Delivery& d);

    int64_t Arrivals() const { return arrivals_; }

private:
    enum class Phase { kAway, kPaying, kLifting, kWaiting, kFuelling, kHangingUp };
    struct Customer {
        Phase phase = Phase::kAway;
        int64_t next = 0;   // model ms of the next thing the customer does
        int32_t hose = 0;   // number
        double target = 0;  // litres wanted (postpay)
        double rate = 0;    // litres per minute of the trigger
        int16_t sale = kTypePostpay;
    };

    void Arrive(int32_t pump, Customer& c, int64_t now);
    void Act(int32_t pump, Customer& c, int64_t now);
    void Leave(Customer& c, int64_t now);
    void Staff(int64_t now);
    int64_t ExpMs(double perHour);
    double Uniform(double lo, double hi);

    Model& model_;
    SimulatorOptions options_;
    std::mt19937_64 rng_;
    std::map<int32_t, Customer> customers_;
    std::vector<int32_t> toClear_;
    int64_t arrivals_ = 0;
    int64_t nextStaff_ = 0;
};

}  // namespace wyrlan::forecourt
