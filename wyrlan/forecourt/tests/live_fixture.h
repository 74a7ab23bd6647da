// A live wyrlan on the demo station with a manual clock, and a session on it through
// libQuendril: calls by function name with their values, the control steps of the forecourt,
// and the events the session reads, decoded by field name.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "quendril/include/quendril.h"
#include "quendril/include/quendril_control.h"
#include "quendril/tests/client_fixture.h"
#include "wyrlan/forecourt/bag.h"
#include "wyrlan/store/tests/library_call.h"
#include "wyrlan/testing/server_process.h"

namespace wyrlan::forecourt::testing {

using store::Value;
namespace api = quendril::api;

using Fields = std::map<std::string, Value>;

// The out-values of `f` (as a call answered them) by field name ("pVolume" -> "Volume").
inline Fields OutsByName(const api::FunctionInfo& f, const std::vector<Value>& values) {
    Fields out;
    size_t k = 0;
    for (const api::ParamInfo& p : api::ParamsOf(f))
        if (p.dir == api::Dir::kOut && k < values.size())
            out[std::string(FieldOfParam(p.name))] = values[k++];
    return out;
}

// One event read by a session: its kind and record.
struct LiveEvent {
    int16_t kind = 0;
    Fields f;
    int64_t I(const std::string& n) const { return f.count(n) ? f.at(n).AsInt() : -999; }
    double D(const std::string& n) const { return f.count(n) ? f.at(n).AsDouble() : -999; }
};

class LiveForecourt : public ::testing::Test {
protected:
    static constexpr int32_t kClientA = 7, kClientB = 8;

    // Extra server arguments beside --demo-site --manual-clock.
    virtual std::vector<std::string> ServerArgs() { return {}; }

    void SetUp() override {
        std::vector<std::string> args = {"--demo-site", "--manual-clock"};
        for (auto& a : ServerArgs()) args.push_back(a);
        ASSERT_TRUE(server_.Start(quendril_test::RandomLoopback(), args)) << "wyrlan did not start";
        ASSERT_EQ(LogOn(&s_, kClientA), 0);
    }
    void TearDown() override {
        for (int32_t* h : {&s_, &other_})
            if (*h) ClientLogoffMT(h);
    }

    // An internal session of client `client` with event `mask`; 30 s call time-out (a long
    // clock step answers when the model got there).
    int32_t LogOn(int32_t* handle, int32_t client, int32_t mask = quendril_test::kAllKinds) {
        quendril_test::Text name("forecourt test"), hash(QUENDRIL_DEFAULT_HASH_KEY),
            host(server_.Address().c_str());
        return InternalClientLogonMT(handle, client, 1, name.get(), 1, hash.get(), mask, host.get(),
                                     server_.CallPort(), server_.EventsPort(), 30000, -1, 0, 1024);
    }

    // Calls `name` on `session` (default: the test's own); its out-values by name in `out`.
    int32_t Call(const char* name, std::vector<Value> in, Fields* out = nullptr,
                 int32_t session = 0) {
        const api::FunctionInfo* f = api::FindFunction(name);
        EXPECT_NE(f, nullptr) << name;
        if (!f) return -1;
        std::vector<Value> values;
        int32_t rc = store::testing::CallThroughLibrary(session ? session : s_, f->id, in, values);
        if (out) *out = OutsByName(*f, values);
        return rc;
    }
    Fields Status(int32_t pump) {
        Fields f;
        EXPECT_EQ(Call("GetPumpStatusEx2", {Value::I32(pump)}, &f), 0);
        return f;
    }
    int64_t State(int32_t pump) { return Status(pump)["State"].AsInt(); }
    Fields Delivery(int32_t id) {
        Fields f;
        EXPECT_EQ(Call("GetDeliverySummaryEx3", {Value::I32(id)}, &f), 0) << "delivery " << id;
        return f;
    }
    Fields Tank(int32_t id) {
        Fields f;
        EXPECT_EQ(Call("GetTankSummaryEx", {Value::I32(id)}, &f), 0) << "tank " << id;
        return f;
    }
    Fields Hose(int32_t id) {
        Fields f;
        EXPECT_EQ(Call("GetHoseSummary", {Value::I32(id)}, &f), 0) << "hose " << id;
        return f;
    }
    void Step(int32_t ms) { ASSERT_EQ(QuendrilStepClockMT(s_, ms), 0); }

