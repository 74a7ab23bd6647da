// Two clients race for the same pump or delivery, many times over: exactly one wins each race and
// the other gets the refusal that names the winner's hold (-116 reserved, -117 locked) or the
// state the winner left (-115).
#include <atomic>
#include <thread>

#include "wyrlan/forecourt/tests/live_fixture.h"

namespace wyrlan::forecourt::testing {
namespace {

class Races : public LiveForecourt {
protected:
    void SetUp() override {
        LiveForecourt::SetUp();
        ASSERT_EQ(LogOn(&other_, kClientB), 0);
    }
    // Runs `a` on this test's session and `b` on the other one at the same moment; both results.
    std::pair<int32_t, int32_t> Race(const std::function<int32_t(int32_t)>& a,
                                     const std::function<int32_t(int32_t)>& b) {
        std::atomic<int> ready{0};
        int32_t ra = 0, rb = 0;
        auto go = [&](int32_t& r, const std::function<int32_t(int32_t)>& f, int32_t session) {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            r = f(session);
        };
        std::thread ta(go, std::ref(ra), std::cref(a), s_),
            tb(go, std::ref(rb), std::cref(b), other_);
        ta.join();
        tb.join();
        return {ra, rb};
    }
    // Exactly one of the two results is 0; the other is `refusal`.
    static void ExactlyOneWins(std::pair<int32_t, int32_t> r, int32_t refusal) {
        EXPECT_TRUE((r.first == 0 && r.second == refusal) || (r.first == refusal && r.second == 0))
            << r.first << " and " << r.second;
    }
};

TEST_F(Races, ForAPumpAndForADelivery) {
    auto on = [this](const char* name, std::vector<Value> in) {
        return [this, name, in](int32_t session) { return Call(name, in, nullptr, session); };
    };
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const int32_t pump = 1 + round % 8;
        const Value p = Value::I32(pump);
        // Reserving: the loser finds the pump reserved by the winner.
        ExactlyOneWins(Race(on("PrepayReserve", {p}), on("PrepayReserve", {p})),
                       QUENDRIL_RESERVED_BY_OTHER);
        Call("PrepayCancel", {p});
        Call("PrepayCancel", {p}, nullptr, other_);

        // Authorising a calling pump: the loser finds it starting already.
        ASSERT_EQ(QuendrilLiftNozzleMT(s_, pump, 1), 0);
        ExactlyOneWins(Race(on("Authorise", {p}), on("Authorise", {p})), QUENDRIL_WRONG_STATE);
        ASSERT_EQ(QuendrilSetFlowMT(s_, pump, 60), 0);
        Step(3000);
        ASSERT_EQ(QuendrilHangUpNozzleMT(s_, pump), 0);
        const int32_t id = PumpDeliveryId(pump);
        ASSERT_NE(id, 0);
        const Value d = Value::I32(id);

        // Locking, then clearing: one lock holds, the other client may not clear it.
        ExactlyOneWins(Race(on("LockDelivery", {d}), on("LockDelivery", {d})),
                       QUENDRIL_LOCKED_BY_OTHER);
        const int32_t locker = Delivery(id)["LockedBy"].AsInt() == kClientA ? s_ : other_;
        const int32_t loser = locker == s_ ? other_ : s_;
        EXPECT_EQ(Call("ClearDelivery", {d, Value::I16(-1)}, nullptr, loser),
                  QUENDRIL_LOCKED_BY_OTHER);
        ASSERT_EQ(Call("UnlockDelivery", {d}, nullptr, locker), 0);
        // Lock-and-clear: the loser finds it locked by the winner.
        ExactlyOneWins(Race(on("LockAndClearDelivery", {d, Value::I16(-1)}),
                            on("LockAndClearDelivery", {d, Value::I16(-1)})),
                       QUENDRIL_LOCKED_BY_OTHER);
        EXPECT_EQ(Delivery(id)["State"].AsInt(), 3);
    }
    // A plain clear race on an unlocked delivery: the loser finds it cleared.
    ASSERT_EQ(QuendrilLiftNozzleMT(s_, 1, 1), 0);
    ASSERT_EQ(Call("Authorise", {Value::I32(1)}), 0);
    ASSERT_EQ(QuendrilSetFlowMT(s_, 1, 60), 0);
    Step(2000);
    ASSERT_EQ(QuendrilHangUpNozzleMT(s_, 1), 0);
    const Value d = Value::I32(PumpDeliveryId(1));
    ExactlyOneWins(
        Race(on("ClearDelivery", {d, Value::I16(-1)}), on("ClearDelivery", {d, Value::I16(-1)})),
        QUENDRIL_WRONG_STATE);
}

}  // namespace
}  // namespace wyrlan::forecourt::testing
