// The model follows the configuration store: pumps and hoses added while it runs, deletions of
// objects in use refused, and the live readings over the stored ones (a configuration import that
// writes zeros into a tank's gauge or a hose's totals moves nothing).
#include "quendril/include/quendril.h"
#include "wyrlan/forecourt/tests/model_fixture.h"

namespace wyrlan::forecourt::testing {
namespace {

using F = store::FunctionId;

// The pump and hose go straight into the store, not through the model. The test then applies the
// change to the running model, delivers on the new pump, and checks that deletes are refused while
// the pump or hose is in use and allowed once neither is.
TEST_F(ModelTest, APumpAndHoseAddedWhileRunningDeliverAtOnce) {
    std::vector<Value> out;
    ASSERT_EQ(
        store::CallWith(
            *store_, F::AddPump,
            {Value::Text(u"Pump 9"), Value::I16(9),  Value::I16(1),  Value::I16(9), Value::I16(1),
             Value::I16(2),          Value::I16(3),  Value::I16(2),  Value::I16(2), Value::I16(1),
             Value::I32(1),          Value::I32(0),  Value::I16(1),  Value::I16(2), Value::I16(1),
             Value::I16(1),          Value::I32(-1), Value::I32(-1), Value::I16(1), Value::I16(1)},
            out),
        0);
    // The new pump's ID is the first out-value of AddPump; it goes in as the hose's first
    // argument, so the hose belongs to this pump.
    const int32_t pump = static_cast<int32_t>(out[0].AsInt());
    ASSERT_EQ(store::CallWith(
                  *store_, F::AddHose,
                  {Value::I32(pump), Value::I32(3), Value::I32(1), Value::F64(0), Value::F64(0),
                   Value::F64(500), Value::F64(800), Value::I16(0), Value::F64(1.5),
                   Value::F64(1.4), Value::F64(0), Value::F64(0), Value::I16(1)},
                  out),
              0);
    // The store write alone does not reach the model: until this call Pumps() would not hold the
    // new pump.
    model_->ApplyStoreChanges();
    ASSERT_TRUE(model_->Pumps().count(pump));
    EXPECT_EQ(P(pump).state, kPumpIdle);
    // Hose 1 of the new pump is the hose just added, so the delivery's price, opening total and
    // tank match what AddHose was given (1.5, 800 and 3).
    const int32_t id = Deliver(pump, 1, 4.0);
    EXPECT_DOUBLE_EQ(model_->Deliveries().at(id).price, 1.5);
    EXPECT_DOUBLE_EQ(model_->Deliveries().at(id).oldVolumeETot,
                     800);  // the hose's configured totals
    EXPECT_EQ(model_->Deliveries().at(id).tankId, 3);

    // In use, the pump stays; paid and idle, it goes.
    EXPECT_EQ(model_->CheckStoreWrite(F::DeletePump, std::vector<Value>{Value::I32(pump)}),
              QUENDRIL_WRONG_STATE);
    // Clearing pays off the pump's only delivery, so the lift that follows is what keeps the hose
    // in use.
    ASSERT_EQ(model_->ClearDelivery(kConsole, id, -1, false), 0);
    ASSERT_EQ(model_->LiftNozzle(pump, 1), 0);
    const int32_t hose = model_->HoseOf(pump, 1)->cfg.id;
    EXPECT_EQ(model_->CheckStoreWrite(F::DeleteHose, std::vector<Value>{Value::I32(hose)}),
              QUENDRIL_WRONG_STATE);
    // After the hang-up nothing is in use, so CheckStoreWrite allows both deletes; it only answers
    // whether a write would pass and changes nothing.
    ASSERT_EQ(model_->HangUpNozzle(pump), 0);
    EXPECT_EQ(model_->CheckStoreWrite(F::DeleteHose, std::vector<Value>{Value::I32(hose)}), 0);
    EXPECT_EQ(model_->CheckStoreWrite(F::DeletePump, std::vector<Value>{Value::I32(pump)}), 0);
    // The deletes happen here in the store, hose first, then pump; the model drops the pump only
    // at the ApplyStoreChanges that follows.
    ASSERT_EQ(store::CallWith(*store_, F::DeleteHose, {Value::I32(hose)}, out), 0);
    ASSERT_EQ(store::CallWith(*store_, F::DeletePump, {Value::I32(pump)}, out), 0);
    model_->ApplyStoreChanges();
    EXPECT_FALSE(model_->Pumps().count(pump));
    Bag b;
    // Once applied, a status read of the deleted pump answers QUENDRIL_NOT_FOUND rather than stale
    // figures.
    EXPECT_EQ(model_->PumpStatus(pump, b), QUENDRIL_NOT_FOUND);
}

// The gauge and the hose's electronic total are taken after a real delivery, so they differ from
// the zeros the import writes below.
TEST_F(ModelTest, ReadsShowTheLiveReadingsAndWritesLeaveThemAlone) {
    Deliver(1, 1, 10.0);
    const double gauge = T(1).Gauge(), total = model_->Hoses().at(1).elecVolume;
    // What an import writes: the configuration with zeros for the readings and totals.
    std::vector<Value> out;
    ASSERT_EQ(
        store::CallWith(*store_, F::SetTankProperties,
                        {Value::I32(1), Value::I32(1), Value::Text(u"Tank 1"), Value::I32(1),
                         Value::I16(1), Value::F64(30000), Value::F64(2.5), Value::F64(0),
                         Value::F64(0), Value::F64(0), Value::F64(0), Value::F64(0), Value::F64(0),
                         Value::F64(0), Value::F64(0), Value::I32(1), Value::I16(1)},
                        out),
        0);
    ASSERT_EQ(
        store::CallWith(*store_, F::SetHoseProperties,
                        {Value::I32(1), Value::I32(1), Value::I32(1), Value::I32(1), Value::I32(1),
                         Value::F64(0), Value::F64(0), Value::F64(0), Value::F64(0)},
                        out),
        0);
    // After applying, the model must still hold the figures saved before the writes, not the zeros
    // now in the store.
    model_->ApplyStoreChanges();
    EXPECT_DOUBLE_EQ(T(1).Gauge(), gauge);
    EXPECT_DOUBLE_EQ(model_->Hoses().at(1).elecVolume, total);

    // Each entry names a read function, the out-field to check and the live value it must show;
    // 30000 in the ullage is the figure written into the tank's properties above.
    struct Read {
        F function;
        const char* field;
        double live;
    } reads[] = {{F::GetTankProperties, "GaugeVolume", gauge},
                 {F::GetTankSummaryEx, "GaugeVolume", gauge},
                 {F::GetTankSummaryEx, "GaugeUllage", 30000 - gauge},
                 {F::GetHoseSummary, "MtrElecVolume", total},
                 {F::GetHosePropertiesEx3, "MtrElecVolume", total}};
    // The store is read first, then OverlayStoreRead puts the model's live figures over its
    // answer; only the overlaid out-values are checked.
    for (const Read& r : reads) {
        SCOPED_TRACE(quendril::api::Info(r.function).name);
        std::vector<Value> in = {Value::I32(1)};
        ASSERT_EQ(store_->Call(r.function, in, out), 0);
        model_->OverlayStoreRead(r.function, in, out);
        // k counts out-parameters only and advances past each one, matched or not, so it indexes
        // out in the order ParamsOf lists them.
        size_t k = 0;
        for (const auto& p : quendril::api::ParamsOf(quendril::api::Info(r.function))) {
            if (p.dir != quendril::api::Dir::kOut) continue;
            if (FieldOfParam(p.name) == r.field) {
                EXPECT_NEAR(out[k].AsDouble(), r.live, 1e-9);
            }
            ++k;
        }
    }
}

// The store takes any PriceLevel1; one out of range must not make a lifted nozzle show one price
// and the delivery charge another.
TEST_F(ModelTest, AnOutOfRangePriceLevelShowsAndChargesOnePrice) {
    // The getter's out-values are appended after the pump ID to form the setter's input; this
    // relies on SetPumpPropertiesEx taking the ID followed by exactly what GetPumpPropertiesEx
    // returns.
    std::vector<Value> in{Value::I32(1)}, out;
    ASSERT_EQ(store_->Call(F::GetPumpPropertiesEx, in, out), 0);
    in.insert(in.end(), out.begin(), out.end());
    in[6] = Value::I16(9);  // PriceLevel1
    ASSERT_EQ(store_->Call(F::SetPumpPropertiesEx, in, out), 0);
    model_->ApplyStoreChanges();
    // The model takes level 9 as stored; the reads below must agree on falling back to level 1.
    ASSERT_EQ(P(1).cfg.priceLevel1, 9);

    // The price shown at the lift is saved before the hang-up; the delivery that follows on the
    // same pump and hose must charge that same price.
    ASSERT_EQ(model_->LiftNozzle(1, 1), 0);
    const double shown = P(1).shownPrice;
    EXPECT_EQ(P(1).shownLevel, 1);
    ASSERT_EQ(model_->HangUpNozzle(1), 0);
    const Delivery& d = model_->Deliveries().at(Deliver(1, 1, 5.0));
    EXPECT_EQ(d.priceLevel, 1);
    EXPECT_DOUBLE_EQ(d.price, shown);
}

}  // namespace
}  // namespace wyrlan::forecourt::testing
