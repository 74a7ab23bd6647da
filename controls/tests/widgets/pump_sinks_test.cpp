// The pump widget fed by its component: what each status and delivery event redraws, keeps and
// raises; the calling flash and its beeps; the tooltip in three languages; loading and
// reloading; delivery ages; and the widget's lifetime against its component's.
#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QSignalSpy>

#include <string>
#include <vector>

#include "controls/Quendril.h"
#include "controls/VQPump.h"
#include "controls/pump/Beep.h"
#include "controls/pump/Clock.h"
#include "controls/pump/FiguresFrame.h"
#include "controls/pump/PumpFacePainter.h"
#include "controls/pump/VQDelivery.h"
#include "controls/tests/qt_test_support.h"
#include "controls/tests/widgets/pixel_probe.h"
#include "controls/tests/widgets/pump_test_support.h"
#include "controls/tests/widgets/scripted_library.h"

namespace {

using pumptest::Delivery;
using pumptest::Send;
using pumptest::Status;
using Varnel::PumpFacePainter;
using Varnel::Quendril;
using Varnel::VQDelivery;
using Varnel::VQPump;

// A shown pump that records what it repaints and lets the test drive its calling timer.
class WatchedPump : public VQPump {
public:
    // Built directly, with values that Held() below repeats. A Held status therefore changes
    // nothing the face shows, and the fixture can use it as a neutral baseline.
    WatchedPump() : VQPump(3, 3, 4, 0, -1, -1, 0, 7, "", "ULP", 1, 1.0, 2.0, 3.0, 0, "Pump 3", 3, 1, 1, 1, 2, 0, 1, 0, 2, 0,
                           0, 2, 2, 2) {}
    using VQPump::CallingTimer;
    using VQPump::CallingTimerTick;
    using VQPump::Face;

