/*
 * Drives simulated customers and staff through the model. Each Step keeps one Customer per pump
 * and moves it through its phases: away, paying or lifting, waiting or fuelling, and hanging up. A
 * customer acts only once its next time is due. Once a model second, Staff clears finished
 * deliveries, authorises waiting pumps and orders tank refills. Completed queues the simulator's
 * own paid deliveries for Staff to clear.
 */
#include "wyrlan/forecourt/simulator.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace wyrlan::forecourt {

namespace {

constexpr int64_t kSecond = 1000;
constexpr int64_t kPatienceCalling = 180 * kSecond;  // a customer left calling gives up
constexpr int64_t kPatienceStopped = 300 * kSecond;  // ... or stopped by the console
// For example, a 50,000 L tank down to 9,000 L is below 20% and gets 26,000 L to reach 70%.
constexpr double kLowTank = 0.20, kRefillTo = 0.70;

}  // namespace

// A seed of 0 draws one from random_device; a non-zero seed repeats the same random sequence.
Simulator::Simulator(Model& model, SimulatorOptions options)
    : model_(model),
      options_(options),
      rng_(options.seed ? options.seed : std::random_device{}()) {}

// Waiting time with mean 3,600,000 / perHour ms; for example, 12 an hour averages 5 minutes. The
// result is capped and offset by 1 so it is never 0. A rate of 0 or less gives a quarter of
// INT64_MAX, so that adding it to now cannot overflow.
int64_t Simulator::ExpMs(double perHour) {
    if (perHour <= 0) return INT64_MAX / 4;
    std::exponential_distribution<double> d(perHour / 3'600'000.0);
    return static_cast<int64_t>(std::min(d(rng_), 1e12)) + 1;
}

double Simulator::Uniform(double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng_);
}

void Simulator::Step(int64_t, int64_t to) {
    const int64_t now = to;
    if (options_.customers) {
        for (const auto& [id, p] : model_.Pumps()) {
            // A pump seen for the first time gets a customer whose first arrival is drawn from
            // now.
            auto [it, fresh] = customers_.try_emplace(id);
            if (fresh) it->second.next = now + ExpMs(options_.arrivalsPerHour);
            if (now >= it->second.next) Act(id, it->second, now);
        }
        // Customers of pumps no longer in the model are dropped.
        std::erase_if(customers_, [&](const auto& c) { return !model_.Pumps().count(c.first); });
    }
    // Staff runs at most once per model second, however often Step is called.
    if (now >= nextStaff_) {
        nextStaff_ = now + kSecond;
        Staff(now);
    }
}

void Simulator::Completed(const Delivery& d) {
    // Only prepay and preauth deliveries the simulator reserved are queued; postpay ones wait for
    // autoClear or another client.
    if (d.reservedBy == kSimulatorClient && (d.type == kTypePrepay || d.type == kTypePreauth))
        toClear_.push_back(d.id);
}

void Simulator::Arrive(int32_t pump, Customer& c, int64_t now) {
    const Pump& p = model_.Pumps().at(pump);
    std::vector<int32_t> hoses;
    for (const auto& [id, h] : model_.Hoses())
        if (h.cfg.pumpId == pump && h.cfg.enabled) hoses.push_back(h.cfg.number);
    if (hoses.empty()) {
        Leave(c, now);
        return;
    }
    ++arrivals_;
    c.hose = hoses[std::uniform_int_distribution<size_t>(0, hoses.size() - 1)(rng_)];
    // Targets fall between 5 and 60 litres at two decimals, and trigger rates between 25 and 45
    // L/min.
    c.target = std::round(Uniform(5, 60) * 100) / 100;
    c.rate = Uniform(25, 45);
    c.sale = kTypePostpay;
    const double pick = Uniform(0, 1);
    // Bit n-1 allows hose n; a hose above 15 allows all eight bits.
    const int16_t mask = static_cast<int16_t>(c.hose <= 15 ? 1 << (c.hose - 1) : 255);
    // About 10% try prepay and 10% preauth. If prepay is not allowed, that 10% also tries preauth,
    // and any refused authorisation leaves a postpay sale.
    if (pick < 0.10 && p.cfg.prepayAllowed) {
        // Prepay money is 20, 30, ... 70.
        const double money = 10.0 * std::floor(Uniform(2, 8));
        if (model_.ReservedAuthorise(kSimulatorClient, pump, kTypePrepay, kLimitValue, money, mask,
                                     0) == 0)
            c.sale = kTypePrepay;
    } else if (pick < 0.20 && p.cfg.preauthAllowed) {
        if (model_.ReservedAuthorise(kSimulatorClient, pump, kTypePreauth, kLimitValue, 100.0, mask,
                                     0) == 0)
            c.sale = kTypePreauth;
    }
    // A paid customer walks back from the kiosk; the others lift at once.
    c.phase = c.sale == kTypePostpay ? Phase::kLifting : Phase::kPaying;
    c.next = now + static_cast<int64_t>(
                       Uniform(c.sale == kTypePostpay ? 1 : 3, c.sale == kTypePostpay ? 3 : 10) *
                       kSecond);
}

void Simulator::Leave(Customer& c, int64_t now) {
    c.phase = Phase::kAway;
    c.next = now + ExpMs(options_.arrivalsPerHour);
}

