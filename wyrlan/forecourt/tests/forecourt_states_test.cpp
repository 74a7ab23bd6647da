// The pump state machine (wyrlan/forecourt/README.md) as a table of (state, operation or step)
// -> (result, next state, events), run through libQuendril against a live wyrlan on a manual
// clock. Each row brings a pump of the demo station from idle to its state, acts, and checks the
// answer, the state and the event kinds pushed by the act (in order, other pump pushes between
// them allowed); a refused act must change nothing and push nothing.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "wyrlan/forecourt/tests/live_fixture.h"

namespace wyrlan::forecourt::testing {
namespace {

class PumpStates : public LiveForecourt {
protected:
    // Brings every pump back to idle without unpaid deliveries.
    void ResetAll() {
        // Station-wide stops left by an earlier row are undone first, before each pump is
        // examined.
        Call("AllReAuthorise", {});
        for (int32_t p = 1; p <= 8; ++p) {
            Fields s = Status(p);
            // State 16 is the fault and state 17 is the locked-out state, as the table's fault and
            // DisablePump rows show.
            if (s["State"].AsInt() == 16) QuendrilPumpFaultMT(s_, p, 0);
            if (s["State"].AsInt() == 17) Call("EnablePump", {Value::I32(p)});
            // The flow is stopped before hanging up, so the hang-up ends whatever delivery is
            // running.
            if (s["HoseNumber"].AsInt() != 0) {
                QuendrilSetFlowMT(s_, p, 0);
                QuendrilHangUpNozzleMT(s_, p);
            }
            // Their results are ignored, since most of these cancellations do not apply to the
            // pump's current state.
            for (const char* cancel : {"CancelAuthorise", "PrepayCancel", "PreauthCancel"})
                Call(cancel, {Value::I32(p)});
            // Clears the pump's deliveries until PumpDeliveryId returns 0; the assert stops the
            // loop if a clear is refused, since the same ID would otherwise come back forever.
            while (int32_t id = PumpDeliveryId(p)) {
                ASSERT_EQ(Call("ClearDelivery", {Value::I32(id), Value::I16(-1)}), 0);
            }
            // State 3 is idle, where every row starts.
            ASSERT_EQ(State(p), 3) << "pump " << p << " did not go back to idle";
        }
        // Events from the reset are drained so that they are not counted against the next row.
        Drain();
    }
    // Steps the clock until the pump is in `state` (at most a minute).
    void StepUntil(int32_t pump, int16_t state) {
        // 600 steps of 100 ms allow at most 60 s of model time.
        for (int i = 0; i < 600 && State(pump) != state; ++i) Step(100);
        ASSERT_EQ(State(pump), state);
    }
    // Hose 255 sets every bit of the hose mask; 2 and 0xF0 elsewhere pick hose 2 alone and hoses 5
    // to 8.
    int32_t Preset(int32_t pump, int16_t limitType, double value, int16_t hose = 255) {
        return Call("LoadPreset", {Value::I32(pump), Value::I16(limitType), Value::F64(value),
                                   Value::I16(hose), Value::I16(0)});
    }
};

using Act = std::function<int32_t(int32_t pump)>;

TEST_F(PumpStates, EveryTransitionOfTheTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    auto call = [&](const char* name) {
        return [this, name](int32_t p) { return Call(name, {Value::I32(p)}); };
    };
    auto lift = [&](int32_t p) { return QuendrilLiftNozzleMT(s_, p, 1); };
    auto hangUp = [&](int32_t p) { return QuendrilHangUpNozzleMT(s_, p); };
    // Lifts, authorises and flows at 40, waits for the delivering state (8), then runs 2 s more so
    // the delivery has volume.
    auto deliver = [&](int32_t p) {
        EXPECT_EQ(lift(p), 0);
        EXPECT_EQ(Call("Authorise", {Value::I32(p)}), 0);
        EXPECT_EQ(QuendrilSetFlowMT(s_, p, 40), 0);
        StepUntil(p, 8);
        Step(2000);
        return 0;
    };
    // A volume preset of `litres`, filled until the pump reaches `state`.
    auto preset = [&](double litres, int16_t state) {
        return [=, this](int32_t p) {
            EXPECT_EQ(Preset(p, 3, litres), 0);
            EXPECT_EQ(QuendrilLiftNozzleMT(s_, p, 1), 0);
            EXPECT_EQ(QuendrilSetFlowMT(s_, p, 40), 0);
            StepUntil(p, state);
            return 0;
        };
    };
    // A 1 L preset is run until finished (11), and a 2 L preset until the limit is near (12).
    const Act finished = preset(1.0, 11), limitNear = preset(2.0, 12);
    auto prepaid = [&](int32_t p) {
        return Call("PrepayAuthorise",
                    {Value::I32(p), Value::I16(2), Value::F64(20), Value::I16(255), Value::I16(0)});
    };
    // Each act brings an idle pump to the named state and returns 0 on success; acts joined with |
    // give nonzero if either call fails, so the row's assert catches both.
    const std::map<std::string, Act> reach = {
        {"idle", [](int32_t) { return 0; }},
        {"calling", lift},
        {"authorised", call("Authorise")},
        {"starting", [&](int32_t p) { return lift(p) | Call("Authorise", {Value::I32(p)}); }},
        {"delivering", deliver},
        {"limit near", limitNear},
        {"stopped", [&](int32_t p) { return deliver(p) | Call("TempStop", {Value::I32(p)}); }},
        {"finished", finished},
        {"nozzle left out",
         [&](int32_t p) {
             // A finished pump left for 61 s becomes "nozzle left out" (13), as a row below
             // checks.
             finished(p);
             Step(61000);
             return 0;
         }},
        {"prepay authorised", prepaid},
        {"prepay timed out",
         [&](int32_t p) {
             // A prepay left for 121 s times out into state 14.
             prepaid(p);
             Step(121000);
             return 0;
         }},
        {"suspended", [&](int32_t) { return Call("AllStopIfIdle", {}); }},
        {"locked out", call("DisablePump")},
        {"fault", [&](int32_t p) { return QuendrilPumpFaultMT(s_, p, 1); }},
    };
    // Builds a LoadPreset of the given limit type and value, for rows whose arguments must be
    // refused.
    auto refused = [&](int16_t type, double value) {
        return [=, this](int32_t p) { return Preset(p, type, value); };
    };

    // `next` is the expected pump state after the act, and `kinds` lists the event kinds expected
    // in order.
    struct Row {
        const char* from;
        const char* act;
        Act op;
        int32_t result;
        int16_t next;
        std::vector<int16_t> kinds;
    };
    const Row rows[] = {
        {"idle", "lift", lift, 0, 6, {1}},
        {"idle", "Authorise", call("Authorise"), 0, 5, {1}},
        {"idle",
         "LoadPreset(2, 0.0, 255, 1)",
         [&](int32_t p) {
             // A zero-value preset whose last argument is 1 leaves an idle pump authorised (5), as
             // the row expects.
             return Call("LoadPreset", {Value::I32(p), Value::I16(2), Value::F64(0),
                                        Value::I16(255), Value::I16(1)});
         },
         0,
         5,
         {1}},
        {"idle", "LoadPreset of limit type 7", refused(7, 10), QUENDRIL_BAD_ARGUMENT, 3, {}},
        {"idle", "LoadPreset of NaN", refused(2, nan), QUENDRIL_BAD_ARGUMENT, 3, {}},
        {"idle", "LoadPreset of infinity", refused(3, inf), QUENDRIL_BAD_ARGUMENT, 3, {}},
        {"idle", "LoadPreset of -5", refused(3, -5), QUENDRIL_BAD_ARGUMENT, 3, {}},
        {"idle",
         "LoadPreset for hoses 5..8 of a 3-hose pump",
         [&](int32_t p) { return Preset(p, 2, 10, 0xF0); },
         QUENDRIL_BAD_ARGUMENT,
         3,
         {}},
        {"idle", "CancelAuthorise", call("CancelAuthorise"), QUENDRIL_WRONG_STATE, 3, {}},
        {"idle", "TempStop", call("TempStop"), QUENDRIL_WRONG_STATE, 3, {}},
        {"idle", "StackCurrentDelivery", call("StackCurrentDelivery"), QUENDRIL_WRONG_STATE, 3, {}},
        {"idle", "hang up", hangUp, QUENDRIL_WRONG_STATE, 3, {}},
        {"idle", "PrepayReserve", call("PrepayReserve"), 0, 3, {1}},
        {"idle", "DisablePump", call("DisablePump"), 0, 17, {1}},
        {"idle", "AllStopIfIdle", [&](int32_t) { return Call("AllStopIfIdle", {}); }, 0, 15, {1}},
        {"calling", "Authorise", call("Authorise"), 0, 7, {1}},
        {"calling", "hang up", hangUp, 0, 3, {1}},
        {"calling", "CancelAuthorise", call("CancelAuthorise"), QUENDRIL_WRONG_STATE, 6, {}},
        {"calling", "lift again", lift, QUENDRIL_WRONG_STATE, 6, {}},
        {"authorised", "lift", lift, 0, 7, {1}},
        {"authorised", "CancelAuthorise", call("CancelAuthorise"), 0, 3, {1}},
        {"authorised", "Authorise", call("Authorise"), QUENDRIL_WRONG_STATE, 5, {}},
        {"authorised",
         "lift a hose outside the preset",
         [&](int32_t p) {
             // With the preset for hose 2 only, lifting hose 1 makes the pump call (6) rather than
             // start, and the preset's own events are drained first.
             Preset(p, 2, 10, 2);  // hose 2 only
             Drain();
             return lift(p);
         },
         0,
         6,
         {1}},
        {"starting",
         "fuel flows",
         [&](int32_t p) {
             // Flow is set and the clock runs 1 s, so fuel moves and the starting pump becomes
             // delivering (8).
             QuendrilSetFlowMT(s_, p, 40);
             Step(1000);
             return 0;
         },
         0,
         8,
         {1}},
        {"starting", "hang up without fuel", hangUp, 0, 3, {17, 1}},
        {"starting", "CancelAuthorise", call("CancelAuthorise"), 0, 6, {1}},
        {"delivering", "CancelAuthorise", call("CancelAuthorise"), QUENDRIL_PUMP_DELIVERING, 8, {}},
        {"delivering", "TempStop", call("TempStop"), 0, 9, {1}},
        {"delivering", "hang up", hangUp, 0, 3, {2, 6, 9, 1, 13}},
        {"delivering", "AllStop", [&](int32_t) { return Call("AllStop", {}); }, 0, 9, {1}},
        {"delivering",
         "pump fault",
         [&](int32_t p) { return QuendrilPumpFaultMT(s_, p, 1); },
         0,
         16,
         {2, 1, 24}},
        {"delivering", "DisablePump", call("DisablePump"), QUENDRIL_WRONG_STATE, 8, {}},
        {"limit near",
         "flow to the limit",
         [&](int32_t p) {
             // The near-limit pump is stepped until the preset stops it at finished (11), which
             // completes the delivery.
             StepUntil(p, 11);
             return 0;
         },
         0,
         11,
         {2, 6, 9, 1}},
        {"limit near", "TempStop", call("TempStop"), 0, 9, {1}},
        {"stopped", "ReAuthorise", call("ReAuthorise"), 0, 8, {1}},
        {"stopped", "TerminateDelivery", call("TerminateDelivery"), 0, 11, {2, 6, 9, 1}},
        {"stopped", "CancelAuthorise", call("CancelAuthorise"), QUENDRIL_PUMP_DELIVERING, 9, {}},
        {"stopped", "Authorise", call("Authorise"), QUENDRIL_WRONG_STATE, 9, {}},
        {"finished", "hang up", hangUp, 0, 3, {1}},
        {"finished",
         "a minute passes",
         [&](int32_t) {
             // A minute and a second pass with the nozzle still out after the preset finished.
             Step(61000);
             return 0;
         },
         0,
         13,
         {1}},
        {"nozzle left out", "hang up", hangUp, 0, 3, {1}},
        {"prepay authorised", "lift", lift, 0, 7, {1}},
        {"prepay authorised",
         "two minutes pass",
         [&](int32_t) {
             // Two minutes and a second pass without a lift, which is past the prepay timeout seen
             // in the row.
             Step(121000);
             return 0;
         },
         0,
         14,
         {1}},
        {"prepay timed out", "ReAuthorise", call("ReAuthorise"), 0, 5, {1}},
        {"prepay timed out", "PrepayCancel", call("PrepayCancel"), 0, 3, {1}},
        {"suspended", "ReAuthorise", call("ReAuthorise"), 0, 3, {1}},
        {"suspended", "Authorise", call("Authorise"), QUENDRIL_WRONG_STATE, 15, {}},
        {"locked out", "EnablePump", call("EnablePump"), 0, 3, {1}},
        {"locked out", "Authorise", call("Authorise"), QUENDRIL_WRONG_STATE, 17, {}},
        {"fault",
         "fault cleared",
         [&](int32_t p) { return QuendrilPumpFaultMT(s_, p, 0); },
         0,
         3,
         {1, 24}},
        {"fault", "Authorise", call("Authorise"), QUENDRIL_WRONG_STATE, 16, {}},
    };

    // The pump cycles through 1..8, so consecutive rows use different pumps.
    int32_t pump = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.from) + " + " + row.act);
        ASSERT_NO_FATAL_FAILURE(ResetAll());
        pump = pump % 8 + 1;
        // Reaching the row's start state must succeed before the act is judged.
        ASSERT_EQ(reach.at(row.from)(pump), 0);
        Drain();
        // The status before the act is kept so that a refusal can be shown to leave the
        // reservation alone.
        const Fields before = Status(pump);
        EXPECT_EQ(row.op(pump), row.result);
        const std::vector<LiveEvent> events = Drain();
        const Fields after = Status(pump);
        EXPECT_EQ(after.at("State").AsInt(), row.next);
        // A refusal other than QUENDRIL_PUMP_DELIVERING must push nothing and leave ReservedFor as
        // it was.
        if (row.result != 0 && row.result != QUENDRIL_PUMP_DELIVERING) {
            EXPECT_TRUE(events.empty())
                << "a refused operation pushed " << events.size() << " events";
            EXPECT_EQ(after.at("ReservedFor").AsInt(), before.at("ReservedFor").AsInt());
        }
        // The expected kinds, in order, among those pushed.
        std::vector<int16_t> got = Kinds(events);
        // The expected kinds are matched as a subsequence: each is searched for after the previous
        // match, so other pushes may come between. For example, {2, 6, 9, 1, 13} passes for 1, 2,
        // 6, 1, 9, 1, 13.
        auto at = got.begin();
        for (int16_t k : row.kinds) {
            at = std::find(at, got.end(), k);
            EXPECT_NE(at, got.end()) << "no event of kind " << k << " (in order)";
            if (at == got.end()) break;
            ++at;
        }
    }
}

TEST_F(PumpStates, UnknownPumpsAnswerNotFound) {
    for (const char* f :
         {"Authorise", "CancelAuthorise", "TempStop", "ReAuthorise", "TerminateDelivery",
          "StackCurrentDelivery", "EnablePump", "DisablePump", "PrepayReserve", "GetPumpStatus"}) {
        // Pump 99 does not exist on the demo station, so every pump operation answers not found.
        EXPECT_EQ(Call(f, {Value::I32(99)}), QUENDRIL_NOT_FOUND) << f;
    }
    EXPECT_EQ(QuendrilLiftNozzleMT(s_, 99, 1), QUENDRIL_NOT_FOUND);
    // A known pump with an unknown hose also answers not found.
    EXPECT_EQ(QuendrilLiftNozzleMT(s_, 1, 9), QUENDRIL_NOT_FOUND);  // no hose 9
}

}  // namespace
}  // namespace wyrlan::forecourt::testing