    // The union of regions from every paint event since the last Repainted().
    QRegion painted;
    void paintEvent(QPaintEvent* e) override {
        painted += e->region();
        VQPump::paintEvent(e);
    }
    // What the next paint will cover after the events so far (figures' repaints included, which
    // otherwise wait for the end of their frame).
    QRegion Repainted() {
        // Clearing first matters: otherwise regions painted before the event under test would be
        // counted as well. Flush then posts the figures' deferred repaints, and processEvents
        // delivers the resulting paint events, so the return value covers the events sent so far.
        painted = QRegion();
        Varnel::detail::FiguresFrame::Flush();
        QCoreApplication::processEvents();
        return painted;
    }
};

// Shows the pump and waits for its first paint, then drains anything pending, so each test starts
// with an empty painted region.
class PumpSinks : public ::testing::Test {
protected:
    static void SetUpTestSuite() { App(); }
    void SetUp() override {
        pump.show();
        ASSERT_TRUE(WaitFor([&] { return !pump.painted.isEmpty(); }));
        pump.Repainted();
    }
    // A status equal to what the pump holds.
    Status Held() const {
        // Repeats the constructor's grade, names and figures, so sending it is expected to repaint
        // nothing.
        Status s;
        s.GradeID = 7;
        s.ShortGradeName = QStringLiteral("ULP");
        s.Price = 1.0;
        s.Volume = 2.0;
        s.Value = 3.0;
        return s;
    }
    WatchedPump pump;
};

// ---- status events ------------------------------------------------------------------------------

TEST_F(PumpSinks, StatusRedrawsWhatChanged) {
    // State, reservation, grade and stack changes repaint the whole face. A price change repaints
    // kPriceFiguresRect, and a volume or value change repaints kFiguresRect. Price together with
    // volume gives kPriceFiguresRect alone, and a hose-only change repaints nothing.
    const QRegion whole(0, 0, 80, 80);
    const struct {
        const char* what;
        void (*change)(Status&);
        QRegion want;
    } cases[] = {
        {"nothing", [](Status&) {}, QRegion()},
        {"state", [](Status& s) { s.State = 5; }, whole},
        {"reservation", [](Status& s) { s.ReservedFor = 3; }, whole},
        {"grade", [](Status& s) { s.GradeID = 8; }, whole},
        {"stack", [](Status& s) { s.StackSize = 2; }, whole},
        {"price", [](Status& s) { s.Price = 1.1; }, QRegion(PumpFacePainter::kPriceFiguresRect)},
        {"volume", [](Status& s) { s.Volume = 2.5; }, QRegion(PumpFacePainter::kFiguresRect)},
        {"value", [](Status& s) { s.Value = 3.5; }, QRegion(PumpFacePainter::kFiguresRect)},
        {"priceAndVolume", [](Status& s) { s.Price = 1.1; s.Volume = 2.5; }, QRegion(PumpFacePainter::kPriceFiguresRect)},
        {"hoseOnly", [](Status& s) { s.HoseNumber = 1; }, QRegion()},
    };
    // Each case first sends Held and drains, so the previous case's change is undone and its
    // repaint is discarded before the new one is measured.
    for (const auto& c : cases) {
        Send(pump, Held());
        pump.Repainted();
        Status s = Held();
        c.change(s);
        Send(pump, s);
        EXPECT_EQ(pump.Repainted(), c.want) << c.what;
    }
}

// Two figure changes sent back to back produce no paint until the frame ends. They are then merged
// into a single kFiguresRect repaint. The wait allows up to 1000 ms for the frame to end.
TEST_F(PumpSinks, FiguresAreRepaintedAtTheEndOfTheirFrame) {
    Send(pump, Held());
    pump.Repainted();
    pump.painted = QRegion();
    Status s = Held();
    s.Volume = 9.0;
    Send(pump, s);
    s.Value = 9.5;
    Send(pump, s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(pump.painted.isEmpty());  // not yet
    ASSERT_TRUE(WaitFor([&] { return !pump.painted.isEmpty(); }, 1000));
    EXPECT_EQ(pump.painted, QRegion(PumpFacePainter::kFiguresRect));  // both changes in one repaint
    // A widget deleted before its frame ends is left out.
    auto gone = std::make_unique<WatchedPump>();
    gone->show();
    Send(*gone, s);
    gone.reset();
    Varnel::detail::FiguresFrame::Flush();
}

// An unchanged status still raises StatusEventEx2, StatusEventEx and StatusEvent, in that order.
// The plain signal's argument 0 is the pump itself. Its argument 5 carries the hose narrowed to 16
// bits: 70001 becomes 70001 - 65536 = 4465. The grade name is passed on as received but stored
// trimmed.
TEST_F(PumpSinks, AnIdenticalStatusRedrawsNothingButRebuildsTheTooltipAndRaisesAllThree) {
    Send(pump, Held());
    pump.Repainted();
    std::vector<std::string> order;
    QObject::connect(&pump, &VQPump::StatusEventEx2, [&](auto...) { order.push_back("Ex2"); });
    QObject::connect(&pump, &VQPump::StatusEventEx, [&](auto...) { order.push_back("Ex"); });
    QObject::connect(&pump, &VQPump::StatusEvent, [&](auto...) { order.push_back("Plain"); });
    QSignalSpy plain(&pump, &VQPump::StatusEvent);
    // Cleared first, so a non-empty tooltip afterwards shows it was rebuilt by this status.
    pump.setToolTip(QString());
    Status s = Held();
    s.GradeName = QStringLiteral("  Unleaded  ");
    s.HoseNumber = 70001;  // beyond 16 bits: narrowed in StatusEvent only
    Send(pump, s);
    EXPECT_TRUE(pump.Repainted().isEmpty());
    EXPECT_EQ(order, (std::vector<std::string>{"Ex2", "Ex", "Plain"}));
    EXPECT_EQ(plain.at(0).at(0).value<VQPump*>(), &pump);
    EXPECT_EQ(plain.at(0).at(5).value<int16_t>(), static_cast<int16_t>(70001));
    EXPECT_EQ(plain.at(0).at(7).toString(), "  Unleaded  ");  // as received
    EXPECT_EQ(pump.CurGradeName(), "Unleaded");                  // stored trimmed
    EXPECT_FALSE(pump.toolTip().isEmpty());
}

// Name and formats are taken only from a status with a non-zero PriceFormat. The offline status,
// whose formats are all 0 and name empty, leaves the earlier " North 3 " and format 10 in place.
// The physical number is never taken from a status.
TEST_F(PumpSinks, NameAndFormatsComeOnlyWithAPriceFormat) {
    Status s = Held();
    s.PumpName = QStringLiteral(" North 3 ");
    s.PriceFormat = 1;
    s.ValueFormat = 10;
    s.VolumeFormat = 9;
    Send(pump, s);
    EXPECT_EQ(pump.PumpName(), " North 3 ");
    EXPECT_EQ(pump.PriceDspFormat(), 1);
    EXPECT_EQ(pump.ValueDspFormat(), 10);
    EXPECT_EQ(pump.VolumeDspFormat(), 9);
    s.PumpName = QStringLiteral("");
    s.PriceFormat = s.ValueFormat = s.VolumeFormat = 0;  // the offline status
    Send(pump, s);
    EXPECT_EQ(pump.PumpName(), " North 3 ");
    EXPECT_EQ(pump.ValueDspFormat(), 10);
    // Number and physical number never come from status events.
    s.PhysicalNumber = 9;
    Send(pump, s);
    EXPECT_EQ(pump.PhysicalNumber(), 3);
    EXPECT_EQ(pump.Number(), 3);
}

TEST_F(PumpSinks, StateZeroAndDeliveryIDMinusOneEmptyTheList) {
    // Round 0 empties the list with a state-0 status, and round 1 with a delivery whose ID is -1.
    // Each round first adds the default delivery and delivery 502 in state 2, giving two entries.
    for (int round = 0; round < 2; ++round) {
        Delivery d;
        Send(pump, d);
        d.DeliveryID = 502;
        d.DeliveryState = 2;
        Send(pump, d);
        ASSERT_EQ(pump.Deliveries().size(), 2u);
        if (round == 0) {
            Status s = Held();
            s.State = 0;
            Send(pump, s);
        } else {
            d.DeliveryID = -1;
            d.DeliveryState = 3;
            Send(pump, d);
        }
        EXPECT_TRUE(pump.Deliveries().empty()) << round;
    }
}

TEST_F(PumpSinks, AStatusForAPumpWithoutNumberLoadsFirst) {
    // A default-constructed pump has no number. The status first triggers a reset (Tag back to
    // -1), and its state and volume are applied afterwards.
    VQPump fresh;  // unbound: the load resets it, and the status still lands
    Status s;
    s.State = 6;
    s.Volume = 4.0;
    Send(fresh, s);
    EXPECT_EQ(fresh.Number(), 0);
    EXPECT_EQ(fresh.PumpState(), 6);
    EXPECT_EQ(fresh.CurVolume(), 4.0);
    EXPECT_EQ(fresh.Tag(), -1);  // the reset's value
}

// ---- delivery events ----------------------------------------------------------------------------

TEST_F(PumpSinks, DeliveriesInStateOneOrTwoAreKeptOthersDropped) {
    // The default Delivery is 501 in state 1, so it is kept. The grade name arrives padded and is
    // stored trimmed.
    Delivery current;  // 501, state 1
    Send(pump, current);
    ASSERT_EQ(pump.Deliveries().size(), 1u);
    const VQDelivery& kept = *pump.Deliveries()[0];
    EXPECT_EQ(kept._gradeName, "Diesel");  // trimmed
    EXPECT_EQ(kept._shortGradeName, "DSL");
    EXPECT_EQ(kept._volumeETot, 100.0);    // the old totals travel with the delivery

    // A known delivery takes the new state, type, lock, reservation and age; not the figures.
    Delivery update = current;
    update.DeliveryState = 2;
    update.DeliveryType = 3;
    update.LockedBy = 9;
    update.ReservedBy = 4;
    update.Age = -7;
    update.Value = 99.0;
    Send(pump, update);
    ASSERT_EQ(pump.Deliveries().size(), 1u);
    EXPECT_EQ(kept._deliveryState, 2);
    EXPECT_EQ(kept._deliveryType, 3);
    EXPECT_EQ(kept._lockedBy, 9);
    EXPECT_EQ(kept._reservedBy, 4);
    EXPECT_TRUE(kept.TimedOut());
    EXPECT_EQ(kept._value, 30.0);

    // An unknown ID in state 3 is not added.
    Delivery unknown;
    unknown.DeliveryID = 777;
    unknown.DeliveryState = 3;
    Send(pump, unknown);
    EXPECT_EQ(pump.Deliveries().size(), 1u);

    // A known delivery moving to state 4 is removed.
    update.DeliveryState = 4;
    Send(pump, update);
    EXPECT_TRUE(pump.Deliveries().empty());
}

TEST_F(PumpSinks, DeliveryRedrawsTheStackAloneWhenNoCurrentDeliveryIsConcerned) {
    const QRegion whole(0, 0, 80, 80);
    // kStackRect is intersected with the widget's 80×80 rectangle, because the repaint region
    // expected is only the part of it that lies on the widget.
    const QRegion stack = QRegion(PumpFacePainter::kStackRect) & whole;  // what of it lies on the widget
    const struct {
        const char* what;
        int16_t before;  // 0: not listed
        int16_t after;
        QRegion want;
    } cases[] = {
        {"newCurrent", 0, 1, whole},     {"newStacked", 0, 2, stack},      {"unlistedCleared", 0, 3, whole},
        {"currentCleared", 1, 3, whole}, {"stackedCleared", 2, 3, stack},  {"currentStacked", 1, 2, whole},
        {"stackedRelocked", 2, 2, stack}, {"stackedBecomesCurrent", 2, 1, whole},
    };
    for (const auto& c : cases) {
        // The ID of -1 empties the list before each case. A non-zero `before` then lists delivery
        // 501 in that state, and the repaint is drained.
        Send(pump, Delivery{.DeliveryID = -1});
        if (c.before != 0) Send(pump, Delivery{.DeliveryState = c.before});
        pump.Repainted();
        Send(pump, Delivery{.DeliveryState = c.after});
        EXPECT_EQ(pump.Repainted(), c.want) << c.what;
    }
}

// A -1 total suppresses one signal: an old total of -1 drops DeliveryEventEx3, and a new total of
// -1 drops DeliveryEventEx. DeliveryEvent is raised every time, and last.
TEST_F(PumpSinks, DeliveryEventsRaisedByTheirTotals) {
    std::vector<std::string> order;
    QObject::connect(&pump, &VQPump::DeliveryEventEx3, [&](auto...) { order.push_back("Ex3"); });
    QObject::connect(&pump, &VQPump::DeliveryEventEx, [&](auto...) { order.push_back("Ex"); });
    QObject::connect(&pump, &VQPump::DeliveryEvent, [&](auto...) { order.push_back("Plain"); });
    QSignalSpy ex(&pump, &VQPump::DeliveryEventEx);
    QSignalSpy plain(&pump, &VQPump::DeliveryEvent);
    const struct {
        double oldTotal, newTotal;
        std::vector<std::string> want;
    } cases[] = {{0.0, 0.0, {"Ex3", "Ex", "Plain"}},
                 {-1.0, 5.0, {"Ex", "Plain"}},
                 {5.0, -1.0, {"Ex3", "Plain"}},
                 {-1.0, -1.0, {"Plain"}}};
    for (const auto& c : cases) {
        order.clear();
        // Hose 65537 reaches DeliveryEvent narrowed to 16 bits: 65537 - 65536 = 1.
        Send(pump, Delivery{.HoseNumber = 65537, .DeliveryState = 3, .OldVolumeETot = c.oldTotal,
                            .NewVolumeETot = c.newTotal, .NewValueETot = 8.5, .Tag = 44});
        EXPECT_EQ(order, c.want) << c.oldTotal << " " << c.newTotal;
    }
    EXPECT_EQ(plain.last().at(3).value<int16_t>(), 1);  // HoseNumber narrowed
    // DeliveryEventEx: the 17 values, then the new totals and the tag.
    EXPECT_EQ(ex.last().at(20).toDouble(), 8.5);
    EXPECT_EQ(ex.last().at(21).value<int64_t>(), 44);
}

// A beep needs beeps enabled and a delivery that is new and in state 1. Delivery 1 beeps not while
// beeps are off; delivery 2 is in state 2; delivery 1 sent again is already known. Only delivery 3
// beeps.
TEST_F(PumpSinks, ANewCurrentDeliveryBeepsWhenBeepsAreOn) {
    int beeps = 0;
    Varnel::detail::ScopedBeeper beeper([&] { ++beeps; });
    Send(pump, Delivery{.DeliveryID = 1});
    EXPECT_EQ(beeps, 0);
    pump.SetBeepEnabled(true);
    Send(pump, Delivery{.DeliveryID = 2, .DeliveryState = 2});
    Send(pump, Delivery{.DeliveryID = 1, .DeliveryState = 1});  // known already
    EXPECT_EQ(beeps, 0);
    Send(pump, Delivery{.DeliveryID = 3});
    EXPECT_EQ(beeps, 1);
}

// ---- the calling flash ---------------------------------------------------------------------------

TEST_F(PumpSinks, CallingBeepsOnEntryAndEverySecondAndFlashes) {
    // Entering state 6 beeps once and starts the 1000 ms calling timer with callingOn set. A
    // repeated calling status adds no beep.
    int beeps = 0;
    Varnel::detail::ScopedBeeper beeper([&] { ++beeps; });
    pump.SetBeepEnabled(true);
    Status calling = Held();
    calling.State = 6;
    Send(pump, calling);
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(pump.CallingTimer().isActive());
    EXPECT_EQ(pump.CallingTimer().interval(), 1000);
    EXPECT_TRUE(pump.Face().callingOn);

    Send(pump, calling);  // still calling: no new beep, the flash goes on
    EXPECT_EQ(beeps, 1);
    pump.Repainted();
    // Each tick beeps when beeps are enabled, flips callingOn and repaints the whole face.
    pump.CallingTimerTick();
    EXPECT_EQ(beeps, 2);
    EXPECT_FALSE(pump.Face().callingOn);
    EXPECT_EQ(pump.Repainted(), QRegion(0, 0, 80, 80));
    // This tick also beeps while beeps are still on, bringing the count to 3. The check after
    // disabling shows that count staying unchanged.
    pump.CallingTimerTick();
    EXPECT_TRUE(pump.Face().callingOn);

    pump.SetBeepEnabled(false);
    pump.CallingTimerTick();
    EXPECT_EQ(beeps, 3);  // no beep while beeps are off; the flash still turns
    EXPECT_FALSE(pump.Face().callingOn);

    Status authorised = Held();
    authorised.State = 5;
    Send(pump, authorised);
    // Leaving state 6 stops the calling timer.
    EXPECT_FALSE(pump.CallingTimer().isActive());
}

// ---- tooltip -------------------------------------------------------------------------------------

TEST_F(PumpSinks, TooltipInThreeLanguages) {
    // Labels follow the default locale, and tags are shown in hexadecimal. An AttendantTag of -1
    // appears as 16 F digits, the 64-bit two's-complement form. The flow rate has two decimals and
    // the locale's separators.
    Status s = Held();
    s.PumpName = QStringLiteral("Pump 3");
    s.GradeName = QStringLiteral(" Diesel ");
    s.HosePhysicalNumber = 2;
    s.AttendantID = 5;
    s.AttendantNumber = 7;
    s.AttendantName = QStringLiteral("Ann");
    s.AttendantTag = -1;
    s.CardClientID = 6;
    s.CardClientNumber = 12;
    s.CardClientName = QStringLiteral("Fleet");
    s.CardClientTag = 0x1F;
    s.Tag = 0xABC;
    s.CurFlowRate = 1234.5;
    const struct {
        QLocale locale;
        const char16_t* want;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates),
         u"Pump 3\nGrade\t Diesel\nHose\t 2\nAttendant\t 7 Ann  [FFFFFFFFFFFFFFFF]\nClient\t 12 Fleet  [1F]\nTag\t[ABC]\n"
         u"Flow rate\t 1,234.50"},
        {QLocale(QLocale::Spanish, QLocale::Spain),
         u"Pump 3\nProducto\t Diesel\nManguera\t 2\nVendedor\t 7 Ann  [FFFFFFFFFFFFFFFF]\nCliente\t 12 Fleet  [1F]\n"
         u"Tag\t[ABC]\nFluxo L/m\t 1234,50"},
        {QLocale(QLocale::Portuguese, QLocale::Brazil),
         u"Pump 3\nComb.\t Diesel\nBico\t 2\nFrentista\t 7 Ann  [FFFFFFFFFFFFFFFF]\nCliente\t 12 Fleet  [1F]\n"
         u"Tag\t[ABC]\nFluxo L/m\t 1.234,50"},
    };
    for (const auto& c : cases) {
        QLocale::setDefault(c.locale);
        Send(pump, s);
        EXPECT_EQ(pump.toolTip(), QString::fromUtf16(c.want)) << c.locale.name().toStdString();
    }
    QLocale::setDefault(QLocale::c());
    // The tooltip stays up for 10000 ms.
    EXPECT_EQ(pump.toolTipDuration(), 10000);

