// Tanks in the model: level through the cylinder or the strapping chart, drops rising over their
// duration, dip readings, leaks, and the states and alarm bits with their log events.
#include <bit>
#include <cmath>
#include <limits>

#include "quendril/include/quendril.h"
#include "wyrlan/forecourt/tests/model_fixture.h"

namespace wyrlan::forecourt::testing {
namespace {

// Without a chart the tank is a cylinder of the given diameter: volume is clamped to 0..capacity,
// so -5 L reads empty and 50,000 L full, half the capacity sits at half the diameter, and
// CylinderVolume round-trips through LevelOf.
TEST(TankLevel, ThroughTheCylinderOrTheChart) {
    TankConfig t;
    t.capacity = 40000;
    t.diameter = 2.5;
    struct Case {
        double volume, level;
    } cylinder[] = {{0, 0},
                    {-5, 0},
                    {20000, 1.25},
                    {40000, 2.5},
                    {50000, 2.5},
                    {CylinderVolume(40000, 2.5, 0.4), 0.4},
                    {CylinderVolume(40000, 2.5, 2.2), 2.2}};
    for (const Case& c : cylinder) EXPECT_NEAR(LevelOf(t, c.volume), c.level, 1e-9) << c.volume;
    // A chart overrides the cylinder, linear between its points.
    t.chart = {{0, 0}, {1, 10000}, {2, 30000}, {2.5, 40000}};
    // Chart points are level then volume: 20,000 L lies halfway between 10,000 and 30,000, so
    // level 1.5, and 45,000 L past the last point stays at 2.5.
    struct Case chart[] = {{5000, 0.5}, {10000, 1}, {20000, 1.5}, {35000, 2.25}, {45000, 2.5}};
    for (const Case& c : chart) EXPECT_NEAR(LevelOf(t, c.volume), c.level, 1e-9) << c.volume;
}

// Demo station: tank 1 holds 30,000 L, filled to 35 %; tank 3 40,000 L at 65 %.
TEST_F(ModelTest, ADropRisesOverItsDurationAndADipSetsTheVolume) {
    // Tank 1 starts at 10,500 L, 35 % of 30,000; the 6,000 L drop takes 6 minutes, so after 3 the
    // gauge is half way.
    const double before = T(1).Gauge(), book = T(1).theo;
    ASSERT_EQ(model_->TankDrop(1, 6000, 0, u"BOL 1"), 0);
    EXPECT_EQ(T(1).state, kTankRising);
    EXPECT_DOUBLE_EQ(T(1).theo, book + 6000);  // the book takes the drop at once
    Step(180'000);                             // 3 of its 6 minutes
    EXPECT_NEAR(T(1).Gauge(), before + 3000, 1.0);
    // Another 240 s runs past the drop's end, 420 s in all, after which the tank is back to
    // normal.
    Step(240'000);
    EXPECT_EQ(T(1).Gauge(), before + 6000);  // exactly: not the sum of its steps' rounding
    EXPECT_EQ(T(1).state, kTankNormal);
    model_->ApplyStoreChanges();
    bool logged = false;
    for (const Event& e : sink_.Take(24))
        logged |= e.Int("EventType") == kLogTankDrop && e.Real("Volume") == 6000;
    EXPECT_TRUE(logged);

    ASSERT_EQ(model_->TankDrop(1, -8000, 0, u""), 0);  // a dip reading
    // A negative amount sets the gauge to its size and leaves the book where the drop put it.
    EXPECT_DOUBLE_EQ(T(1).Gauge(), 8000);
    EXPECT_DOUBLE_EQ(T(1).theo, book + 6000);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // With 8,000 L in the 30,000 L tank a 30,000 L drop would overflow and a 30,001 L dip exceeds
    // capacity; zero, NaN and infinity are refused too, and the gauge stays at 8,000 after all of
    // them.
    for (double bad : {0.0, nan, 30000.0, -30001.0, std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(model_->TankDrop(1, bad, 0, u""), QUENDRIL_BAD_ARGUMENT)
            << bad;  // 30000: more than fits
    }
    EXPECT_EQ(model_->TankDrop(9, 100, 0, u""), QUENDRIL_NOT_FOUND);
    EXPECT_DOUBLE_EQ(T(1).Gauge(), 8000);
}

// Cases run in order on tank 3 (40,000 L holding 26,000), each from the state the last left: 500 L
// of water exceeds 1 % (400 L), a 3,000 L dip is under 10 % (4,000 L), and 39,000 L is over 95 %
// (38,000 L), which also clears the low-level bit.
TEST_F(ModelTest, AlarmsSetTheStateAndRaiseLogEvents) {
    struct Case {
        const char* what;
        std::function<int32_t()> act;
        int16_t state;
        int32_t alarms;
    } cases[] = {
        {"water above 1 %", [&] { return model_->TankWater(3, 500); }, kTankAlarm, kAlarmHighWater},
        {"water gone", [&] { return model_->TankWater(3, 0); }, kTankNormal, 0},
        {"below 10 %", [&] { return model_->TankDrop(3, -3000, 0, u""); }, kTankAlarm,
         kAlarmLowLevel},
        {"above 95 %", [&] { return model_->TankDrop(3, -39000, 0, u""); }, kTankAlarm,
         kAlarmOverfill},
        {"probe fault", [&] { return model_->ProbeFault(3, true); }, kTankProbeFault,
         kAlarmOverfill | kAlarmProbeFault},
        {"probe back", [&] { return model_->ProbeFault(3, false); }, kTankAlarm, kAlarmOverfill},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sink_.events.clear();
        // Reading the mask before each case gives the expected log counts: going from low level to
        // overfill, one bit rose and one fell.
        const int32_t before = T(3).alarms;
        ASSERT_EQ(c.act(), 0);
        EXPECT_EQ(T(3).state, c.state);
        EXPECT_EQ(T(3).alarms, c.alarms);
        model_->ApplyStoreChanges();
        std::vector<Event> status, logs;
        for (const Event& e : sink_.events) {
            // Kind 13 carries the tank's state and alarm mask, kind 24 its log events; only the
            // last status pushed is checked.
            if (e.kind == 13) status.push_back(e);
            if (e.kind == 24) logs.push_back(e);
        }
        ASSERT_FALSE(status.empty());
        EXPECT_EQ(status.back().Int("State"), c.state);
        EXPECT_EQ(status.back().Int("AlarmsMask"), c.alarms);
        // One log event per alarm bit that rose, one per bit that fell.
        int rose = 0, fell = 0;
        for (const Event& e : logs) {
            EXPECT_EQ(e.Int("DeviceID"), 3);
            rose += e.Int("EventType") == kLogTankAlarm;
            fell += e.Int("EventType") == kLogTankAlarmCleared;
        }
        EXPECT_EQ(rose, std::popcount(static_cast<uint32_t>(c.alarms & ~before)));
        EXPECT_EQ(fell, std::popcount(static_cast<uint32_t>(before & ~c.alarms)));
    }
}

TEST_F(ModelTest, ALeakLowersTheGaugeButNotTheBook) {
    const double gauge = T(2).Gauge(), book = T(2).theo;
    ASSERT_EQ(model_->TankLeak(2, 36), 0);  // 36 L an hour
    // 36 L an hour for 600 s takes 6 L off the gauge while the book keeps its value; a negative
    // rate is refused.
    Step(600'000);
    EXPECT_NEAR(gauge - T(2).Gauge(), 6.0, 1e-6);
    EXPECT_DOUBLE_EQ(T(2).theo, book);
    EXPECT_EQ(model_->TankLeak(2, -1), QUENDRIL_BAD_ARGUMENT);
}

TEST_F(ModelTest, ATankWithoutAProbeReportsStateZero) {
    std::vector<Value> out;
    Bag b;
    // Tank 4's properties are read and written back unchanged but for ProbeNo set to 0; ID is
    // skipped in the loop since it is already the first in-value.
    ASSERT_TRUE(ReadBag(*store_, store::FunctionId::GetTankPropertiesEx3, {Value::I32(4)}, b));
    std::vector<Value> in = {Value::I32(4)};
    for (const auto& p :
         quendril::api::ParamsOf(quendril::api::Info(store::FunctionId::SetTankPropertiesEx3))) {
        if (std::string_view(p.name) == "ID") continue;
        Value v = *b.Find(p.name);
        if (std::string_view(p.name) == "ProbeNo") v = Value::I16(0);
        in.push_back(v);
    }
    ASSERT_EQ(store_->Call(store::FunctionId::SetTankPropertiesEx3, in, out), 0);
    // The state changes only once ApplyStoreChanges has passed on the store's write.
    model_->ApplyStoreChanges();
    EXPECT_EQ(T(4).state, kTankNoProbe);
}

}  // namespace
}  // namespace wyrlan::forecourt::testing
