// The simulator on the model's manual clock: its customers keep every pump of the demo station
// busy through a day when someone authorises and takes payment, and give up when nobody does.
#include "wyrlan/forecourt/simulator.h"

#include "wyrlan/forecourt/tests/model_fixture.h"

namespace wyrlan::forecourt::testing {
namespace {

class SimulatorTest : public ModelTest {
protected:
    // Runs `hours` of the clock with a simulator of `options`; the deliveries completed.
    int Run(SimulatorOptions options, int hours) {
        Simulator sim(*model_, options);
        int completed = 0;
        model_->onStep = [&](int64_t from, int64_t to) { sim.Step(from, to); };
        model_->onCompleted = [&](const Delivery& d) {
            ++completed;
            sim.Completed(d);
        };
        for (int h = 0; h < hours; ++h) Step(3'600'000);
        model_->onStep = nullptr;
        model_->onCompleted = nullptr;
        arrivals_ = sim.Arrivals();
        return completed;
    }
    int64_t arrivals_ = 0;
};

TEST_F(SimulatorTest, WithStaffCustomersFillUpAllDayAndTheTankersCome) {
    SimulatorOptions o;
    o.customers = true;
    o.arrivalsPerHour = 14;
    o.autoAuthoriseSeconds = 3;
    o.autoClearSeconds = 90;
    o.seed = 11;
    const int completed = Run(o, 24);
    EXPECT_GE(completed, 1500);
    EXPECT_GE(completed, arrivals_ * 9 / 10);  // nearly every customer got fuel
    int prepaid = 0;
    for (const auto& [id, d] : model_->Deliveries()) prepaid += d.type == kTypePrepay;
    EXPECT_GT(prepaid, 0);
    for (const auto& [id, t] : model_->Tanks()) {
        EXPECT_GT(t.Gauge(), 0.1 * t.cfg.capacity) << "tank " << id << " ran dry: no tanker came";
    }
    for (const auto& [id, p] : model_->Pumps()) {
        EXPECT_LE(p.uncleared.size(), 2u) << "pump " << id << " piles up unpaid deliveries";
    }
}

// Without a console only the customers who paid first (prepay, preauth) get fuel; the others
// give up calling and the pump serves the next one.
TEST_F(SimulatorTest, WithoutAConsoleOnlyPaidCustomersGetFuel) {
    SimulatorOptions o;
    o.customers = true;
    o.arrivalsPerHour = 20;
    o.seed = 3;
    const int completed = Run(o, 4);
    EXPECT_GT(completed, 0);
    EXPECT_LT(completed, arrivals_ / 3);
    for (const auto& [id, d] : model_->Deliveries()) {
        EXPECT_TRUE(d.type == kTypePrepay || d.type == kTypePreauth)
            << "delivery " << id << " of type " << d.type;
        if (d.Completed()) {
            EXPECT_EQ(d.state, kDeliveryCleared) << "the simulator clears what its customers paid";
        }
    }
}

}  // namespace
}  // namespace wyrlan::forecourt::testing