    Status bare = Held();
    bare.PumpName = QStringLiteral("");
    // A status with an empty pump name is treated as offline, which leaves the tooltip empty.
    Send(pump, bare);  // the offline status: nothing to show
    EXPECT_TRUE(pump.toolTip().isEmpty());
}

// ---- delivery ages -------------------------------------------------------------------------------

TEST(DeliveryAge, CountsOnFromTheLastReportedAge) {
    // The injected clock counts in milliseconds. The two deliveries differ only in ID and the sign
    // of their age, and a negative age means timed out while reporting its size. Age counts on in
    // whole seconds from the last reported value: 10999 ms adds 10, taking 30 to 40.
    int64_t now = 1000000;
    Varnel::detail::ScopedClock clock([&] { return now; });
    VQDelivery fresh(1, 1, 1, 1, "", "", 1, 1.0, 1.0, 1.0, 1, 1, -1, -1, 30, QDateTime(), -1, 0, 0, 0);
    VQDelivery late(2, 1, 1, 1, "", "", 1, 1.0, 1.0, 1.0, 1, 1, -1, -1, -30, QDateTime(), -1, 0, 0, 0);
    EXPECT_EQ(fresh.Age(), 30);
    EXPECT_EQ(late.Age(), 30);
    EXPECT_FALSE(fresh.TimedOut());
    EXPECT_TRUE(late.TimedOut());
    now += 10999;  // whole seconds only
    EXPECT_EQ(fresh.Age(), 40);
    EXPECT_EQ(late.Age(), 40);
    fresh.SetAge(5);
    EXPECT_EQ(fresh.Age(), 5);
    now += 2000;
    EXPECT_EQ(fresh.Age(), 7);
    // Extremes neither wrap nor overflow.
    late.SetAge(INT32_MIN);
    now += 1000000000;
    EXPECT_EQ(late.Age(), INT32_MAX);
}

