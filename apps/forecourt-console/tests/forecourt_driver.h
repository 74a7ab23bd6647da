// The customers and the clock of a wyrlan started with --manual-clock, for the console's tests:
// a session of its own (not the component's) that lifts and hangs up nozzles, lets fuel flow,
// steps the clock, and reads the server's own figures to compare the console's with.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "quendril/include/quendril.h"
#include "quendril/include/quendril_control.h"
#include "quendril/tests/client_fixture.h"
#include "wyrlan/store/tests/library_call.h"
#include "wyrlan/testing/server_process.h"

class ForecourtDriver {
public:
    using Value = wyrlan::store::Value;
    using Fields = std::map<std::string, Value>;

    ~ForecourtDriver() { LogOff(); }

    // An internal session with no events of its own; 30 s call time-out (a clock step answers
    // when the model got there).
    bool LogOn(const wyrlan::ServerProcess& server) {
        quendril_test::Text name("driver"), hash(QUENDRIL_DEFAULT_HASH_KEY),
            host(server.Address().c_str());
        return InternalClientLogonMT(&session_, 99, 1, name.get(), 1, hash.get(), 0, host.get(),
                                     server.CallPort(), server.EventsPort(), 30000, -1, 0,
                                     1024) == 0;
    }
    void LogOff() {
        if (session_ != 0) ClientLogoffMT(&session_);
        session_ = 0;
    }

    int32_t Lift(int32_t pump, int32_t hose) { return QuendrilLiftNozzleMT(session_, pump, hose); }
    int32_t HangUp(int32_t pump) { return QuendrilHangUpNozzleMT(session_, pump); }
    int32_t Flow(int32_t pump, double litresPerMinute) {
        return QuendrilSetFlowMT(session_, pump, litresPerMinute);
    }
    int32_t Step(int32_t ms) { return QuendrilStepClockMT(session_, ms); }
    // The server delays its answers to session `target`'s calls of the next `ms` milliseconds.
    int32_t HoldAnswers(int32_t target, int32_t ms) {
        return QuendrilHoldAnswersMT(session_, target, ms);
    }

    // Calls a server function by name; its out-values by name (without the "p").
    int32_t Call(const char* name, std::vector<Value> in, Fields* out = nullptr) {
        namespace api = quendril::api;
        const api::FunctionInfo* f = api::FindFunction(name);
        if (f == nullptr) {
            ADD_FAILURE() << "no function " << name;
            return -1;
        }
        std::vector<Value> values;
        const int32_t rc = wyrlan::store::testing::CallThroughLibrary(session_, f->id, in, values);
        if (out != nullptr) {
            out->clear();
            size_t k = 0;
            for (const api::ParamInfo& p : api::ParamsOf(*f)) {
                if (p.dir != api::Dir::kOut || k >= values.size()) continue;
                std::string n = p.name;
                if (n.size() > 1 && n[0] == 'p' && n[1] >= 'A' && n[1] <= 'Z') n.erase(0, 1);
                (*out)[n] = values[k++];
            }
        }
        return rc;
    }
    Fields PumpStatus(int32_t pump) {
        Fields f;
        EXPECT_EQ(Call("GetPumpStatusEx2", {Value::I32(pump)}, &f), 0) << "pump " << pump;
        return f;
    }
    Fields Tank(int32_t tank) {
        Fields f;
        EXPECT_EQ(Call("GetTankSummaryEx", {Value::I32(tank)}, &f), 0) << "tank " << tank;
        return f;
    }
    Fields Delivery(int32_t id) {
        Fields f;
        EXPECT_EQ(Call("GetDeliverySummaryEx3", {Value::I32(id)}, &f), 0) << "delivery " << id;
        return f;
    }
    // The pump's uncleared deliveries, oldest first.
    std::vector<int32_t> PumpDeliveries(int32_t pump) {
        std::vector<int32_t> ids;
        Fields f;
        for (int16_t i = 1;
             Call("GetPumpDeliveryPropertiesEx4", {Value::I32(pump), Value::I16(i)}, &f) == 0; ++i)
            ids.push_back(static_cast<int32_t>(f["ID"].AsInt()));
        return ids;
    }

private:
    int32_t session_ = 0;
};
