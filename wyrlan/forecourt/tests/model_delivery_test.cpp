// Deliveries in the model on a stepped clock: the figures, the tank and the hose totals they
// move, presets that stop exactly, stacking, and what survives a crash.
#include <cmath>

#include "quendril/include/quendril.h"
#include "wyrlan/forecourt/tests/model_fixture.h"

namespace wyrlan::forecourt::testing {
namespace {

// Demo station: pump 1 hose 1 draws from tank 1 (Unleaded 95, 1.749 at level 1), volumes with
// 2 decimals, values with 2.
TEST_F(ModelTest, ADeliveryMovesItsTankAndItsHoseTotalsByExactlyItsVolume) {
    const double tankBefore = T(1).Gauge(), theoBefore = T(1).theo;
    const Hose& hose = model_->Hoses().at(1);
    const double totalBefore = hose.elecVolume, valueBefore = hose.elecValue;
    sink_.events.clear();

    const int32_t id = Deliver(1, 1, 12.345);
    const Delivery& d = model_->Deliveries().at(id);
    EXPECT_EQ(d.state, kDeliveryCurrent);
    EXPECT_DOUBLE_EQ(d.volume, 12.35);  // the pump shows two decimals; the tank gives what it shows
    EXPECT_DOUBLE_EQ(d.price, 1.749);
    EXPECT_DOUBLE_EQ(d.value, 21.6);    // 12.35 * 1.749 = 21.60015
    EXPECT_NEAR(tankBefore - T(1).Gauge(), 12.35, 1e-9);
    EXPECT_NEAR(theoBefore - T(1).theo, 12.35, 1e-9);
    EXPECT_DOUBLE_EQ(d.oldVolumeETot, totalBefore);
    EXPECT_DOUBLE_EQ(d.newVolumeETot, totalBefore + 12.35);
    EXPECT_DOUBLE_EQ(d.newValueETot, valueBefore + 21.6);
    EXPECT_DOUBLE_EQ(model_->Hoses().at(1).elecVolume, d.newVolumeETot);
    EXPECT_EQ(P(1).state, kPumpIdle);
    EXPECT_EQ(P(1).uncleared.size(), 1u);

    // The completion pushed the delivery with its totals, the log record, the totals and the
    // pump (idle, one unpaid delivery).
    std::vector<int16_t> kinds;
    for (auto& e : sink_.events) kinds.push_back(e.kind);
    auto has = [&](int16_t k) { return std::find(kinds.begin(), kinds.end(), k) != kinds.end(); };
    EXPECT_TRUE(has(2) && has(6) && has(9) && has(1) && has(13));
    auto deliveries = sink_.Take(2);
    ASSERT_FALSE(deliveries.empty());
    const Event& e = deliveries.back();
    EXPECT_EQ(e.Int("DeliveryID"), id);
    EXPECT_EQ(e.Int("DeliveryState"), kDeliveryCurrent);
    EXPECT_DOUBLE_EQ(e.Real("OldVolumeETot"), totalBefore);
    EXPECT_DOUBLE_EQ(e.Real("NewVolumeETot"), totalBefore + 12.35);
    EXPECT_EQ(e.Int("ReservedBy"), kConsole);
}

}  // namespace
}  // namespace wyrlan::forecourt::testing