// ---- loading, with a scripted library ------------------------------------------------------------

class PumpLoading : public ::testing::Test {
protected:
    static void SetUpTestSuite() { App(); }
    // Reset clears the scripted library's recorded calls, results and pump data, so each test
    // starts with its reads succeeding.
    void SetUp() override { scripted::Reset(); }
    Quendril q;
};

// Setting an ID without a component makes no calls. Binding then reads the properties and the
// status, in that order, using the pump's ID. Rebinding the same component reads nothing. A
// different ID drops the held deliveries and reads again, while ID -1 unregisters the pump and
// resets it.
TEST_F(PumpLoading, BindingReadsConfigurationAndStatus) {
    VQPump pump;
    pump.SetID(41);
    EXPECT_TRUE(scripted::calls.empty());  // no component yet: reset
    EXPECT_EQ(pump.PumpState(), 0);
    pump.SetQuendril(&q);
    EXPECT_EQ(scripted::Names(), (std::vector<std::string>{"GetPumpProperties", "GetPumpStatusEx2"}));
    EXPECT_EQ(scripted::calls[0].id, 41);
    EXPECT_EQ(pump.Number(), 4);
    EXPECT_EQ(pump.PumpName(), " Pump 4 ");  // the status read's name, as received
    EXPECT_EQ(pump.PhysicalNumber(), 4);
    EXPECT_EQ(pump.VolumeDspFormat(), 10);
    EXPECT_EQ(pump.StackMode(), 2);
    EXPECT_EQ(pump.PumpState(), 4);
    EXPECT_EQ(pump.CurHoseNumber(), 1);
    EXPECT_EQ(pump.CurGradeName(), "Unleaded");
    EXPECT_EQ(pump.CurShortGradeName(), "ULP");
    EXPECT_EQ(pump.CurValue(), 19.99);
    // RemoveVQPump returning true proves binding registered the pump. The next line adds it back
    // so the rest of the test sees it registered.
    EXPECT_TRUE(q.RemoveVQPump(&pump));  // registered
    q.AddVQPump(&pump);

    // Binding again reads nothing new; another ID forgets the pump held and reads the new one.
    scripted::calls.clear();
    pump.SetQuendril(&q);
    EXPECT_TRUE(scripted::calls.empty());
    Send(pump, Delivery{});
    scripted::pump.number = 5;
    pump.SetID(42);
    EXPECT_EQ(scripted::Names(), (std::vector<std::string>{"GetPumpProperties", "GetPumpStatusEx2"}));
    EXPECT_EQ(scripted::calls[0].id, 42);
    EXPECT_EQ(pump.Number(), 5);
    EXPECT_TRUE(pump.Deliveries().empty());
    pump.SetID(-1);
    EXPECT_FALSE(q.RemoveVQPump(&pump));  // unregistered
    EXPECT_EQ(pump.PumpState(), 0);
    EXPECT_EQ(pump.Number(), 0);
}