void Simulator::Act(int32_t pump, Customer& c, int64_t now) {
    const Pump& p = model_.Pumps().at(pump);
    switch (c.phase) {
        case Phase::kAway:
            // A customer arrives only at an idle, unreserved pump with every nozzle hung up;
            // otherwise the pump is checked again in 5 s.
            if (p.state == kPumpIdle && !p.NozzleOut() && p.reserve == kReserveNone) {
                Arrive(pump, c, now);
            } else {
                c.next = now + 5 * kSecond;  // busy: the next customer waits
            }
            return;
        case Phase::kPaying:
        case Phase::kLifting:
            if (model_.LiftNozzle(pump, c.hose) != 0) {
                Leave(c, now);
                return;
            }
            // The trigger is pressed right after lifting; the pump may wait for authorisation,
            // which the waiting phase polls.
            model_.SetFlow(pump, c.rate);
            c.phase = Phase::kWaiting;
            c.next = now + kSecond;
            return;
        case Phase::kWaiting:
        case Phase::kFuelling: {
            // Waiting and fuelling customers are checked every half second.
            c.next = now + kSecond / 2;
            const Delivery* d = nullptr;
            if (p.delivery) {
                auto it = model_.Deliveries().find(p.delivery);
                if (it != model_.Deliveries().end()) d = &it->second;
            }
            const bool limited = c.sale != kTypePostpay;
            switch (p.state) {
                case kPumpStarting:
                case kPumpDelivering:
                case kPumpLimitNear:
                    c.phase = Phase::kFuelling;
                    // Postpay customers stop at their target, while paid ones run until the pump
                    // ends at its limit.
                    if (!limited && d && d->volume >= c.target) {
                        model_.SetFlow(pump, 0);
                        c.phase = Phase::kHangingUp;
                        c.next = now + static_cast<int64_t>(Uniform(2, 5) * kSecond);
                    } else if (!limited && d && c.target - d->volume < c.rate / 60.0) {
                        // Eases off the trigger for the last litre, as people do.
                        model_.SetFlow(pump, std::max(1.0, (c.target - d->volume) * 60.0));
                    }
                    return;
                case kPumpCalling:
                    // Patience is measured from the pump's own state change.
                    if (now - p.stateSince >= kPatienceCalling) {
                        model_.HangUpNozzle(pump);
                        Leave(c, now);
                    }
                    return;
                case kPumpStopped:
                    if (now - p.stateSince >= kPatienceStopped) {
                        model_.HangUpNozzle(pump);
                        Leave(c, now);
                    }
                    return;
                case kPumpFinished:
                case kPumpNozzleLeftOut:
                    c.phase = Phase::kHangingUp;
                    c.next = now + static_cast<int64_t>(Uniform(2, 5) * kSecond);
                    return;
                default:
                    // Faulted, locked out, suspended or no nozzle any more: the customer goes.
                    if (p.NozzleOut()) model_.HangUpNozzle(pump);
                    Leave(c, now);
                    return;
            }
        }
        case Phase::kHangingUp:
            if (p.NozzleOut()) model_.HangUpNozzle(pump);
            Leave(c, now);
            return;
    }
}

void Simulator::Staff(int64_t now) {
    // Deliveries queued by Completed are cleared first.
    for (int32_t id : toClear_) model_.ClearDelivery(kSimulatorClient, id, -1, false);
    toClear_.clear();
    if (options_.autoAuthoriseSeconds >= 0) {
        // A negative autoAuthoriseSeconds disables this; 0 authorises calling pumps at the next
        // staff tick. Pumps are collected first, so Authorise runs outside the loop over Pumps().
        const int64_t wait = static_cast<int64_t>(options_.autoAuthoriseSeconds * kSecond);
        std::vector<int32_t> calling;
        for (const auto& [id, p] : model_.Pumps())
            if (p.state == kPumpCalling && now - p.stateSince >= wait) calling.push_back(id);
        for (int32_t id : calling) model_.Authorise(kSimulatorClient, id);
    }
    if (options_.autoClearSeconds >= 0) {
        const double date = model_.Clock().Date();
        std::vector<int32_t> due;
        for (const auto& [pid, p] : model_.Pumps()) {
            for (int32_t id : p.uncleared) {
                const Delivery& d = model_.Deliveries().at(id);
                // Dates are in days, so multiplying by 86400 gives seconds; for example, 0.001 day
                // is 86.4 s. Locked deliveries are skipped.
                if (d.lockedBy == kNobody &&
                    (date - d.completedDate) * 86400.0 >= options_.autoClearSeconds)
                    due.push_back(id);
            }
        }
        for (int32_t id : due) model_.ClearDelivery(kSimulatorClient, id, -1, false);
    }
    if (options_.customers && options_.refill) {
        std::vector<std::pair<int32_t, double>> low;
        for (const auto& [id, t] : model_.Tanks())
            if (t.cfg.capacity > 0 && t.dropRemaining <= 0 && t.Gauge() < kLowTank * t.cfg.capacity)
                low.emplace_back(id, kRefillTo * t.cfg.capacity - t.Gauge());
        // The result is not checked; with no minutes, the drop runs at the default rate.
        for (auto [id, litres] : low) model_.TankDrop(id, litres, 0, u"Tanker (simulated)");
    }
}

}  // namespace wyrlan::forecourt
