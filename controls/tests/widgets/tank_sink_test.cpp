// The tank widget's binding, loading and status sink, against a scripted GetTankSummaryEx:
// what is read when, what a failed read leaves, registration over the widget's and the
// component's lifetimes, the redraw rule, the fields a status takes, and the three events.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>
#include <string>
#include <vector>

#include "controls/Quendril.h"
#include "controls/VQTank.h"
#include "controls/tests/qt_test_support.h"
#include "controls/tests/widgets/tank_fake_library.h"
#include "controls/tests/widgets/tank_test_support.h"

namespace {

using tank_test::CountingTank;
using tank_test::PaintsFor;
using Varnel::Quendril;
using Varnel::VQTank;

// Whether `q` holds `tank` registered (and leaves it so).
bool Registered(Quendril& q, VQTank* tank) {
    // RemoveVQTank reports whether the tank was held, and the re-add right after it puts the
    // registration back, so the check can be made more than once in a test without changing what
    // it checks.
    if (!q.RemoveVQTank(tank)) return false;
    q.AddVQTank(tank);
    return true;
}

class TankTest : public ::testing::Test {
protected:
    // Called once for the whole suite, before any test builds a widget.
    static void SetUpTestSuite() { App(); }
    // Clears the fake's read log and scripted summary between tests, so reads made in one test are
    // never counted in the next.
    void SetUp() override { tank_fake::Reset(); }
};

// ---- binding and loading -----------------------------------------------------------------

class Loading : public TankTest {};

// Only the second of the two bindings, component or ID, can trigger the read, so the test expects
// exactly one read of ID 5 whichever order is used.
TEST_F(Loading, ComponentAndIDInEitherOrderReadTheTankOnce) {
    for (bool componentFirst : {true, false}) {
        SCOPED_TRACE(componentFirst ? "component first" : "ID first");
        // The fixture resets only once per test, so each pass of the loop clears the fake itself.
        tank_fake::Reset();
        Quendril q;
        VQTank tank;
        if (componentFirst) tank.SetQuendril(&q);
        tank.SetID(5);
        if (!componentFirst) tank.SetQuendril(&q);
        EXPECT_EQ(tank_fake::summaryReads, std::vector<int32_t>{5});
        EXPECT_TRUE(Registered(q, &tank));
        EXPECT_EQ(tank.Number(), 2);
        EXPECT_EQ(tank.TankName(), QStringLiteral("Diesel")) << "the name is trimmed";
        EXPECT_EQ(tank.GradeID(), 41);
        EXPECT_EQ(tank.Type(), 1);
        EXPECT_EQ(tank.Capacity(), 20000.0);
        EXPECT_EQ(tank.Diameter(), 2.5);
        EXPECT_EQ(tank.TheoVolume(), 9990.0);
        EXPECT_EQ(tank.GaugeVolume(), 10000.0);
        EXPECT_EQ(tank.GaugeTCVolume(), 9960.0);
        EXPECT_EQ(tank.GaugeUllage(), 10000.0);
        EXPECT_EQ(tank.GaugeTemperature(), 14.5);
        EXPECT_EQ(tank.GaugeLevel(), 1.25);
        EXPECT_EQ(tank.GaugeWaterVolume(), 40.0);
        EXPECT_EQ(tank.GaugeWaterLevel(), 0.02);
        EXPECT_EQ(tank.GaugeID(), 7);
        EXPECT_EQ(tank.ProbeNo(), 3);
        EXPECT_EQ(tank.State(), 1);
        EXPECT_EQ(tank.AlarmsMask(), 0x10);
    }
}

// The 19 constructor values are, in order: ID, number, name, type, grade, grade name, the seven
// gauge readings, capacity, diameter, gauge, probe, state and alarms. So the value 7 lands in
// GaugeWaterLevel and 8 in Capacity. The constructor takes no theoretical volume, which is why
// TheoVolume stays 0.
TEST_F(Loading, PropertiesReadTheFieldsAndGiveTheLow16BitsOfGradeAndGauge) {
    VQTank tank(5, 3, QStringLiteral("Petrol"), 0, 0x12345, QStringLiteral("Unleaded"), 1, 2, 3, 4,
                5, 6, 7, 8, 9, 0x10007, 11, 1, 13);
    // 0x12345 keeps only its low 16 bits and reads as 0x2345; the gauge value 0x10007 likewise
    // reads as 7.
    EXPECT_EQ(tank.property("GradeID").value<int16_t>(), 0x2345);
    EXPECT_EQ(tank.property("GaugeID").value<int16_t>(), 7);
    EXPECT_EQ(tank.property("TankName").toString(), QStringLiteral("Petrol"));
    EXPECT_EQ(tank.property("GaugeWaterLevel").toDouble(), 7.0);
    EXPECT_EQ(tank.property("Capacity").toDouble(), 8.0);
    EXPECT_EQ(tank.property("AlarmsMask").toInt(), 13);
    EXPECT_EQ(tank.TheoVolume(), 0.0);
    EXPECT_EQ(tank.property("PopupMode").value<VQTank::VPopupMode>(), VQTank::POPUP_NEVER);
    EXPECT_TRUE(tank.setProperty("PopupMode", QVariant::fromValue(VQTank::POPUP_ALWAYS)));
    EXPECT_EQ(tank.PopupMode(), VQTank::POPUP_ALWAYS);
}

// The tank already holds a number (3), so binding a component registers it without a read, and the
// name passed in stays.
TEST_F(Loading, ATankBuiltWithItsValuesIsNotRead) {
    Quendril q;
    VQTank tank(5, 3, QStringLiteral("Petrol"), 0, 41, QString(), 100, 99, 900, 15, 0.5, 0, 0, 1000,
                2, 7, 1, 1, 0);
    tank.SetQuendril(&q);
    EXPECT_TRUE(tank_fake::summaryReads.empty());
    EXPECT_TRUE(Registered(q, &tank));
    EXPECT_EQ(tank.TankName(), QStringLiteral("Petrol"));
}

// The scripted result -5 makes the read fail. The failure leaves the reset values: number 0, an
// empty but non-null name, and grade and gauge -1.
TEST_F(Loading, AFailedReadResetsAndTheNextStatusReadsAgain) {
    Quendril q;
    VQTank tank(5, 3, QStringLiteral("Petrol"), 1, 41, QString(), 100, 99, 900, 15, 0.5, 0, 0, 1000,
                2, 7, 1, 1, 9);
    tank_fake::summary.result = -5;
    tank.SetQuendril(&q);
    tank.SetID(6);  // another tank: the one held is forgotten
    EXPECT_EQ(tank_fake::summaryReads, std::vector<int32_t>{6});
    EXPECT_TRUE(Registered(q, &tank));
    EXPECT_EQ(tank.ID(), 6);
    EXPECT_EQ(tank.Number(), 0);
    EXPECT_EQ(tank.TankName(), QStringLiteral(""));
    EXPECT_FALSE(tank.TankName().isNull());
    EXPECT_EQ(tank.GradeID(), -1);
    EXPECT_EQ(tank.Type(), 0);
    EXPECT_EQ(tank.Capacity(), 0.0);
    EXPECT_EQ(tank.GaugeVolume(), 0.0);
    EXPECT_EQ(tank.GaugeID(), -1);
    EXPECT_EQ(tank.ProbeNo(), 0);
    EXPECT_EQ(tank.State(), 0);
    EXPECT_EQ(tank.AlarmsMask(), 0);

    // The next status, while the number is still 0, reads first; its own readings win.
    tank_fake::summary.result = 0;
    // The argument order follows Status::Values. Number 0 here, with the held number also 0, makes
    // the sink read the summary first. Capacity then comes from the read (20000), while the gauge
    // volume is the status's own 500, not the read's 10000.
    tank.StatusEventSink(500, 490, 19500, 12, 0.4, 0, 0, 0, QString(), -1, QString(), 0, 0, 0, -1,
                         0, 1, 0);
    EXPECT_EQ(tank_fake::summaryReads, (std::vector<int32_t>{6, 6}));
    EXPECT_EQ(tank.Number(), 2);
    EXPECT_EQ(tank.Capacity(), 20000.0);
    EXPECT_EQ(tank.GaugeVolume(), 500.0);
}

// A read that finds the session gone takes every widget offline, this one included; that
// offline status must not read again (which would lose the session again, and so on).
TEST_F(Loading, AReadThatLosesTheConnectionIsNotRepeatedByTheOfflineStatus) {
    Quendril q;
    VQTank tank;
    QSignalSpy offline(&tank, &VQTank::StatusEventEx2);
    // The scripted result 8 is taken as a read that finds the session gone.
    tank_fake::summary.result = 8;
    tank.SetQuendril(&q);
    tank.SetID(5);
    EXPECT_EQ(tank_fake::summaryReads, std::vector<int32_t>{5});
    ASSERT_EQ(offline.count(), 1);
    // The signal's first argument is the sender, so argument 17 is the state (status value 16); 6
    // is the offline state the widget reports.
    EXPECT_EQ(offline.at(0).at(17).value<int16_t>(), 6);
    EXPECT_EQ(tank.Number(), 0);
}

// Setting the same ID again leaves the fake's read count at one. Setting ID -1 unregisters the
// tank and resets it without another read.
TEST_F(Loading, IDMinusOneUnregistersAndShowsTheEmptyTank) {
    Quendril q;
    VQTank tank;
    tank.SetQuendril(&q);
    tank.SetID(5);
    tank.SetID(5);  // unchanged: nothing happens
    EXPECT_EQ(tank_fake::summaryReads.size(), 1u);
    tank.SetID(-1);
    EXPECT_FALSE(Registered(q, &tank));
    EXPECT_EQ(tank.Number(), 0);
    EXPECT_EQ(tank.GaugeVolume(), 0.0);
    EXPECT_EQ(tank_fake::summaryReads.size(), 1u);
}

// The ID is set before any component, so the first binding does the work. Each later binding moves
// the registration, and a null component leaves the tank unregistered and reset.
TEST_F(Loading, ANewComponentTakesTheRegistrationOver) {
    Quendril a, b;
    VQTank tank;
    tank.SetID(5);
    tank.SetQuendril(&a);
    tank.SetQuendril(&b);
    EXPECT_FALSE(Registered(a, &tank));
    EXPECT_TRUE(Registered(b, &tank));
    tank.SetQuendril(nullptr);
    EXPECT_FALSE(Registered(b, &tank));
    EXPECT_EQ(tank.Number(), 0) << "unbound: reset";
}

// The pointer is kept only as a key to ask the component with; removing it must report false
// because the destructor has already unregistered it.
TEST_F(Loading, AWidgetDestroyedWhileRegisteredUnregistersItself) {
    Quendril q;
    auto tank = std::make_unique<VQTank>();
    tank->SetQuendril(&q);
    tank->SetID(5);
    VQTank* gone = tank.get();
    tank.reset();
    EXPECT_FALSE(q.RemoveVQTank(gone));
}

// After the component is gone, SetID(6) must not read: the log still holds only the read of 5.
TEST_F(Loading, AComponentDestroyedFirstIsForgotten) {
    auto q = std::make_unique<Quendril>();
    VQTank tank;
    tank.SetQuendril(q.get());
    tank.SetID(5);
    q.reset();
    tank.SetID(6);  // no component any more: reset, no read, no call on the dead component
    EXPECT_EQ(tank_fake::summaryReads, std::vector<int32_t>{5});
    EXPECT_EQ(tank.Number(), 0);
}

// Both calls return 0, and the tank's string equals the component's.
TEST_F(Loading, NETVersionIsTheComponents) {
    Quendril q;
    VQTank tank;
    QString mine, components;
    EXPECT_EQ(tank.GetNETVersion(mine), 0);
    EXPECT_EQ(q.GetNETVersion(components), 0);
    EXPECT_EQ(mine, components);
}

// ---- the status sink ------------------------------------------------------------------------

// One status, all 18 values; starts as exactly what HeldTank() holds.
struct Status {
    double volume = 1000, tcVolume = 990, ullage = 1000, temperature = 15, level = 0.8, water = 20,
           waterLevel = 0.01;
    int32_t number = 3;
    QString name = QStringLiteral("Diesel");
    int32_t gradeID = 41;
    QString gradeName = QStringLiteral("Diesel");
    int16_t type = 1;
    double capacity = 2000, diameter = 2.5;
    int32_t gaugeID = 7;
    int16_t probeNo = 3, state = 1;
    int32_t alarms = 0;