TEST_F(PumpLoading, AFailedReadResetsThePump) {
    // If either read fails, the pump is reset to its defaults: number 0, state 0, value format 10,
    // card client -1 and price level 1.
    for (const char* failing : {"GetPumpProperties", "GetPumpStatusEx2"}) {
        scripted::Reset();
        scripted::results[failing] = QUENDRIL_NOT_SUPPORTED;
        VQPump pump;
        pump.SetQuendril(&q);
        pump.SetID(41);
        EXPECT_EQ(pump.Number(), 0) << failing;
        EXPECT_EQ(pump.PumpState(), 0) << failing;
        EXPECT_EQ(pump.ValueDspFormat(), 10) << failing;
        EXPECT_EQ(pump.CardClientID(), -1) << failing;
        EXPECT_EQ(pump.CurPriceLevel(), 1) << failing;
    }
}

// A pump bound while the library reports state 6 beeps once and starts flashing at once. A reload
// that finds it still calling adds no beep.
TEST_F(PumpLoading, APumpFoundCallingFlashesAtOnceAndATickAfterTheCallStopsTheFlash) {
    scripted::pump.state = 6;
    WatchedPump pump;
    pump.SetBeepEnabled(true);
    int beeps = 0;
    Varnel::detail::ScopedBeeper beeper([&] { ++beeps; });
    pump.SetQuendril(&q);
    pump.SetID(41);
    EXPECT_EQ(pump.PumpState(), 6);
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(pump.CallingTimer().isActive());
    EXPECT_EQ(pump.ReloadProperties(), 0);
    EXPECT_EQ(beeps, 1);  // flashing already

    // Built calling, then bound: it flashes too.
    auto built = pumptest::HeldPump(6);
    built->SetBeepEnabled(true);
    built->SetQuendril(&q);
    EXPECT_EQ(beeps, 2);

    // Unbound, the pump is reset to state 0 behind the flash's back: the next tick ends it.
    pump.SetQuendril(nullptr);
    ASSERT_EQ(pump.PumpState(), 0);
    pump.CallingTimerTick();
    EXPECT_FALSE(pump.CallingTimer().isActive());
    EXPECT_EQ(beeps, 2);  // no beep from the tick that ended the flash
}

