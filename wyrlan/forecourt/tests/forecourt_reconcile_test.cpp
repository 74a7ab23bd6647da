// A simulated day on the demo station (customers, the simulator's cashier and tankers, on the
// manual clock): for every tank the deliveries from it account for its gauge's fall to 0.001 L
// (drops added back), and every hose's totals moved by exactly the sum of its deliveries.
#include <cmath>
#include <set>

#include "wyrlan/forecourt/tests/live_fixture.h"

namespace wyrlan::forecourt::testing {
namespace {

class Reconciliation : public LiveForecourt {
protected:
    std::vector<std::string> ServerArgs() override {
        // A fixed seed, 14 arrivals per pump per hour, authorisation after 3 s and clearing after
        // 90 s make every run of the simulated day the same.
        return {"--simulate", "--sim-seed",   "11", "--sim-arrivals", "14", "--auto-authorise",
                "3",          "--auto-clear", "90"};
    }
};

TEST_F(Reconciliation, ADayOfDeliveriesAccountsForEveryLitre) {
    constexpr int16_t kDelivery = 2, kLogEvent = 24, kLogTankDrop = 5;
    int32_t watch = 0;
    // Bit kind − 1 selects a kind, so this session receives only delivery events (2) and log
    // events (24).
    ASSERT_EQ(LogOn(&watch, kClientB, (1 << (kDelivery - 1)) | (1 << (kLogEvent - 1))), 0);

    std::map<int32_t, double> tankStart, drops, delivered, hoseVolume, hoseValue, hoseStartVolume,
        hoseStartValue;
    std::map<int32_t, int> hoseCount;
    // Start gauges are read for tanks 1..4 before any step runs.
    for (int32_t t = 1; t <= 4; ++t) tankStart[t] = Tank(t)["GaugeVolume"].AsDouble();
    Fields count;
    ASSERT_EQ(Call("GetHosesCount", {}, &count), 0);
    std::vector<int32_t> hoses;
    // Hose meters do not start at zero, so each hose's start totals are recorded and only their
    // movement is compared.
    for (int32_t i = 1; i <= count["Count"].AsInt(); ++i) {
        Fields h;
        ASSERT_EQ(Call("GetHoseByOrdinal", {Value::I32(i)}, &h), 0);
        const int32_t id = static_cast<int32_t>(h["ID"].AsInt());
        hoses.push_back(id);
        Fields s = Hose(id);
        hoseStartVolume[id] = s["MtrElecVolume"].AsDouble();
        hoseStartValue[id] = s["MtrElecValue"].AsDouble();
    }

    std::set<int64_t> completed;
    auto take = [&] {
        for (const LiveEvent& e : Drain(watch)) {
            // A delivery ID is counted only the first time it is seen completed, so a later push
            // of the same completed delivery does not add its volume twice.
            if (e.kind == kDelivery && e.I("DeliveryState") == 1 &&
                completed.insert(e.I("DeliveryID")).second) {
                delivered[static_cast<int32_t>(e.I("TankID"))] += e.D("Volume");
                hoseVolume[static_cast<int32_t>(e.I("HoseID"))] += e.D("Volume");
                hoseValue[static_cast<int32_t>(e.I("HoseID"))] += e.D("Value");
                hoseCount[static_cast<int32_t>(e.I("HoseID"))] += 1;
            } else if (e.kind == kLogEvent && e.I("EventType") == kLogTankDrop) {
                drops[static_cast<int32_t>(e.I("DeviceID"))] += e.D("Volume");
            }
        }
    };
    // 24 hours of the manual clock go by in one-hour steps, with events drained after each step.
    for (int hour = 0; hour < 24; ++hour) {
        Step(3'600'000);
        take();
    }
    // Let every tanker finish its drop.
    auto rising = [&] {
        for (int32_t t = 1; t <= 4; ++t)
            if (Tank(t)["State"].AsInt() == 3) return true;
        return false;
    };
    // Up to 120 more minutes pass, one at a time, until no tank is rising (state 3), so every
    // drop's volume has reached the gauge.
    for (int i = 0; i < 120 && rising(); ++i) Step(60'000);
    ASSERT_FALSE(rising());
    take();
    EXPECT_GE(completed.size(), 1000u);

    // What the deliveries still running have drawn so far.
    std::map<int32_t, double> running;
    const std::vector<Value> inProgress = {
        Value::I32(-1), Value::I32(-1), Value::I32(-1), Value::I32(-1), Value::I32(-1),
        Value::I32(-1), Value::I32(-1), Value::I32(-1), Value::I32(-1), Value::I32(-1),
        Value::I32(-1), Value::I16(0),  Value::I16(-1), Value::I16(-1), Value::I16(-1),
        Value::I64(-1), Value::I32(-1), Value::I32(-1), Value::I64(-1), Value::I32(-1),
        Value::I32(-1), Value::I64(-1)};
    Fields n;
    ASSERT_EQ(Call("GetDeliveriesCountFiltered", inProgress, &n), 0);
    for (int32_t i = 1; i <= n["Count"].AsInt(); ++i) {
        // The same filter list goes to the count and, with the ordinal put first, to each lookup,
        // so ordinals 1..Count walk the same set.
        std::vector<Value> in = inProgress;
        in.insert(in.begin(), Value::I32(i));
        Fields id, d;
        ASSERT_EQ(Call("GetDeliveryIDByOrdinalFiltered", in, &id), 0);
        ASSERT_EQ(Call("GetDeliveryPropertiesEx4", {id["ID"]}, &d), 0);
        Fields s = Delivery(static_cast<int32_t>(id["ID"].AsInt()));
        // The gauge already includes what these deliveries have drawn, so their volume is added to
        // the completed ones per tank.
        running[static_cast<int32_t>(s["TankID"].AsInt())] += d["Volume"].AsDouble();
    }

    for (int32_t t = 1; t <= 4; ++t) {
        SCOPED_TRACE("tank " + std::to_string(t));
        const double now = Tank(t)["GaugeVolume"].AsDouble();
        // Gauge fall plus drops must equal completed plus running deliveries; for instance,
        // starting at 10000 with a 5000 drop and ending at 12000 means 3000 L delivered.
        EXPECT_NEAR(tankStart[t] + drops[t] - now, delivered[t] + running[t], 0.001);
    }
    for (int32_t id : hoses) {
        SCOPED_TRACE("hose " + std::to_string(id));
        Fields s = Hose(id), totals;
        // Only completed deliveries are summed here, so the test asserts that a hose's meters have
        // moved by completed deliveries alone.
        EXPECT_NEAR(s["MtrElecVolume"].AsDouble() - hoseStartVolume[id], hoseVolume[id], 0.001);
        EXPECT_NEAR(s["MtrElecValue"].AsDouble() - hoseStartValue[id], hoseValue[id], 0.001);
        ASSERT_EQ(Call("GetHoseDelTotals", {Value::I32(id)}, &totals), 0);
        // The server's delivery count for the hose must match the completed IDs counted from
        // events.
        EXPECT_EQ(totals["Count"].AsInt(), hoseCount[id]);
        EXPECT_NEAR(totals["Volume"].AsDouble(), hoseVolume[id], 0.001);
    }
    ClientLogoffMT(&watch);
}

}  // namespace
}  // namespace wyrlan::forecourt::testing
