/*
 * Builds and drives the forecourt model. Open reads the optional scenario file, creates the model
 * with a sink that forwards each event to Sessions::Publish, then creates the simulator and the
 * scenario. It hooks the model's step callback so that each step runs the scenario first and then
 * the simulator. Tick advances the model and applies pending store changes. StoreChanged hands
 * each change to the model and posts at most one apply at a time to the io_context. Until Open
 * creates the model, every entry point does nothing, and CheckStoreWrite returns 0.
 */
#include "wyrlan/forecourt.h"

#include <fstream>
#include <sstream>

#include "quendril/wire/message.h"
#include "wyrlan/log.h"
#include "wyrlan/sessions.h"

namespace wyrlan {

// Adapts the model's EventSink interface to Sessions::Publish, passing the kind and the encoded
// frame through unchanged.
class Forecourt::Sink final : public forecourt::EventSink {
public:
    explicit Sink(Sessions& sessions) : sessions_(sessions) {}
    void Publish(int16_t kind, const forecourt::EventFrame& frame) override {
        sessions_.Publish(kind, frame);
    }

private:
    Sessions& sessions_;
};

Forecourt::Forecourt(asio::io_context& io, const Options& options, Sessions& sessions)
    : io_(io), options_(options), sink_(std::make_unique<Sink>(sessions)) {}

Forecourt::~Forecourt() = default;

bool Forecourt::Open(store::Store& store, std::string& error) {
    std::vector<forecourt::ScenarioStep> steps;
    // An empty scenario path means no steps, and then `scenario_` stays null.
    if (!options_.scenario.empty()) {
        std::ifstream file(options_.scenario);
        if (!file) {
            error = "cannot read the scenario " + options_.scenario;
            return false;
        }
        std::stringstream text;
        text << file.rdbuf();
        std::string why;
        if (!forecourt::ParseScenario(text.str(), steps, why)) {
            error = "scenario " + options_.scenario + ", " + why;
            return false;
        }
    }
    forecourt::ModelOptions mo;
    mo.manualClock = options_.manualClock;
    mo.speed = options_.simSpeed;
    // `sink_` is created in the constructor, so the sink the model refers to already exists here.
    model_ = std::make_unique<forecourt::Model>(store, *sink_, mo);
    // On failure `model_` stays set, and the model's own message is in `error`.
    if (!model_->Open(&error)) return false;

    forecourt::SimulatorOptions so;
    so.customers = options_.simulate;
    so.arrivalsPerHour = options_.simArrivals;
    so.autoAuthoriseSeconds = options_.autoAuthorise;
    so.autoClearSeconds = options_.autoClear;
    so.seed = options_.simSeed;
    simulator_ = std::make_unique<forecourt::Simulator>(*model_, so);
    if (!steps.empty())
        scenario_ = std::make_unique<forecourt::Scenario>(*model_, std::move(steps));
    // Each step runs the scenario up to `to` before the simulator covers `from`..`to`; scenario
    // output lines go to the error log.
    model_->onStep = [this](int64_t from, int64_t to) {
        if (scenario_)
            scenario_->Step(to, [](const std::string& line) { LogError("%s", line.c_str()); });
        simulator_->Step(from, to);
    };
    model_->onCompleted = [this](const forecourt::Delivery& d) { simulator_->Completed(d); };
    // The clock label prefers "manual" over the speed; any speed other than exactly 1.0 reads
    // "sped up".
    LogInfo("forecourt: %zu pumps, %zu hoses, %zu tanks; clock %s%s%s", model_->Pumps().size(),
            model_->Hoses().size(), model_->Tanks().size(),
            options_.manualClock ? "manual" : (options_.simSpeed != 1.0 ? "sped up" : "real time"),
            options_.simulate ? ", customers simulated" : "", scenario_ ? ", scenario loaded" : "");
    return true;
}

void Forecourt::Tick(SteadyTime now) {
    if (!model_) return;
    model_->Advance(now);
    model_->ApplyStoreChanges();
}

void Forecourt::StoreChanged(int32_t table, int32_t row) {
    if (!model_) return;
    model_->StoreChanged(table, row);
    // Changes are coalesced: three StoreChanged calls in one handler each reach the model, but
    // only one ApplyStoreChanges is posted.
    if (applyPosted_) return;
    applyPosted_ = true;
    asio::post(io_, [this] {
        applyPosted_ = false;
        if (model_) model_->ApplyStoreChanges();
    });
}

int32_t Forecourt::CheckStoreWrite(quendril::api::FunctionId f,
                                   std::span<const store::Value> in) const {
    // Before the model exists, every write is allowed.
    return model_ ? model_->CheckStoreWrite(f, in) : 0;
}

void Forecourt::OverlayStoreRead(quendril::api::FunctionId f, std::span<const store::Value> in,
                                 std::vector<store::Value>& out) const {
    if (model_) model_->OverlayStoreRead(f, in, out);
}

// Encodes the event once into a shared frame; returns nullptr when Finish fails.
Frame MakeEvent(int16_t kind, uint32_t fieldCount, const std::function<void(wire::ValueWriter&)>& fill) {
    wire::FrameWriter w;
    fill(w.BeginEvent(kind, fieldCount));
    auto frame = std::make_shared<std::vector<uint8_t>>();
    if (!w.Finish(*frame)) return nullptr;
    return frame;
}

}  // namespace wyrlan