    // The `index`-th uncleared delivery of a pump (1 = the oldest); 0 when none.
    int32_t PumpDeliveryId(int32_t pump, int16_t index = 1) {
        Fields f;
        return Call("GetPumpDeliveryPropertiesEx4", {Value::I32(pump), Value::I16(index)}, &f) == 0
                   ? static_cast<int32_t>(f["ID"].AsInt())
                   : 0;
    }

    // Fills `litres` at pump `pump`, hose `hose` (authorised by the test's client) and hangs up:
    // the delivery's ID.
    int32_t Deliver(int32_t pump, int32_t hose, double litres) {
        EXPECT_EQ(QuendrilLiftNozzleMT(s_, pump, hose), 0);
        EXPECT_EQ(Call("Authorise", {Value::I32(pump)}), 0);
        EXPECT_EQ(QuendrilSetFlowMT(s_, pump, 60.0), 0);  // one litre a second at full flow
        for (int i = 0; i < 600 && Status(pump)["Volume"].AsDouble() < litres - 1.2; ++i) Step(500);
        EXPECT_EQ(QuendrilSetFlowMT(s_, pump, 6.0), 0);  // the last litre slowly
        for (int i = 0; i < 600 && Status(pump)["Volume"].AsDouble() < litres - 0.05; ++i)
            Step(100);
        EXPECT_EQ(QuendrilSetFlowMT(s_, pump, 0), 0);
        EXPECT_EQ(QuendrilHangUpNozzleMT(s_, pump), 0);
        return PumpDeliveryId(pump, static_cast<int16_t>(Status(pump)["StackSize"].AsInt()));
    }

    // Every event the server pushed to `session` so far, decoded. An injected event of kind 28
    // (no record, any mask passes it) marks the end: events reach a session in order.
    std::vector<LiveEvent> Drain(int32_t session = 0) {
        const int32_t h = session ? session : s_;
        std::vector<LiveEvent> events;
        // Injected by the test's own (internal) session, so that a plain session gets it too.
        int32_t number = 0;
        EXPECT_EQ(QuendrilServerSessionMT(h, &number), 0);
        EXPECT_EQ(QuendrilInjectEventMT(s_, number, kMarker, nullptr, 0), 0);
        for (int16_t kind; (kind = quendril_test::WaitEvent(h, 10000)) != 0;) {
            if (kind == kMarker) {
                DiscardNextEventMT(h);
                return events;
            }
            LiveEvent e;
            e.kind = kind;
            if (!Read(h, kind, e.f)) DiscardNextEventMT(h);
            events.push_back(std::move(e));
        }
        ADD_FAILURE() << "the end marker did not arrive";
        return events;
    }
    static constexpr int16_t kMarker = 28;

    // Reads the next event of `kind` with its reader of the table's record; false when there is
    // none for the kind.
    static bool Read(int32_t h, int16_t kind, Fields& f) {
        for (size_t i = 0; i < api::kFunctionCount; ++i) {
            const api::FunctionInfo& fn = api::kFunctions[i];
            if (fn.event != kind || !fn.record) continue;
            const api::RecordInfo* rec = api::RecordOfKind(kind);
            if (!rec || std::string(rec->name) != fn.record) continue;
            std::vector<Value> values;
            if (store::testing::CallThroughLibrary(h, fn.id, {}, values) != 0) return false;
            f = OutsByName(fn, values);
            return true;
        }
        return false;
    }

    static std::vector<int16_t> Kinds(const std::vector<LiveEvent>& events) {
        std::vector<int16_t> k;
        for (auto& e : events) k.push_back(e.kind);
        return k;
    }

    ServerProcess server_;
    int32_t s_ = 0, other_ = 0;
};

}  // namespace wyrlan::forecourt::testing
