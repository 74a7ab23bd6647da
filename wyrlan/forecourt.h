// The server's forecourt: the live model (wyrlan/forecourt/), its simulator and scenario, wired
// to the sessions and the configuration store.
//
// Everything lives on the server's one event-loop thread: the server calls Tick() from a steady
// timer every kForecourtTick, and call handlers reach the model through Services, so the model
// owns its live state without locks. Events go out once encoded (MakeEvent, RecordFrame) through
// Sessions::Publish, which applies each session's event mask and backlog bound. Nothing here may
// block: the loop serves every connection.
#pragma once

#include <asio.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "wyrlan/forecourt/model.h"
#include "wyrlan/forecourt/scenario.h"
#include "wyrlan/forecourt/simulator.h"
#include "wyrlan/options.h"
#include "wyrlan/session.h"

namespace wire {
class ValueWriter;
}

namespace wyrlan {

class Sessions;

inline constexpr std::chrono::milliseconds kForecourtTick{100};

class Forecourt {
public:
    Forecourt(asio::io_context& io, const Options& options, Sessions& sessions);
    ~Forecourt();

    // Reads the site and the live records from `store`, reads the scenario file and starts the
    // simulator the options ask for. False with a reason (a bad scenario file, a store that
    // cannot be read).
    bool Open(store::Store& store, std::string& error);

    // Advances the model to `now` (a following clock); may publish events to the sessions.
    void Tick(SteadyTime now);

    // The store wrote object `row` of table `table`: the model follows once the running call is
    // answered.
    void StoreChanged(int32_t table, int32_t row);

    // Around the store's own functions (dispatch_store.cpp): -115 for a write that would pull an
    // object in use from under the model; the live readings over the stored ones in a read.
    int32_t CheckStoreWrite(quendril::api::FunctionId f, std::span<const store::Value> in) const;
    void OverlayStoreRead(quendril::api::FunctionId f, std::span<const store::Value> in,
                          std::vector<store::Value>& out) const;

    // The model; null before Open.
    forecourt::Model* Model() { return model_.get(); }

private:
    class Sink;

    asio::io_context& io_;
    const Options& options_;
    std::unique_ptr<Sink> sink_;
    std::unique_ptr<forecourt::Model> model_;
    std::unique_ptr<forecourt::Simulator> simulator_;
    std::unique_ptr<forecourt::Scenario> scenario_;
    bool applyPosted_ = false;
};

// One EVENT frame of `kind` with `fieldCount` values written by `fill`; nullptr when the values
// written differ from `fieldCount` or the frame exceeds 1 MiB.
Frame MakeEvent(int16_t kind, uint32_t fieldCount, const std::function<void(wire::ValueWriter&)>& fill);

}  // namespace wyrlan