// Without a component, operations return -21 and ReloadProperties returns 8, and none of them
// reaches the library.
TEST_F(PumpLoading, WithoutComponentOperationsAreRefused) {
    VQPump pump;
    pump.SetID(3);
    double density = 0.0;
    int32_t count = 0;
    QString grade;
    EXPECT_EQ(pump.Authorise(), -21);
    EXPECT_EQ(pump.LoadPreset(2, 10.0, 1, 1), -21);
    EXPECT_EQ(pump.GetDensity(density), -21);
    EXPECT_EQ(pump.GetHosesCount(count), -21);
    EXPECT_EQ(pump.GetHoseGrade(1, grade), -21);
    EXPECT_EQ(pump.ReloadProperties(), 8);
    EXPECT_TRUE(scripted::calls.empty());
}

// Each operation is recorded with the pump's ID 41 and its arguments, in call order. A scripted
// result such as 25 is returned unchanged.
TEST_F(PumpLoading, OperationsCarryThePumpID) {
    VQPump pump;
    pump.SetQuendril(&q);
    pump.SetID(41);
    scripted::calls.clear();
    EXPECT_EQ(pump.Authorise(), 0);
    scripted::results["TempStop"] = 25;
    EXPECT_EQ(pump.TempStop(), 25);
    EXPECT_EQ(pump.LoadPreset(3, 12.5, 5, 1), 0);
    EXPECT_EQ(scripted::calls, (std::vector<scripted::Call>{
                                   {"Authorise", 41, {}}, {"TempStop", 41, {}}, {"LoadPreset", 41, {3, 12.5, 5, 1}}}));

    scripted::hoseGrades[2] = QStringLiteral("Diesel");
    QString grade;
    EXPECT_EQ(pump.GetHoseGrade(2, grade), 0);
    EXPECT_EQ(grade, "Diesel");
    // The grade read is made with the hose's own ID, 102, not the pump's ID. A hose without a
    // scripted grade returns QUENDRIL_NOT_SUPPORTED.
    EXPECT_EQ(scripted::calls.back().id, 102);  // the hose's ID
    EXPECT_EQ(pump.GetHoseGrade(3, grade), QUENDRIL_NOT_SUPPORTED);

    QString version;
    EXPECT_EQ(pump.GetNETVersion(version), 0);
    QString componentVersion;
    q.GetNETVersion(componentVersion);
    EXPECT_EQ(version, componentVersion);
}