    // The order matches StatusEventSink's parameters, so the list can be compared position by
    // position with a signal's arguments.
    QVariantList Values() const {
        return {volume, tcVolume, ullage, temperature, level, water, waterLevel, number, name, gradeID,
                gradeName, type, capacity, diameter, gaugeID, probeNo, state, alarms};
    }
    void SendTo(VQTank& tank) const {
        tank.StatusEventSink(volume, tcVolume, ullage, temperature, level, water, waterLevel,
                             number, name, gradeID, gradeName, type, capacity, diameter, gaugeID,
                             probeNo, state, alarms);
    }
};

// The widget is shown because PaintsFor counts real paint events, and those need a visible widget.
std::unique_ptr<CountingTank> HeldTank() {
    auto tank = std::make_unique<CountingTank>(5, 3, QStringLiteral("Diesel"), 1, 41,
                                               QStringLiteral("Diesel"), 1000, 990, 1000, 15, 0.8,
                                               20, 0.01, 2000, 2.5, 7, 3, 1, 0);
    tank->show();
    return tank;
}

// Each case edits a copy of the default Status, then gives the paints expected when that status is
// sent and a check on what the tank took.
struct RedrawCase {
    const char* name;
    void (*change)(Status&);
    int paints;
    void (*check)(const VQTank&);
};

// Any change to a shown reading, the state, the alarms, the name or the capacity redraws once.
// Grade and diameter are stored without a redraw. A status with number 0 keeps number, name,
// grade, capacity and diameter. Type, gauge, probe and grade name are never taken.
const RedrawCase kRedrawCases[] = {
    {"NothingChanged", [](Status&) {}, 0, [](const VQTank&) {}},
    {"Volume", [](Status& s) { s.volume = 900; }, 1,
     [](const VQTank& t) { EXPECT_EQ(t.GaugeVolume(), 900.0); }},
    {"TCVolume", [](Status& s) { s.tcVolume = 980; }, 1,
     [](const VQTank& t) { EXPECT_EQ(t.GaugeTCVolume(), 980.0); }},
    {"Ullage", [](Status& s) { s.ullage = 1100; }, 1,
     [](const VQTank& t) { EXPECT_EQ(t.GaugeUllage(), 1100.0); }},
    {"TemperatureOnly", [](Status& s) { s.temperature = 15.1; }, 1,
     [](const VQTank& t) { EXPECT_EQ(t.GaugeTemperature(), 15.1); }},
    {"Level", [](Status& s) { s.level = 0.7; }, 1,
     [](const VQTank& t) { EXPECT_EQ(t.GaugeLevel(), 0.7); }},
    {"Water", [](Status& s) { s.water = 0; }, 1,
     [](const VQTank& t) { EXPECT_EQ(t.GaugeWaterVolume(), 0.0); }},
    {"WaterLevel", [](Status& s) { s.waterLevel = 0.02; }, 1,
     [](const VQTank& t) { EXPECT_EQ(t.GaugeWaterLevel(), 0.02); }},
    {"State", [](Status& s) { s.state = 3; }, 1, [](const VQTank& t) { EXPECT_EQ(t.State(), 3); }},
    {"AlarmsMask", [](Status& s) { s.alarms = 4; }, 1,
     [](const VQTank& t) { EXPECT_EQ(t.AlarmsMask(), 4); }},
    {"NewNameIsShown", [](Status& s) { s.name = QStringLiteral("Petrol"); }, 1,
     [](const VQTank& t) { EXPECT_EQ(t.TankName(), QStringLiteral("Petrol")); }},
    {"NewCapacityIsShown", [](Status& s) { s.capacity = 3000; }, 1,
     [](const VQTank& t) { EXPECT_EQ(t.Capacity(), 3000.0); }},
    {"GradeAndDiameterAreTakenWithoutARedraw", [](Status& s) { s.gradeID = 42, s.diameter = 3; }, 0,
     [](const VQTank& t) {
         EXPECT_EQ(t.GradeID(), 42);
         EXPECT_EQ(t.Diameter(), 3.0);
     }},
    {"NumberZeroLeavesNumberNameGradeAndCapacity",
     [](Status& s) {
         // The comma operator lets one statement set several fields.
         s.number = 0, s.name = QStringLiteral("Other"), s.gradeID = 1, s.capacity = 9,
         s.diameter = 9;
     },
     0,
     [](const VQTank& t) {
         EXPECT_EQ(t.Number(), 3);
         EXPECT_EQ(t.TankName(), QStringLiteral("Diesel"));
         EXPECT_EQ(t.GradeID(), 41);
         EXPECT_EQ(t.Capacity(), 2000.0);
         EXPECT_EQ(t.Diameter(), 2.5);
     }},
    {"TypeGaugeProbeAndGradeNameAreNeverTaken",
     [](Status& s) { s.type = 2, s.gaugeID = 9, s.probeNo = 8, s.gradeName = QStringLiteral("x"); },
     0,
     [](const VQTank& t) {
         EXPECT_EQ(t.Type(), 1);
         EXPECT_EQ(t.GaugeID(), 7);
         EXPECT_EQ(t.ProbeNo(), 3);
     }},
};

class Redraw : public ::testing::TestWithParam<RedrawCase> {
protected:
    static void SetUpTestSuite() { App(); }
};

// Each case starts from a fresh held tank, so no paint or value carries over from another case.
TEST_P(Redraw, OnlyWhatIsShownOrTheStateRedraws) {
    const RedrawCase& c = GetParam();
    auto tank = HeldTank();
    Status s;
    c.change(s);
    EXPECT_EQ(PaintsFor(*tank, [&] { s.SendTo(*tank); }), c.paints);
    c.check(*tank);
}

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(Tank, Redraw, ::testing::ValuesIn(kRedrawCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The offline status (number 0) does not update the responding flag, so while the flag still
// says "responding" every status redraws; one with a tank number settles it.
TEST_F(TankTest, ARespondingFlagAtOddsWithTheStateRedraws) {
    // The offline status has number 0 and state 6. It redraws on both sends because the responding
    // flag is left unchanged, and it keeps number 3 and capacity 2000. Once the numbered status
    // with the same state has set the flag, an identical second send paints nothing.
    auto tank = HeldTank();
    Status offline;
    offline = Status{0, 0, 0, 0, 0, 0, 0, 0, QString(), -1, QString(), 0, 0, 0, -1, 0, 6, 0};
    EXPECT_EQ(PaintsFor(*tank, [&] { offline.SendTo(*tank); }), 1);
    EXPECT_EQ(PaintsFor(*tank, [&] { offline.SendTo(*tank); }), 1);
    EXPECT_EQ(tank->Number(), 3) << "number, name and capacity stay";
    EXPECT_EQ(tank->Capacity(), 2000.0);
    Status numbered = offline;
    numbered.number = 3, numbered.name = QStringLiteral("Diesel"), numbered.capacity = 2000;
    EXPECT_EQ(PaintsFor(*tank, [&] { numbered.SendTo(*tank); }), 1);
    EXPECT_EQ(PaintsFor(*tank, [&] { numbered.SendTo(*tank); }), 0);
}

// After the widget is resized to 300 x 90, at least one paint must follow, and it sets the size
// back to 160 x 160.
TEST_F(TankTest, EachPaintBringsTheSizeBackTo160) {
    auto tank = HeldTank();
    EXPECT_EQ(tank->sizeHint(), QSize(160, 160));
    EXPECT_GE(PaintsFor(*tank, [&] { tank->resize(300, 90); }), 1);
    EXPECT_EQ(tank->size(), QSize(160, 160));
}

// The table implies that StatusEventEx2 is raised when the state is not -1 (0 counts),
// StatusEventEx when the number is not 0, and StatusEvent always, in that order.
struct EventCase {
    const char* name;
    int16_t state;
    int32_t number;
    std::vector<std::string> raised;
};

const EventCase kEventCases[] = {
    {"StateAndNumber", 1, 3, {"Ex2", "Ex", "Plain"}},
    {"StateZeroAndNumberZero", 0, 0, {"Ex2", "Plain"}},
    {"NoStateWithNumber", -1, 1, {"Ex", "Plain"}},
    {"NeitherStateNorNumber", -1, 0, {"Plain"}},
};

class Events : public ::testing::TestWithParam<EventCase> {
protected:
    static void SetUpTestSuite() { App(); }
};

// A fresh tank for each case, whose held values differ from the sent ones, so the signals must
// carry what was received and not what is held.
TEST_P(Events, RaiseWhatTheStateAndNumberAllowWithTheValuesAsReceived) {
    const EventCase& c = GetParam();
    VQTank tank(5, 3, QStringLiteral("Diesel"), 1, 41, QString(), 1, 1, 1, 1, 1, 1, 1, 2000, 2.5, 7,
                3, 1, 0);
    std::vector<std::string> raised;
    QVariantList ex2, ex, plain;
    // The generic lambda accepts however many values the signal carries and wraps each one in a
    // QVariant, so its length can be checked.
    QObject::connect(&tank, &VQTank::StatusEventEx2, [&](VQTank* sender, auto... v) {
        EXPECT_EQ(sender, &tank);
        raised.push_back("Ex2");
        ex2 = {QVariant::fromValue(v)...};
    });
    QObject::connect(&tank, &VQTank::StatusEventEx, [&](VQTank* sender, auto... v) {
        EXPECT_EQ(sender, &tank);
        raised.push_back("Ex");
        ex = {QVariant::fromValue(v)...};
    });
    QObject::connect(&tank, &VQTank::StatusEvent, [&](VQTank* sender, auto... v) {
        EXPECT_EQ(sender, &tank);
        raised.push_back("Plain");
        plain = {QVariant::fromValue(v)...};
    });
    // Every value distinct, the names with blanks (passed on as received).
    // clang-format off
    const Status s{1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, c.number, QStringLiteral(" Name "), 42,
                   QStringLiteral("Grade"), 2, 8.5, 9.5, 11, 12, c.state, 13};
    // clang-format on
    const QVariantList sent = s.Values();
    // The name " Name " keeps its blanks in every signal; no trimming happens on this path.
    s.SendTo(tank);
    EXPECT_EQ(raised, c.raised);
    const auto same = [](const QVariantList& got, const QVariantList& want) {
        // An ASSERT here ends only the lambda, not the test.
        ASSERT_EQ(got.size(), want.size());
        for (qsizetype i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i].toString(), want[i].toString()) << "value " << i;
    };
    // The plain event carries the first 7 values, the gauge readings. Ex carries 16 values,
    // through the probe. Ex2 carries all 18.
    same(plain, sent.mid(0, 7));
    // A signal that was not raised leaves its list empty, and the raised order has already been
    // checked, so only the lists that were filled are compared.
    if (!ex.isEmpty()) same(ex, sent.mid(0, 16));
    if (!ex2.isEmpty()) same(ex2, sent);
}

INSTANTIATE_TEST_SUITE_P(Tank, Events, ::testing::ValuesIn(kEventCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
