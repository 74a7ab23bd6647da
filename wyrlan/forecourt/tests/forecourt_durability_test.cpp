// kill -9 of the server during a delivery, after completions, locks and clears, and during a
// tank drop: what was answered or pushed comes back, nothing is counted twice, pumps restart idle.
#include <cmath>

#include "wyrlan/forecourt/tests/live_fixture.h"

namespace wyrlan::forecourt::testing {
namespace {

class Durability : public LiveForecourt {
protected:
    // SIGKILL, start again on the same database, log on again.
    void KillAndRestart() {
        ASSERT_TRUE(server_.Kill());
        ClientLogoffMT(&s_);  // the session died with the server
        ASSERT_TRUE(server_.Restart());
        ASSERT_EQ(LogOn(&s_, kClientA), 0);
    }
    double Volume(int32_t tank) { return Tank(tank)["GaugeVolume"].AsDouble(); }
};

// Demo station: pump 1 hose 1 draws from tank 1.
TEST_F(Durability, ADeliveryRunningAtTheKillCompletesOnceWithItsLastRecordedVolume) {
    const double tankBefore = Volume(1), totalBefore = Hose(1)["MtrElecVolume"].AsDouble();
    ASSERT_EQ(QuendrilLiftNozzleMT(s_, 1, 1), 0);
    ASSERT_EQ(Call("Authorise", {Value::I32(1)}), 0);
    ASSERT_EQ(QuendrilSetFlowMT(s_, 1, 60), 0);
    Step(10000);
    const double seen = Status(1)["Volume"].AsDouble();  // what a client saw is recorded
    ASSERT_GT(seen, 5.0);

    ASSERT_NO_FATAL_FAILURE(KillAndRestart());
    for (int again = 0; again < 2; ++again) {
        SCOPED_TRACE(again ? "after a second kill" : "after the kill");
        Fields pump = Status(1);
        EXPECT_EQ(pump["State"].AsInt(), 3);
        EXPECT_EQ(pump["StackSize"].AsInt(), 1);
        Fields d = Delivery(PumpDeliveryId(1));
        EXPECT_EQ(d["State"].AsInt(), 1);
        EXPECT_DOUBLE_EQ(d["Volume"].AsDouble(), seen);
        EXPECT_DOUBLE_EQ(d["OldVolumeETot"].AsDouble(), totalBefore);
        EXPECT_NEAR(d["NewVolumeETot"].AsDouble(), totalBefore + seen, 1e-6);
        EXPECT_NEAR(Hose(1)["MtrElecVolume"].AsDouble(), totalBefore + seen, 1e-6);
        EXPECT_NEAR(tankBefore - Volume(1), seen, 1e-6);
        if (!again) {
            ASSERT_NO_FATAL_FAILURE(KillAndRestart());
        }
    }
}

TEST_F(Durability, CompletedDeliveriesLocksClearsAndTotalsSurvive) {
    const int32_t kept = Deliver(1, 1, 5);
    const int32_t cleared = Deliver(2, 2, 7);
    ASSERT_EQ(Call("LockDelivery", {Value::I32(kept)}), 0);
    ASSERT_EQ(Call("ClearDelivery", {Value::I32(cleared), Value::I16(-1)}), 0);
    const Fields keptBefore = Delivery(kept), clearedBefore = Delivery(cleared);
    const double tank1 = Volume(1), tank2 = Volume(2), hose1 = Hose(1)["MtrElecVolume"].AsDouble();

    ASSERT_NO_FATAL_FAILURE(KillAndRestart());
    Fields k = Delivery(kept), c = Delivery(cleared);
    EXPECT_EQ(k["State"].AsInt(), 1);
    EXPECT_EQ(k["LockedBy"].AsInt(), kClientA);
    EXPECT_DOUBLE_EQ(k["Volume"].AsDouble(), keptBefore.at("Volume").AsDouble());
    EXPECT_DOUBLE_EQ(k["Value"].AsDouble(), keptBefore.at("Value").AsDouble());
    EXPECT_EQ(c["State"].AsInt(), 3);
    EXPECT_DOUBLE_EQ(c["ClearedDT"].AsDouble(), clearedBefore.at("ClearedDT").AsDouble());
    EXPECT_DOUBLE_EQ(Volume(1), tank1);
    EXPECT_DOUBLE_EQ(Volume(2), tank2);
    EXPECT_DOUBLE_EQ(Hose(1)["MtrElecVolume"].AsDouble(), hose1);
    // Another client still may not clear the locked one.
    ASSERT_EQ(LogOn(&other_, kClientB), 0);
    EXPECT_EQ(Call("ClearDelivery", {Value::I32(kept), Value::I16(-1)}, nullptr, other_),
              QUENDRIL_LOCKED_BY_OTHER);
    // New deliveries take new IDs.
    EXPECT_GT(Deliver(3, 1, 2), cleared);
}

TEST_F(Durability, ATankDropArrivingAtTheKillArrivesWhole) {
    const double before = Volume(1), bookBefore = Tank(1)["TheoVolume"].AsDouble();
    ASSERT_EQ(Call("TankDrop",
                   {Value::I32(1), Value::F64(5000), Value::Date(45000), Value::Text(u"T1"),
                    Value::Text(u"BOL"), Value::Date(45000), Value::Text(u"F-77"), Value::F64(0)}),
              0);
    Step(60000);  // a minute at a tanker's 1,000 litres a minute
    Fields rising = Tank(1);
    EXPECT_EQ(rising["State"].AsInt(), 3);
    EXPECT_GT(rising["GaugeVolume"].AsDouble(), before + 500);
    EXPECT_LT(rising["GaugeVolume"].AsDouble(), before + 5000);

    ASSERT_NO_FATAL_FAILURE(KillAndRestart());
    Fields t = Tank(1);
    EXPECT_NEAR(t["GaugeVolume"].AsDouble(), before + 5000, 1e-6);
    EXPECT_NEAR(t["TheoVolume"].AsDouble(), bookBefore + 5000, 1e-6);
    EXPECT_NE(t["State"].AsInt(), 3);
    Step(60000);
    EXPECT_NEAR(Volume(1), before + 5000, 1e-6);
}

}  // namespace
}  // namespace wyrlan::forecourt::testing