// ---- lifetime ------------------------------------------------------------------------------------

TEST_F(PumpLoading, ADeletedPumpLeavesItsComponent) {
    // Deleting the pump takes it off the component's list. Later calls through the component then
    // reach no freed widget, and the library's 8 is returned to the caller.
    auto pump = std::make_unique<VQPump>();
    pump->SetQuendril(&q);
    pump->SetID(41);
    VQPump* gone = pump.get();
    pump.reset();
    EXPECT_FALSE(q.RemoveVQPump(gone));
    // A connection loss now reaches no freed widget (the library answers 8: no session).
    double density = 0.0;
    VQPump other;
    other.SetQuendril(&q);
    other.SetID(42);
    scripted::results["GetPumpStatusEx2"] = 8;
    EXPECT_EQ(other.ReloadProperties(), 8);
    EXPECT_EQ(q.GetDensity(41, density), 8);
}

TEST_F(PumpLoading, APumpTheHostRegisteredAndDeletedLeavesTheList) {
    auto pump = std::make_unique<VQPump>();
    // The host adds this pump to the list itself. Its deletion must still remove it.
    pump->SetID(41);  // bound to no component: it does not know it is registered
    ASSERT_TRUE(q.AddVQPump(pump.get()));
    VQPump* gone = pump.get();
    pump.reset();
    EXPECT_FALSE(q.RemoveVQPump(gone));
}

