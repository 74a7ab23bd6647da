// What a delivery pushes to the sessions, through libQuendril: the plain logons' default mask
// (3143, the component's) carries pump status, deliveries and tank status; running figures come
// at a bounded rate, with the flow rates, and the final figures always.
#include <set>

#include "wyrlan/forecourt/tests/live_fixture.h"

namespace wyrlan::forecourt::testing {
namespace {

class Events : public LiveForecourt {};

TEST_F(Events, TheDefaultMaskCarriesPumpsDeliveriesAndTanks) {
    int32_t plain = 0, tanksOnly = 0;
    quendril_test::Text host(server_.Address().c_str());
    ASSERT_EQ(ClientLogonExMT(&plain, 9, 1, host.get(), server_.CallPort(), server_.EventsPort(), 5000, -1,
                              0, 1024),
              0);
    ASSERT_EQ(LogOn(&tanksOnly, 10, 1 << 12), 0);  // bit 12: tank status alone
    const int32_t id = Deliver(1, 1, 5.0);
    ASSERT_NE(id, 0);
    Step(1500);  // the tank settles and is pushed

    auto kinds = [](const std::vector<LiveEvent>& events) {
        std::set<int16_t> k;
        for (auto& e : events) k.insert(e.kind);
        return k;
    };
    EXPECT_EQ(kinds(Drain(plain)), (std::set<int16_t>{1, 2, 13}));
    EXPECT_EQ(kinds(Drain(tanksOnly)), (std::set<int16_t>{13}));
    ClientLogoffMT(&plain);
    ClientLogoffMT(&tanksOnly);
}

TEST_F(Events, RunningFiguresComeAtABoundedRateAndTheFinalOnesAlways) {
    ASSERT_EQ(QuendrilLiftNozzleMT(s_, 2, 1), 0);
    ASSERT_EQ(Call("Authorise", {Value::I32(2)}), 0);
    ASSERT_EQ(QuendrilSetFlowMT(s_, 2, 45), 0);
    Drain();
    for (int i = 0; i < 100; ++i) Step(100);  // ten seconds in steps of 100 ms
    std::vector<LiveEvent> running;
    for (auto& e : Drain())
        if (e.kind == 1 && e.I("PumpID") == 2) running.push_back(e);
    EXPECT_GE(running.size(), 30u);  // every 250 ms of the clock: 40, less the ramp's first
    EXPECT_LE(running.size(), 41u);
    EXPECT_GT(running.back().D("CurFlowRate"), 40.0);
    EXPECT_GT(running.back().D("PeakFlowRate"), 40.0);
    EXPECT_GT(running.back().D("Volume"), running.front().D("Volume"));

    const double shown = Status(2)["Volume"].AsDouble();
    ASSERT_EQ(QuendrilHangUpNozzleMT(s_, 2), 0);
    std::vector<LiveEvent> after = Drain();
    bool final = false, delivery = false;
    for (auto& e : after) {
        final |= e.kind == 1 && e.I("PumpID") == 2 && e.I("State") == 3 && e.D("Volume") == shown;
        delivery |= e.kind == 2 && e.I("PumpID") == 2 && e.D("Volume") == shown;
    }
    EXPECT_TRUE(final);
    EXPECT_TRUE(delivery);
}

}  // namespace
}  // namespace wyrlan::forecourt::testing
