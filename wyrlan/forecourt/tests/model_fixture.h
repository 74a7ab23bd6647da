// A Model on the demo station in a store of its own, with a manual clock and the events it
// pushes decoded by field name, for the model's tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "quendril/wire/frame.h"
#include "quendril/wire/message.h"
#include "wyrlan/forecourt/model.h"
#include "wyrlan/store/site.h"
#include "wyrlan/store/wire_value.h"

namespace wyrlan::forecourt::testing {

// One pushed event: its kind and its record's fields by name.
struct Event {
    int16_t kind = 0;
    std::map<std::string, Value> fields;
    int64_t Int(const std::string& name) const {
        return fields.count(name) ? fields.at(name).AsInt() : -999;
    }
    double Real(const std::string& name) const {
        return fields.count(name) ? fields.at(name).AsDouble() : -999;
    }
};

class RecordingSink : public EventSink {
public:
    void Publish(int16_t kind, const EventFrame& frame) override {
        Event e;
        e.kind = kind;
        wire::Message m;
        const std::span<const uint8_t> body(frame->data() + wire::kFrameHeaderSize,
                                            frame->size() - wire::kFrameHeaderSize);
        if (m.Parse(body)) {
            const auto* rec = quendril::api::RecordOfKind(kind);
            auto values = m.Values();
            for (const auto& f : quendril::api::FieldsOf(*rec)) {
                Value v = Value::Zero(f.type);
                store::ReadWireValue(values, f.type, v);
                e.fields[std::string(FieldOfParam(f.name))] = v;
            }
        }
        events.push_back(std::move(e));
    }
    // The events of `kind` since the last Take, and forgets every event.
    std::vector<Event> Take(int16_t kind) {
        std::vector<Event> out;
        for (auto& e : events)
            if (e.kind == kind) out.push_back(e);
        events.clear();
        return out;
    }
    std::vector<Event> events;
};

class ModelTest : public ::testing::Test {
protected:
    static constexpr int32_t kConsole = 7;     // a client ID
    static constexpr int32_t kOther = 8;       // another client
    static constexpr double kStart = 45000.5;  // 2023-03-15 12:00

    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("forecourt_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        Open(true);
    }
    void TearDown() override {
        model_.reset();
        store_.reset();
        std::filesystem::remove_all(dir_);
    }
    // Opens the store (filled with the demo site when `fill`) and a model on it.
    void Open(bool fill) {
        std::string error;
        store_ = store::Store::Open((dir_ / "site.db").string(), &error,
                                    store::StoreOptions{[] { return kStart; }});
        ASSERT_NE(store_, nullptr) << error;
        if (fill) {
            ASSERT_EQ(store::FillDemoSite(*store_), 0);
        }
        store_->SetChangeCallback([this](int32_t t, int32_t r) {
            if (model_) model_->StoreChanged(t, r);
        });
        model_ = std::make_unique<Model>(*store_, sink_, ModelOptions{true, 1.0, kStart});
        ASSERT_TRUE(model_->Open(&error)) << error;
    }
    // Drops the model and the store without any orderly end of the model (as a crash would;
    // the store's journal is left for the next open), then opens both again.
    void Reopen() {
        model_.reset();
        store_.reset();
        Open(false);
    }
    void Step(int64_t ms) {
        ASSERT_EQ(model_->StepClock(ms), 0);
        model_->ApplyStoreChanges();
    }
    const Pump& P(int32_t id) { return model_->Pumps().at(id); }
    const Tank& T(int32_t id) { return model_->Tanks().at(id); }
    // Lifts hose `hose` of pump `pump`, authorises it, lets `litres` flow at 40 L/min and
    // hangs up; the delivery's ID.
    int32_t Deliver(int32_t pump, int32_t hose, double litres) {
        EXPECT_EQ(model_->LiftNozzle(pump, hose), 0);
        EXPECT_EQ(model_->Authorise(kConsole, pump), 0);
        EXPECT_EQ(model_->SetFlow(pump, 40), 0);
        // 40 L/min ramps up over 2 s: run until the volume is reached, then release the trigger.
        for (int i = 0; i < 100000 && P(pump).delivery == 0; ++i) Step(100);
        const int32_t id = P(pump).delivery;
        while (model_->Deliveries().at(id).volume < litres - 1e-9) {
            const double left = litres - model_->Deliveries().at(id).volume;
            if (left < 40.0 / 60000 * 100) {
                EXPECT_EQ(model_->SetFlow(pump, left * 600), 0);
            }
            Step(100);
        }
        EXPECT_EQ(model_->SetFlow(pump, 0), 0);
        EXPECT_EQ(model_->HangUpNozzle(pump), 0);
        return id;
    }

    std::filesystem::path dir_;
    std::unique_ptr<store::Store> store_;
    RecordingSink sink_;
    std::unique_ptr<Model> model_;
};

}  // namespace wyrlan::forecourt::testing
