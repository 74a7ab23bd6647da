// Attendants, tags, price levels, log events, sensors and the field devices' requests.
#include "quendril/include/quendril.h"
#include "wyrlan/forecourt/tests/model_fixture.h"

namespace wyrlan::forecourt::testing {
namespace {

// AttendantAuthorise takes the client, the pump and the attendant; it is refused with
// QUENDRIL_WRONG_STATE before attendant 2 logs on and again for a pump that attendant is not
// logged on to.
TEST_F(ModelTest, AnAttendantAuthorisesOnlyWhenLoggedOnToThatPump) {
    EXPECT_EQ(model_->AttendantAuthorise(kConsole, 1, 2), QUENDRIL_WRONG_STATE);  // not logged on
    EXPECT_EQ(model_->AttendantLogon(99, 1), QUENDRIL_NOT_FOUND);
    // Clearing first means Take(11) sees only the logon's events, so exactly one is expected.
    sink_.events.clear();
    ASSERT_EQ(model_->AttendantLogon(2, 1), 0);
    auto logon = sink_.Take(11);
    ASSERT_EQ(logon.size(), 1u);
    EXPECT_EQ(logon[0].Int("ID"), 2);
    EXPECT_EQ(logon[0].Int("PumpID"), 1);
    int16_t type = 0, on = 0;
    ASSERT_EQ(model_->AttendantState(2, type, on), 0);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(model_->AttendantAuthorise(kConsole, 2, 2), QUENDRIL_WRONG_STATE);  // another pump
    ASSERT_EQ(model_->AttendantAuthorise(kConsole, 1, 2), 0);
    EXPECT_EQ(P(1).reserve, kReserveAttendant);
    // The attendant's authorisation reserves pump 1, so a plain Authorise from another client is
    // refused while it holds.
    EXPECT_EQ(model_->Authorise(kOther, 1), QUENDRIL_RESERVED_BY_OTHER);
    ASSERT_EQ(model_->LiftNozzle(1, 1), 0);
    ASSERT_EQ(model_->SetFlow(1, 40), 0);
    Step(5000);
    ASSERT_EQ(model_->HangUpNozzle(1), 0);
    // Deliveries() is ordered by ID, so its last entry is the delivery just made.
    const Delivery& d = model_->Deliveries().rbegin()->second;
    EXPECT_EQ(d.type, kTypeAttendant);
    EXPECT_EQ(d.attendantId, 2);
    EXPECT_EQ(P(1).reserve, kReserveNone);
    // A second logoff of the same attendant is refused, so logoff is not repeatable.
    ASSERT_EQ(model_->AttendantLogoff(2), 0);
    EXPECT_EQ(sink_.Take(12).size(), 1u);
    EXPECT_EQ(model_->AttendantLogoff(2), QUENDRIL_WRONG_STATE);
}

TEST_F(ModelTest, ATagAuthorisesForItsCardClientAndTheDefaultLevelSetsThePrice) {
    // Demo card client 1 carries tag 6000010000.
    EXPECT_EQ(model_->TagAuthorise(kConsole, 1, 1234, 0, 0, 255, 0), QUENDRIL_NOT_FOUND);
    // Pump 1's default price level becomes 2, which the delivery below must carry along with the
    // hose's second price; level 9 is out of range.
    ASSERT_EQ(model_->SetDefaultPriceLevel(1, 2), 0);
    EXPECT_EQ(model_->SetDefaultPriceLevel(1, 9), QUENDRIL_BAD_ARGUMENT);
    ASSERT_EQ(model_->TagAuthorise(kConsole, 1, 6000010000LL, kLimitVolume, 5, 255, 0), 0);
    EXPECT_EQ(P(1).reserve, kReserveTag);
    ASSERT_EQ(model_->LiftNozzle(1, 1), 0);
    ASSERT_EQ(model_->SetFlow(1, 40), 0);
    // The 5-litre limit ends the delivery by itself; at 40 L/min with a 2 s ramp that takes under
    // 9 s, inside the loop's 200 steps of 100 ms.
    for (int i = 0; i < 200 && P(1).state != kPumpFinished; ++i) Step(100);
    const Delivery& d = model_->Deliveries().rbegin()->second;
    EXPECT_EQ(d.type, kTypeTag);
    EXPECT_EQ(d.tag, 6000010000LL);
    EXPECT_EQ(d.cardClientId, 1);
    EXPECT_EQ(d.priceLevel, 2);
    EXPECT_DOUBLE_EQ(d.price, 1.729);  // the hose's second price
    // The delivery's record carries the card client's name as well as its ID.
    Bag record = model_->DeliveryBag(d);
    EXPECT_EQ(record.Find("CardClientName")->AsText(), u"Northway Haulage");
}

TEST_F(ModelTest, LogEventsSensorsAndDeviceRequests) {
    int32_t id = 0;
    ASSERT_EQ(model_->AddLogEvent(kDevicePump, 3, kLevelWarning, 42, u"Nozzle sticks", id), 0);
    // ApplyStoreChanges runs before Take so the kind-24 push for the new log event has been made.
    model_->ApplyStoreChanges();
    auto logged = sink_.Take(24);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].Int("LogEventID"), id);
    EXPECT_EQ(logged[0].Int("DeviceNumber"), 3);
    // The pushed record names the device from its type and number, so pump 3 reads as Pump 3.
    EXPECT_EQ(logged[0].fields["DeviceName"].AsText(), u"Pump 3");
    EXPECT_EQ(logged[0].fields["EventDesc"].AsText(), u"Nozzle sticks");
    int32_t next = 0;
    ASSERT_EQ(model_->AddLogEvent(kDeviceController, 0, kLevelInfo, 1, u"", next), 0);
    // Log event IDs are handed out in sequence, even for an empty description; a device type of -1
    // is refused.
    EXPECT_EQ(next, id + 1);
    EXPECT_EQ(model_->AddLogEvent(-1, 0, 1, 1, u"", next), QUENDRIL_BAD_ARGUMENT);

