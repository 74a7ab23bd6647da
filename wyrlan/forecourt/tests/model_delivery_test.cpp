// Deliveries in the model on a stepped clock: the figures, the tank and the hose totals they
// move, presets that stop exactly, stacking, and what survives a crash.
#include <cmath>

#include "quendril/include/quendril.h"
#include "wyrlan/forecourt/tests/model_fixture.h"

namespace wyrlan::forecourt::testing {
namespace {

// Demo station: pump 1 hose 1 draws from tank 1 (Unleaded 95, 1.749 at level 1), volumes with
// 2 decimals, values with 2.
TEST_F(ModelTest, ADeliveryMovesItsTankAndItsHoseTotalsByExactlyItsVolume) {
    // Both tank figures and both hose totals are taken before the delivery, so each can be checked
    // to move by the delivered volume and no more.
    const double tankBefore = T(1).Gauge(), theoBefore = T(1).theo;
    const Hose& hose = model_->Hoses().at(1);
    const double totalBefore = hose.elecVolume, valueBefore = hose.elecValue;
    // Clearing the sink leaves only this delivery's events for the kind checks below.
    sink_.events.clear();

    const int32_t id = Deliver(1, 1, 12.345);
    const Delivery& d = model_->Deliveries().at(id);
    EXPECT_EQ(d.state, kDeliveryCurrent);
    EXPECT_DOUBLE_EQ(d.volume, 12.35);  // the pump shows two decimals; the tank gives what it shows
    EXPECT_DOUBLE_EQ(d.price, 1.749);
    EXPECT_DOUBLE_EQ(d.value, 21.6);  // 12.35 * 1.749 = 21.60015
    // The gauge and theo each drop by the volume shown, 12.35, not by the 12.345 asked for.
    EXPECT_NEAR(tankBefore - T(1).Gauge(), 12.35, 1e-9);
    EXPECT_NEAR(theoBefore - T(1).theo, 12.35, 1e-9);
    // The new volume total is the old one plus 12.35; the value total grows by the rounded 21.6;
    // the hose's live total ends equal to the new total.
    EXPECT_DOUBLE_EQ(d.oldVolumeETot, totalBefore);
    EXPECT_DOUBLE_EQ(d.newVolumeETot, totalBefore + 12.35);
    EXPECT_DOUBLE_EQ(d.newValueETot, valueBefore + 21.6);
    EXPECT_DOUBLE_EQ(model_->Hoses().at(1).elecVolume, d.newVolumeETot);
    EXPECT_EQ(P(1).state, kPumpIdle);
    EXPECT_EQ(P(1).uncleared.size(), 1u);

    // The completion pushed the delivery with its totals, the log record, the totals and the
    // pump (idle, one unpaid delivery).
    std::vector<int16_t> kinds;
    // Only the presence of each kind is checked, not the order or count.
    for (auto& e : sink_.events) kinds.push_back(e.kind);
    auto has = [&](int16_t k) { return std::find(kinds.begin(), kinds.end(), k) != kinds.end(); };
    EXPECT_TRUE(has(2) && has(6) && has(9) && has(1) && has(13));
    auto deliveries = sink_.Take(2);
    ASSERT_FALSE(deliveries.empty());
    // The last delivery event carries the completed delivery's ID, state, both volume totals and
    // ReservedBy as the console client.
    const Event& e = deliveries.back();
    EXPECT_EQ(e.Int("DeliveryID"), id);
    EXPECT_EQ(e.Int("DeliveryState"), kDeliveryCurrent);
    EXPECT_DOUBLE_EQ(e.Real("OldVolumeETot"), totalBefore);
    EXPECT_DOUBLE_EQ(e.Real("NewVolumeETot"), totalBefore + 12.35);
    EXPECT_EQ(e.Int("ReservedBy"), kConsole);
}

// A preset stops the flow exactly at its limit: a value preset at its value (the volume shown is
// the pump's), a volume preset at its volume; within a litre the pump reports "limit near".
TEST_F(ModelTest, PresetsStopExactlyAtTheirLimit) {
    // In a value preset the value is the limit, not volume times price: 11.44 × 1.749 = 20.00856
    // would round to 20.01, yet 20.00 is expected. For 7.77, 7.77 / 1.749 = 4.4425 shows as 4.44.
    struct Case {
        const char* what;
        int16_t limitType;
        double limit, volume, value;
    } cases[] = {
        {"value 20.00", kLimitValue, 20.0, 11.44, 20.0},  // 20 / 1.749 = 11.4351 L
        {"volume 10 L", kLimitVolume, 10.0, 10.0, 17.49},
        {"value 7.77", kLimitValue, 7.77, 4.44, 7.77},
    };
    int32_t pump = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double tankBefore = T(1).Gauge();
        // The preset is loaded before the lift; the loop then steps 100 ms at a time, at most 2000
        // steps, until the pump reports finished.
        ASSERT_EQ(model_->LoadPreset(kConsole, pump, c.limitType, c.limit, 1, 1), 0);
        ASSERT_EQ(model_->LiftNozzle(pump, 1), 0);
        ASSERT_EQ(model_->SetFlow(pump, 45), 0);
        // near is ORed over every step, so a limit-near state passed through before the end still
        // counts.
        bool near = false;
        for (int i = 0; i < 2000 && P(pump).state != kPumpFinished; ++i) {
            Step(100);
            near |= P(pump).state == kPumpLimitNear;
        }
        ASSERT_EQ(P(pump).state, kPumpFinished);
        EXPECT_TRUE(near);
        // The newest delivery is taken as the last entry of Deliveries by ID.
        const Delivery& d = model_->Deliveries().rbegin()->second;
        EXPECT_DOUBLE_EQ(d.volume, c.volume);
        EXPECT_DOUBLE_EQ(d.value, c.value);
        EXPECT_NEAR(tankBefore - T(1).Gauge(), c.volume, 1e-9);
        // The pump stays finished until the hang-up, which returns it to idle.
        ASSERT_EQ(model_->HangUpNozzle(pump), 0);
        EXPECT_EQ(P(pump).state, kPumpIdle);
        pump += 1;  // a pump without an unpaid delivery
    }
}

TEST_F(ModelTest, AuthorisingAgainStacksTheUnpaidDeliveryUpToTheStackMode) {
    // Demo pumps stack by themselves (StackMode 2): four stacked beside the current one.
    std::vector<int32_t> ids;
    // Each new authorisation stacks the unpaid current delivery, so of five deliveries in a row
    // four end stacked, one stays current and five are uncleared.
    for (int i = 0; i < 5; ++i) ids.push_back(Deliver(1, 1, 2.0));
    EXPECT_EQ(P(1).uncleared.size(), 5u);
    // One kind-8 event is pushed per delivery that went onto the stack, four in all.
    auto stacked = sink_.Take(8);
    EXPECT_EQ(stacked.size(), 4u);
    for (size_t i = 0; i + 1 < ids.size(); ++i)
        EXPECT_EQ(model_->Deliveries().at(ids[i]).state, kDeliveryStacked);
    EXPECT_EQ(model_->Deliveries().at(ids.back()).state, kDeliveryCurrent);
    ASSERT_EQ(model_->LiftNozzle(1, 1), 0);
    EXPECT_EQ(model_->Authorise(kConsole, 1), QUENDRIL_WRONG_STATE);  // the stack is full
    EXPECT_EQ(model_->StackCurrentDelivery(kConsole, 1), QUENDRIL_WRONG_STATE);
    // Both refusals leave the pump calling; the hang-up returns it to idle for the rest of the
    // test.
    EXPECT_EQ(P(1).state, kPumpCalling);
    ASSERT_EQ(model_->HangUpNozzle(1), 0);

    // StackCurrentDelivery stacks by hand what an authorisation would, once.
    const int32_t single = Deliver(3, 1, 1.0);
    // Pump 3 holds one current delivery; a hand stack changes it to stacked and pushes one kind-8
    // event, and a second call finds no current delivery.
    sink_.events.clear();
    EXPECT_EQ(model_->StackCurrentDelivery(kConsole, 3), 0);
    EXPECT_EQ(model_->Deliveries().at(single).state, kDeliveryStacked);
    EXPECT_EQ(sink_.Take(8).size(), 1u);
    EXPECT_EQ(model_->StackCurrentDelivery(kConsole, 3), QUENDRIL_WRONG_STATE);  // none current

    // A pump configured without stacking takes no authorisation while a delivery is unpaid, and
    // follows the configuration at once.
    std::vector<Value> out;
    // kStackNone is written into pump 2's stored properties and reaches the model at
    // ApplyStoreChanges, before the delivery.
    ASSERT_EQ(
        store::CallWith(*store_, store::FunctionId::SetPumpProperties,
                        {Value::I32(2), Value::I32(2), Value::Text(u"Pump 2"), Value::I16(2),
                         Value::I16(2), Value::I16(2), Value::I16(1), Value::I16(2), Value::I16(3),
                         Value::I16(2), Value::I16(2), Value::I16(1), Value::I32(1), Value::I32(0),
                         Value::I16(1), Value::I16(kStackNone), Value::I16(1), Value::I16(1)},
                        out),
        0);
    model_->ApplyStoreChanges();
    // Without stacking, one unpaid delivery blocks both a new authorisation and a hand stack;
    // clearing it lets the pump be authorised again.
    const int32_t unpaid = Deliver(2, 1, 1.0);
    EXPECT_EQ(model_->Authorise(kConsole, 2), QUENDRIL_WRONG_STATE);
    EXPECT_EQ(model_->StackCurrentDelivery(kConsole, 2), QUENDRIL_WRONG_STATE);
    ASSERT_EQ(model_->ClearDelivery(kConsole, unpaid, -1, false), 0);
    EXPECT_EQ(model_->Authorise(kConsole, 2), 0);
}

TEST_F(ModelTest, ANozzleLiftedAndHungUpWithoutFuelIsAZeroDelivery) {
    const size_t before = model_->Deliveries().size();
    // Hose 2 of pump 3 is lifted and authorised but no flow is set, so the 5 s step delivers
    // nothing.
    ASSERT_EQ(model_->LiftNozzle(3, 2), 0);
    ASSERT_EQ(model_->Authorise(kConsole, 3), 0);
    Step(5000);  // no trigger pressed
    sink_.events.clear();
    // The hang-up adds no delivery; it pushes a single kind-17 event naming the pump and hose
    // number instead.
    ASSERT_EQ(model_->HangUpNozzle(3), 0);
    auto zero = sink_.Take(17);
    ASSERT_EQ(zero.size(), 1u);
    EXPECT_EQ(zero[0].Int("PumpID"), 3);
    EXPECT_EQ(zero[0].Int("HoseNumber"), 2);
    EXPECT_EQ(model_->Deliveries().size(), before);
    EXPECT_EQ(P(3).state, kPumpIdle);
}

TEST_F(ModelTest, AnUnpaidDeliveryTimesOutOnce) {
    const int32_t id = Deliver(1, 1, 3.0);
    const double completed = model_->Deliveries().at(id).completedDate;
    // The sink is cleared after the 299 s step, so the one time-out push must come during the last
    // 2 s.
    Step(299'000);
    sink_.events.clear();
    Step(2000);
    const Delivery& d = model_->Deliveries().at(id);
    // A timed-out delivery's Age is negative seconds since completion: Date() counts days, so 301
    // s after completion gives about -301.
    const int32_t age = d.Age(model_->Clock().Date());
    EXPECT_LT(age, 0);
    EXPECT_NEAR(-age, (model_->Clock().Date() - completed) * 86400, 1.0);
    auto pushed = sink_.Take(2);
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_LT(pushed[0].Int("Age"), 0);
    // Another 60 s brings no second kind-2 push.
    Step(60'000);
    EXPECT_TRUE(sink_.Take(2).empty());  // pushed once
}

TEST_F(ModelTest, LocksAndClearsBelongToTheirClient) {
    const int32_t id = Deliver(1, 1, 4.0);
    // The console's lock makes another client's lock, clear and unlock fail alike. An unknown
    // clear type is refused and leaves the delivery current.
    EXPECT_EQ(model_->LockDelivery(kConsole, id), 0);
    EXPECT_EQ(model_->LockDelivery(kOther, id), QUENDRIL_LOCKED_BY_OTHER);
    EXPECT_EQ(model_->ClearDelivery(kOther, id, -1, false), QUENDRIL_LOCKED_BY_OTHER);
    EXPECT_EQ(model_->UnlockDelivery(kOther, id), QUENDRIL_LOCKED_BY_OTHER);
    EXPECT_EQ(model_->ClearDelivery(kConsole, id, 9, false), QUENDRIL_BAD_ARGUMENT);  // no type 9
    EXPECT_EQ(model_->Deliveries().at(id).state, kDeliveryCurrent);
    sink_.events.clear();
    // Clearing as a test delivery sets state, type and clearedBy, pushes one kind-7 event and
    // empties the pump's uncleared list.
    EXPECT_EQ(model_->ClearDelivery(kConsole, id, kTypeTest, false), 0);
    const Delivery& d = model_->Deliveries().at(id);
    EXPECT_EQ(d.state, kDeliveryCleared);
    EXPECT_EQ(d.type, kTypeTest);
    EXPECT_EQ(d.clearedBy, kConsole);
    auto cleared = sink_.Take(7);
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_EQ(cleared[0].Int("ClearedBY"), kConsole);
    EXPECT_TRUE(P(1).uncleared.empty());
    // A cleared delivery can be neither cleared nor locked again; an unknown ID answers
    // QUENDRIL_NOT_FOUND.
    EXPECT_EQ(model_->ClearDelivery(kConsole, id, -1, false), QUENDRIL_WRONG_STATE);
    EXPECT_EQ(model_->LockDelivery(kConsole, id), QUENDRIL_WRONG_STATE);
    EXPECT_EQ(model_->LockDelivery(kConsole, 999), QUENDRIL_NOT_FOUND);
}

// What the meter measured comes back from a setter as it was read; the rest a client may set.
TEST_F(ModelTest, SetDeliveryPropertiesKeepsTheMeasuredFigures) {
    const int32_t id = Deliver(1, 1, 6.0);
    Bag fields;
    // read rebuilds a full valid field set from the delivery, so each check below changes one
    // field at a time.
    auto read = [&] {
        const Delivery& d = model_->Deliveries().at(id);
        fields = Bag();
        fields.Set("HoseID", Value::I32(d.hoseId));
        fields.Set("State", Value::I16(d.state));
        fields.Set("Type", Value::I16(d.type));
        fields.Set("Volume", Value::F64(d.volume));
        fields.Set("PriceLevel", Value::I16(d.priceLevel));
        fields.Set("Price", Value::F64(d.price));
        fields.Set("Value", Value::F64(d.value));
        fields.Set("Volume2", Value::F64(d.volume2));
        fields.Set("CompletedDT", Value::Date(d.completedDate));
        fields.Set("LockedBy", Value::I32(d.lockedBy));
        fields.Set("OldVolumeETot", Value::F64(d.oldVolumeETot));
        fields.Set("NewVolumeETot", Value::F64(d.newVolumeETot));
        fields.Set("ValueETot", Value::F64(d.newValueETot));  // the plain total: after
    };
    read();
    // A changed measured volume refuses the whole set.
    fields.Set("Volume", Value::F64(99));
    EXPECT_EQ(model_->SetDeliveryFields(kConsole, id, fields), QUENDRIL_BAD_ARGUMENT);
    // Totals before and after the delivery are not to be swapped.
    const Delivery& measured = model_->Deliveries().at(id);
    // Each pair writes the other total into a field, such as the after-total into OldVolumeETot;
    // every swap is refused.
    for (auto [total, swapped] : {std::pair{"OldVolumeETot", measured.newVolumeETot},
                                  std::pair{"NewVolumeETot", measured.oldVolumeETot},
                                  std::pair{"ValueETot", measured.oldValueETot}}) {
        read();
        fields.Set(total, Value::F64(swapped));
        EXPECT_EQ(model_->SetDeliveryFields(kConsole, id, fields), QUENDRIL_BAD_ARGUMENT) << total;
    }
    read();
    fields.Set("Value", Value::F64(-1));
    EXPECT_EQ(model_->SetDeliveryFields(kConsole, id, fields),
              QUENDRIL_BAD_ARGUMENT);  // negative: refunds only
    // The value -1 is still in fields, so the same set passes once the type is a refund; the
    // measured volume stays 6.0.
    fields.Set("Type", Value::I16(kTypeRefund));
    EXPECT_EQ(model_->SetDeliveryFields(kConsole, id, fields), 0);
    EXPECT_EQ(model_->Deliveries().at(id).value, -1);
    EXPECT_DOUBLE_EQ(model_->Deliveries().at(id).volume, 6.0);
    read();
    // Setting the state to cleared through the setter records the caller in clearedBy and empties
    // the uncleared list, as ClearDelivery does.
    fields.Set("State", Value::I16(kDeliveryCleared));
    EXPECT_EQ(model_->SetDeliveryFields(kConsole, id, fields), 0);
    EXPECT_EQ(model_->Deliveries().at(id).clearedBy, kConsole);
    EXPECT_TRUE(P(1).uncleared.empty());
}

TEST_F(ModelTest, DeliveriesOpenedOutsideTheControllerMoveTankAndTotalsToo) {
    const double tank = T(1).Gauge(), total = model_->Hoses().at(1).elecVolume;
    int32_t id = 0;
    EXPECT_EQ(model_->ExternalStart(1, 5, 1, 0, id), QUENDRIL_BAD_ARGUMENT);  // hose 5 is pump 2's
    ASSERT_EQ(model_->ExternalStart(1, 1, 1, 0, id), 0);
    // A negative volume is refused. The value 21.86 is kept as given: 12.5 × 1.749 = 21.8625 is
    // not worked out again.
    EXPECT_EQ(model_->ExternalEnd(id, -3, 1, 0), QUENDRIL_BAD_ARGUMENT);
    ASSERT_EQ(model_->ExternalEnd(id, 12.5, 21.86, 0), 0);
    const Delivery& d = model_->Deliveries().at(id);
    EXPECT_EQ(d.type, kTypeMonitored);
    EXPECT_EQ(d.state, kDeliveryCurrent);
    EXPECT_DOUBLE_EQ(d.value, 21.86);
    EXPECT_NEAR(tank - T(1).Gauge(), 12.5, 1e-9);
    EXPECT_NEAR(model_->Hoses().at(1).elecVolume - total, 12.5, 1e-9);
    // An ended delivery cannot be ended twice.
    EXPECT_EQ(model_->ExternalEnd(id, 1, 1, 0), QUENDRIL_WRONG_STATE);
    // The next ID can only move past those already issued; 5000 becomes the ID of the very next
    // delivery.
    EXPECT_EQ(model_->SetNextDeliveryId(id), QUENDRIL_BAD_ARGUMENT);  // never back
    EXPECT_EQ(model_->SetNextDeliveryId(5000), 0);
    EXPECT_EQ(Deliver(4, 1, 1.0), 5000);
}

TEST_F(ModelTest, HoseTotalsAndPeriods) {
    Deliver(1, 1, 5.0);
    const Hose& h = model_->Hoses().at(1);
    ASSERT_EQ(model_->ClosePeriod(0, 2, 0), 0);  // the day of every hose
    // closedAt is hose 1's total after the first 5 L, where the closed period ends.
    const double closedAt = h.elecVolume;
    Deliver(1, 1, 3.0);
    Bag p;
    // Before the next close, GetPeriod reads the period just closed, so its end is still closedAt
    // despite the 3 L since.
    ASSERT_EQ(model_->GetPeriod(1, 2, p), 0);
    EXPECT_DOUBLE_EQ(p.Find("EndVolume")->AsDouble(), closedAt);
    // The second close spans the 3 L delivery and keeps the close date exactly as passed.
    ASSERT_EQ(model_->ClosePeriod(1, 2, 45001.0), 0);
    ASSERT_EQ(model_->GetPeriod(1, 2, p), 0);
    EXPECT_DOUBLE_EQ(p.Find("StartVolume")->AsDouble(), closedAt);
    EXPECT_NEAR(p.Find("EndVolume")->AsDouble() - closedAt, 3.0, 1e-9);
    EXPECT_DOUBLE_EQ(p.Find("CloseDT")->AsDouble(), 45001.0);
    // Period type 5 is refused, and hose 77 is not found.
    EXPECT_EQ(model_->GetPeriod(1, 5, p), QUENDRIL_BAD_ARGUMENT);
    EXPECT_EQ(model_->ClosePeriod(77, 1, 0), QUENDRIL_NOT_FOUND);

    double volume = 0, value = 0, volume2 = 0;
    int32_t count = 0;
    // Both deliveries of hose 1 are counted: 5 + 3 = 8 L.
    ASSERT_EQ(model_->HoseDelTotals(1, volume, value, volume2, count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_NEAR(volume, 8.0, 1e-9);
    // After the totals are set, the next delivery opens from the new volume total of 100; a
    // negative total is refused.
    ASSERT_EQ(model_->SetHoseETotals(1, 100, 175), 0);
    const int32_t id = Deliver(1, 1, 1.0);
    EXPECT_DOUBLE_EQ(model_->Deliveries().at(id).oldVolumeETot, 100);
    EXPECT_EQ(model_->SetHoseETotals(1, -1, 0), QUENDRIL_BAD_ARGUMENT);
}

}  // namespace
}  // namespace wyrlan::forecourt::testing