TEST_F(PumpLoading, AComponentGoneFirstLeavesItsPumpsUnbound) {
    // Deleting the component first leaves the pump unbound and reset, so it shows offline with
    // number 0 and refuses operations with -21.
    auto component = std::make_unique<Quendril>();
    VQPump pump;
    pump.SetQuendril(component.get());
    pump.SetID(41);
    ASSERT_EQ(pump.Number(), 4);
    component.reset();
    EXPECT_EQ(pump.BoundQuendril(), nullptr);
    EXPECT_EQ(pump.Number(), 0);  // shown offline
    EXPECT_EQ(pump.Authorise(), -21);
}

// Binding to another component moves the registration, so only the new component still lists the
// pump.
TEST_F(PumpLoading, AnotherComponentTakesThePumpOver) {
    Quendril other;
    VQPump pump;
    pump.SetQuendril(&q);
    pump.SetID(41);
    pump.SetQuendril(&other);
    EXPECT_FALSE(q.RemoveVQPump(&pump));
    EXPECT_TRUE(other.RemoveVQPump(&pump));
}

TEST_F(PumpLoading, ConnectionLossWithAPumpThatReloadsIsHandledOnce) {
    // A pump without number reloads on the offline status; its reads fail with 8 too.
    scripted::results["GetPumpProperties"] = 8;
    VQPump pump;
    pump.SetQuendril(&q);
    pump.SetID(41);
    int broken = 0;
    QObject::connect(&q, &Quendril::ServerConnectionBroken, [&] { ++broken; });
    QSignalSpy status(&pump, &VQPump::StatusEvent);
    scripted::results["Authorise"] = -14;
    EXPECT_EQ(pump.Authorise(), -14);
    EXPECT_EQ(broken, 1);
    EXPECT_EQ(status.count(), 1);
    EXPECT_EQ(pump.PumpState(), 0);
}

}  // namespace