    int16_t state = -1, responding = -1;
    // Sensor 1 starts in state 0 and responding; SensorState changes its state, and sensor 7 is
    // not known.
    ASSERT_EQ(model_->SensorStatus(1, state, responding), 0);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(responding, 1);
    ASSERT_EQ(model_->SensorState(1, 2, true), 0);
    ASSERT_EQ(model_->SensorStatus(1, state, responding), 0);
    EXPECT_EQ(state, 2);
    EXPECT_EQ(model_->SensorStatus(7, state, responding), QUENDRIL_NOT_FOUND);

    // A prompt at a pump nobody answers times out after its time-out.
    sink_.events.clear();
    // The prompt at pump 4 has a 10 s time-out: after 9 s no kind-27 event exists, and the tenth
    // second brings exactly one carrying the pump and prompt IDs.
    ASSERT_EQ(model_->CaldrexPrompt(4, 17, 10), 0);
    Step(9000);
    EXPECT_TRUE(sink_.Take(27).empty());
    Step(1000);
    auto prompt = sink_.Take(27);
    ASSERT_EQ(prompt.size(), 1u);
    EXPECT_EQ(prompt[0].Int("PumpID"), 4);
    EXPECT_EQ(prompt[0].Int("PromptID"), 17);
    EXPECT_EQ(model_->CaldrexPrompt(99, 1, 1), QUENDRIL_NOT_FOUND);
}

// Sale items live in the store; the model pushes each change of one (kind 25), and the packed
// status texts give two digits a pump.
TEST_F(ModelTest, SaleItemChangesArePushedAndStatusTextsArePacked) {
    std::vector<Value> out;
    // AddSaleItem goes to the store directly, not through the model; its second in-value is the
    // pump number and its first out-value the new item's ID.
    ASSERT_EQ(store::CallWith(*store_, store::FunctionId::AddSaleItem,
                              {Value::I32(5), Value::I32(2), Value::I32(-1), Value::I32(-1), Value::I16(1),
                               Value::F64(2.5), Value::F64(2), Value::Date(kStart), Value::Date(0),
                               Value::I32(0), Value::I32(0), Value::I16(0), Value::I16(0), Value::Text(u""),
                               Value::Text(u""), Value::Text(u"X-1"), Value::Text(u""), Value::I16(0),
                               Value::I64(-1)},
                              out),
              0);
    // The model learns of the store's change only through ApplyStoreChanges, which then pushes the
    // kind-25 event.
    model_->ApplyStoreChanges();
    auto items = sink_.Take(25);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Int("SaleItemID"), out[0].AsInt());
    EXPECT_EQ(items[0].Int("PumpNumber"), 2);
    EXPECT_EQ(items[0].fields["ExtTransactionID"].AsText(), u"X-1");

    // Pump 3 is left with one uncleared delivery and pump 5 with hose 3 lifted, so only those two
    // pumps differ from the others in the texts below.
    Deliver(3, 2, 1.0);
    ASSERT_EQ(model_->LiftNozzle(5, 3), 0);
    std::u16string states, hoses, counts;
    model_->AllPumpStatuses(states, hoses, counts);
    // Each pump takes two digits in pump order: pump 5's state reads 06 and its hose 03, and pump
    // 3's count of uncleared deliveries reads 01.
    EXPECT_EQ(states, u"0303030306030303");
    EXPECT_EQ(hoses, u"0000000003000000");
    EXPECT_EQ(counts, u"0000010000000000");
    std::u16string text;
    // Pumps 3 to 5 come out as pump:state:hose:count joined by semicolons, with the same values as
    // the packed texts above.
    ASSERT_EQ(model_->AllStatuses(0, 3, 5, 0, text), 0);
    EXPECT_EQ(text, u"3:3:0:1;4:3:0:0;5:6:3:0");
    EXPECT_EQ(model_->AllStatuses(0, 0, 0, 99, text), QUENDRIL_NOT_FOUND);
    EXPECT_EQ(model_->AllStatuses(7, 0, 0, 0, text), QUENDRIL_BAD_ARGUMENT);
}

}  // namespace
}  // namespace wyrlan::forecourt::testing
