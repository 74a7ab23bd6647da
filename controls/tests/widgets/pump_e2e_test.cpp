// The pump widget against a real wyrlan: a registered VQPump bound to a logged-on component takes
// the pump status and delivery events of its pump (raised here through the library's control
// interface) and shows them; a killed server turns the tile offline, and after the component's
// renewal the tile shows its pump as the server has it, before any event comes.
//
// PumpE2E starts the server with the arguments of ServerArguments(); PumpForecourtE2E runs the
// server's live forecourt on a manual clock instead and plays the customer through the control
// interface (lift, flow, clock steps, hang-up), with the same helpers (tile, face probes, clicks
// with popups driven while modal).
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "controls/Quendril.h"
#include "controls/VQPump.h"
#include "controls/pump/PumpFacePainter.h"
#include "controls/popups/VQDelListBox.h"
#include "controls/popups/VQPopup.h"
#include "controls/pump/VQDelivery.h"
#include "controls/tests/event_injector.h"
#include "controls/tests/qt_test_support.h"
#include "controls/tests/widgets/modal_driver.h"
#include "controls/tests/widgets/pixel_probe.h"
#include "controls/tests/widgets/pump_operator.h"
#include "wyrlan/testing/server_process.h"

namespace {

using pumptest::Popup;
using pumptest::PopupClicks;
using Varnel::PumpFacePainter;
using Varnel::Quendril;
using Varnel::VQPump;

using Fields = EventInjector::Fields;

class PumpE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite() { App(); }

    virtual std::vector<std::string> ServerArguments() const { return {"--demo-site"}; }

    void SetUp() override {
        Quendril::SetTimerIntervals(100, 200);
        ASSERT_TRUE(server.Start("127.0.0.71", ServerArguments()));
        q = std::make_unique<Quendril>();
        QObject::connect(q.get(), &Quendril::ServerReconnected, [this] { ++reconnected; });
        ASSERT_EQ(LogOn(), 0);
        ASSERT_TRUE(injector.LogOn(server));
        ASSERT_TRUE(injector.TargetDefaultSession());
        ASSERT_EQ(q->GetPumpByNumber(1, pumpID), 0);
        pump = std::make_unique<VQPump>();
        pump->SetQuendril(q.get());
        pump->SetID(pumpID);
        pump->show();
    }

    void TearDown() override {
        pump.reset();
        injector.LogOff();
        q.reset();
        Quendril::SetTimerIntervals(10000, 5000);
    }

    int32_t LogOn() {
        return q->InternalClientLogon(5, 1, QStringLiteral("pump-e2e"), 1, QStringLiteral(QUENDRIL_DEFAULT_HASH_KEY),
                                      0x07FFFFFF, QString::fromStdString(server.Address()),
                                      static_cast<int16_t>(server.CallPort()),
                                      static_cast<int16_t>(server.EventsPort()), 5000);
    }

    // A status of the tile's pump with what every status carries.
    int32_t InjectStatus(Fields set) {
        set.insert(set.begin(), {{"PumpID", pumpID}, {"PumpNumber", 1}, {"PumpName", "Pump 1"}, {"PriceFormat", 2},
                                 {"ValueFormat", 2}, {"VolumeFormat", 2}, {"Tag", -1}, {"AttendantID", -1},
                                 {"AttendantTag", -1}, {"CardClientID", -1}, {"CardClientTag", -1},
                                 {"ReservedBy", -1}});
        return injector.Inject("PumpStatusEventEx3", set);
    }
    int32_t InjectDelivery(Fields set) {
        set.insert(set.begin(), {{"PumpID", pumpID}, {"LockedBy", -1}, {"ReservedBy", -1}, {"AttendantID", -1},
                                 {"OldVolumeETot", -1.0}, {"NewVolumeETot", -1.0}, {"Tag", -1}});
        return injector.Inject("DeliveryEventEx3", set);
    }

    // Clicks the tile; each popup that opens takes the next action (see ModalDriver).
    void ClickTile(std::vector<ModalDriver::Action> popups = {}) {
        ModalDriver driver(std::move(popups));
        QTest::mouseClick(pump.get(), Qt::LeftButton);
        EXPECT_TRUE(driver.Done()) << "a popup did not open";
    }

    QImage Face() { return pump->grab().toImage().convertToFormat(QImage::Format_ARGB32); }
    // The pump body below the stack indicator.
    QString BodyShown(const char* image) {
        // The body below the number, which is drawn over the top of the body image.
        const int top = PumpFacePainter::kNumberArea.bottom() + 1;
        return probe::Compare(Face(), QPoint(0, top), probe::Resource(QString::fromLatin1(image)).copy(0, top, 62, 80 - top),
                              QStringLiteral("e2e_") + image);
    }
    QString ImageShown(QPoint at, const char* image) {
        return probe::Compare(Face(), at, probe::Resource(QString::fromLatin1(image)), QStringLiteral("e2e_") + image);
    }
    QString StatusImageShown(const char* image, int offset = 0) {
        return ImageShown(PumpFacePainter::kStatusAt + QPoint(0, offset), image);
    }
    // Without saving images: for waiting until something shows or goes.
    bool Shows(QPoint at, const char* image) {
        return probe::DifferingPixels(Face(), at, probe::Resource(QString::fromLatin1(image))) == 0;
    }

    wyrlan::ServerProcess server;
    std::unique_ptr<Quendril> q;
    std::unique_ptr<VQPump> pump;
    EventInjector injector;
    int32_t pumpID = -1;
    int reconnected = 0;
};

TEST_F(PumpE2E, ACallingStatusReachesTheTileNotTheHost) {
    int hostEvents = 0;
    QObject::connect(q.get(), &Quendril::PumpStatusEvent, [&](auto...) { ++hostEvents; });
    QSignalSpy status(pump.get(), &VQPump::StatusEventEx2);
    ASSERT_EQ(InjectStatus({{"State", 6}, {"HoseID", 11}, {"HoseNumber", 1}, {"HosePhysicalNumber", 1},
                            {"GradeID", 2}, {"GradeName", "Unleaded"}, {"ShortGradeName", "ULP"}, {"PriceLevel", 1},
                            {"Price", 1.599}, {"CurFlowRate", 0.0}}),
              0);
    ASSERT_TRUE(WaitFor([&] { return status.count() == 1; }));
    EXPECT_EQ(hostEvents, 0);
    EXPECT_EQ(status.at(0).at(1).value<int16_t>(), 6);
    EXPECT_EQ(pump->PumpState(), 6);
    EXPECT_EQ(pump->CurShortGradeName(), "ULP");
    EXPECT_EQ(StatusImageShown("Calling.bmp"), QString());
    EXPECT_EQ(probe::Compare(Face(), PumpFacePainter::kNozzleAt, probe::Resource("NozzleOut.bmp"), "e2e_nozzle"),
              QString());
    EXPECT_TRUE(pump->toolTip().startsWith("Pump 1\n"));

    // A click on the calling tile acts without a popup and makes the pump the current one.
    pump->SetPopupMode(VQPump::POPUP_SOMETIMES);
    QSignalSpy current(q.get(), &Quendril::CurrentPumpEvent);
    ClickTile();
    EXPECT_EQ(q->CurrentPump(), pumpID);
    EXPECT_TRUE(pump->IsCurrentPump());
    EXPECT_EQ(current.count(), 1);
}

TEST_F(PumpE2E, DeliveriesStackOnTheTileAndTheCurrentOneShowsItsFigures) {
    QSignalSpy deliveries(pump.get(), &VQPump::DeliveryEvent);
    ASSERT_EQ(InjectStatus({{"State", 4}, {"StackSize", 2}, {"GradeID", 2}}), 0);
    ASSERT_EQ(InjectDelivery({{"DeliveryID", 71}, {"DeliveryState", 2}, {"Volume", 10.0}, {"Value", 15.0}}), 0);
    ASSERT_EQ(InjectDelivery({{"DeliveryID", 72}, {"DeliveryState", 1}, {"Volume", 20.0}, {"Value", 30.0},
                              {"Price", 1.5}, {"GradeShortName", " DSL "}, {"Age", 4}}),
              0);
    ASSERT_TRUE(WaitFor([&] { return deliveries.count() == 2; }));
    ASSERT_EQ(pump->Deliveries().size(), 2u);
    EXPECT_EQ(pump->Deliveries()[1]->_shortGradeName, "DSL");
    // Stack size 2 with one current delivery: one stacked.
    EXPECT_EQ(probe::Compare(Face(), PumpFacePainter::kStackAt, probe::Resource("Stack1.bmp"), "e2e_stack"), QString());
    EXPECT_GT(probe::CountColour(Face(), PumpFacePainter::kValueArea, Qt::black), 5);  // the current delivery's

    // Cleared: it leaves the tile.
    ASSERT_EQ(InjectDelivery({{"DeliveryID", 72}, {"DeliveryState", 3}}), 0);
    ASSERT_TRUE(WaitFor([&] { return deliveries.count() == 3; }));
    EXPECT_EQ(pump->Deliveries().size(), 1u);
}

TEST_F(PumpE2E, KilledServerTurnsTheTileOfflineAndRenewalBringsItsEventsBack) {
    ASSERT_EQ(InjectStatus({{"State", 9}, {"GradeID", 2}}), 0);
    ASSERT_TRUE(WaitFor([&] { return pump->PumpState() == 9; }));
    ASSERT_EQ(InjectDelivery({{"DeliveryID", 80}, {"DeliveryState", 2}}), 0);
    ASSERT_TRUE(WaitFor([&] { return pump->Deliveries().size() == 1; }));
    injector.LogOff();

    ASSERT_TRUE(server.Kill());
    ASSERT_TRUE(WaitFor([&] { return pump->PumpState() == 0; }));
    EXPECT_TRUE(pump->Deliveries().empty());
    EXPECT_EQ(BodyShown("PumpOffline.bmp"), QString());
    EXPECT_TRUE(pump->toolTip().isEmpty());

    ASSERT_TRUE(server.Restart());
    ASSERT_TRUE(WaitFor([&] { return reconnected == 1; }, 10000));
    // Renewed, the tile reads its pump again: idle, no delivery (the injected ones were never the
    // server's), its name back in the tooltip, with no event to tell it.
    ASSERT_TRUE(WaitFor([&] { return pump->PumpState() == 3; }));
    EXPECT_TRUE(pump->Deliveries().empty());
    EXPECT_EQ(StatusImageShown("Locked.bmp"), QString());  // idle, not authorised
    EXPECT_TRUE(pump->toolTip().startsWith("Pump 1"));

    ASSERT_TRUE(injector.LogOn(server));
    ASSERT_TRUE(injector.TargetDefaultSession());  // the renewed session has a new number
    ASSERT_EQ(InjectStatus({{"State", 4}, {"GradeID", 2}}), 0);
    ASSERT_TRUE(WaitFor([&] { return pump->PumpState() == 4; }));
    EXPECT_EQ(BodyShown("Pump.bmp"), QString());
}

// ---- the live forecourt -------------------------------------------------------------------------

// The tile against the server's forecourt: its clock moves only when a test steps it and no
// simulated customer comes, so only the steps below act. Demo pump 1 calls for authorisation
// (AuthMode 1) and stacks a current delivery by itself when authorised again (StackMode 2).
class PumpForecourtE2E : public PumpE2E {
protected:
    std::vector<std::string> ServerArguments() const override {
        return {"--demo-site", "--simulate", "--sim-arrivals", "0", "--manual-clock"};
    }

    // What the server says of the pump now, read rather than pushed.
    struct ServerPump {
        int16_t state = -1;
        double volume = 0.0;
    };
    ServerPump ReadServerPump() {
        ServerPump p;
        int32_t i32 = 0;
        int16_t i16 = 0;
        int64_t i64 = 0;
        double f64 = 0.0;
        QString text;
        EXPECT_EQ(q->GetPumpStatusEx2(pumpID, i32, text, i32, p.state, i16, i32, i32, i32, i32, i32, i32, text, text,
                                      i16, f64, p.volume, f64, i16, i64, i32, i32, text, i64, i32, i32, text, i64, f64,
                                      f64),
                  0);
        return p;
    }
    // The server's uncleared delivery `index` (1, the oldest): its ID, state and volume.
    struct ServerDelivery {
        int32_t id = -1;
        int16_t state = -1;
        double volume = 0.0;
    };
    ServerDelivery ReadServerDelivery(int16_t index) {
        ServerDelivery d;
        int32_t i32 = 0;
        int16_t i16 = 0;
        double f64 = 0.0;
        QString text;
        QDateTime date;
        EXPECT_EQ(q->GetPumpDeliveryProperties(pumpID, index, d.id, i16, d.state, i32, i16, i32, text, text, i16, f64,
                                               d.volume, f64, i32, i32, i32, date, i32),
                  0);
        return d;
    }

    // The customer at hose 1: lifts the nozzle and waits for the tile to call.
    void Lift() {
        ASSERT_EQ(QuendrilLiftNozzle(pumpID, 1), 0);
        ASSERT_TRUE(WaitFor([&] { return pump->PumpState() == 6; }));
    }
    // The trigger held at 40 litres a minute while the server's clock runs `ms`.
    void Flow(int ms) {
        ASSERT_EQ(QuendrilSetFlow(pumpID, 40.0), 0);
        ASSERT_EQ(QuendrilStepClock(ms), 0);
    }
    // One whole delivery, authorised by the component: it ends as the pump's current delivery.
    void Deliver() {
        const size_t listed = pump->Deliveries().size();
        Lift();
        ASSERT_EQ(q->Authorise(pumpID), 0);
        Flow(15000);
        HangUp(listed + 1);
    }
    // The nozzle hung up: the tile lists `deliveries` and the pump is idle.
    void HangUp(size_t deliveries) {
        ASSERT_EQ(QuendrilHangUpNozzle(pumpID), 0);
        ASSERT_TRUE(WaitFor([&] { return pump->Deliveries().size() == deliveries && pump->PumpState() == 3; }));
    }
};

TEST_F(PumpForecourtE2E, ALiftedNozzleMakesTheTileCallAndFlash) {
    Lift();
    EXPECT_EQ(pump->CurHoseNumber(), 1);
    EXPECT_EQ(StatusImageShown("Calling.bmp"), QString());
    EXPECT_EQ(ImageShown(PumpFacePainter::kNozzleAt, "NozzleOut.bmp"), QString());
    // The flash: the Calling image goes and comes back, a second each.
    EXPECT_TRUE(WaitFor([&] { return !Shows(PumpFacePainter::kStatusAt, "Calling.bmp"); }, 3000));
    EXPECT_TRUE(WaitFor([&] { return Shows(PumpFacePainter::kStatusAt, "Calling.bmp"); }, 3000));
}

TEST_F(PumpForecourtE2E, AClickInSometimesAuthorisesAndTheTileShowsTheRunningFigures) {
    pump->SetPopupMode(VQPump::POPUP_SOMETIMES);
    Lift();
    ClickTile();  // calling, nothing listed: authorises without a popup
    EXPECT_EQ(ReadServerPump().state, 7);
    ASSERT_TRUE(WaitFor([&] { return pump->PumpState() == 7; }));

    // The running figures are pushed at most every 250 ms of the clock: the tile is never more
    // than one push behind the server.
    auto caughtUp = [&] {
        const double server = ReadServerPump().volume;
        return WaitFor([&] { return pump->PumpState() == 8 && server - pump->CurVolume() < 0.5; });
    };
    Flow(5000);
    EXPECT_EQ(ReadServerPump().state, 8);
    ASSERT_TRUE(caughtUp());
    const double first = pump->CurVolume();
    EXPECT_GT(first, 1.0);
    const QImage before = Face();
    EXPECT_GT(probe::CountColour(before, PumpFacePainter::kVolumeArea, QColor(0, 128, 0)), 5);
    EXPECT_GT(probe::CountColour(before, PumpFacePainter::kValueArea, QColor(0, 128, 0)), 5);
    EXPECT_EQ(ImageShown(PumpFacePainter::kNozzleAt, "NoNozzle.bmp"), QString());

    Flow(5000);
    ASSERT_TRUE(caughtUp());
    EXPECT_GT(pump->CurVolume(), first + 2.0);
    const QRect figures = PumpFacePainter::kFiguresRect;
    EXPECT_NE(Face().copy(figures), before.copy(figures)) << "the figures did not move";
}

TEST_F(PumpForecourtE2E, AHangUpLeavesTheCurrentDeliveryOnTheTile) {
    Deliver();
    const ServerDelivery server = ReadServerDelivery(1);
    const Varnel::VQDelivery& shown = *pump->Deliveries().front();
    EXPECT_EQ(shown._deliveryID, server.id);
    EXPECT_EQ(shown._deliveryState, 1);
    EXPECT_EQ(server.state, 1);
    EXPECT_EQ(shown._volume, server.volume);
    // The current delivery's figures in black over the idle pump, nozzle in, nothing stacked.
    EXPECT_GT(probe::CountColour(Face(), PumpFacePainter::kVolumeArea, Qt::black), 5);
    EXPECT_EQ(ImageShown(PumpFacePainter::kNozzleAt, "NozzleIn.bmp"), QString());
    EXPECT_EQ(ImageShown(PumpFacePainter::kStackAt, "Stack0.bmp"), QString());
}

TEST_F(PumpForecourtE2E, ASecondDeliveryStacksAndOneIsChosenInThePopup) {
    pump->SetPopupMode(VQPump::POPUP_SOMETIMES);
    Deliver();
    const int32_t firstID = pump->Deliveries().front()->_deliveryID;

    // Calling with a current delivery listed: the popup, where the operator stacks it and then,
    // in the next popup, authorises.
    Lift();
    ClickTile({PopupClicks(&Varnel::VQPopup::StackButton)});
    ASSERT_TRUE(WaitFor([&] { return pump->Deliveries().front()->_deliveryState == 2; }));
    EXPECT_EQ(ReadServerDelivery(1).state, 2);
    ClickTile({PopupClicks(&Varnel::VQPopup::AuthButton)});
    EXPECT_EQ(ReadServerPump().state, 7);
    Flow(10000);
    HangUp(2);
    EXPECT_EQ(pump->Deliveries().front()->_deliveryState, 2);
    EXPECT_EQ(pump->Deliveries().back()->_deliveryState, 1);
    EXPECT_EQ(ImageShown(PumpFacePainter::kStackAt, "Stack1.bmp"), QString());

    // Idle with two listed: the popup, newest on top; the second row is the stacked one.
    QSignalSpy selected(pump.get(), &VQPump::DeliverySelectedEvent);
    ClickTile({[](QWidget* w) {
        Varnel::VQDelListBox* list = Popup(w)->DeliveryList();
        EXPECT_EQ(list->count(), 2);
        QTest::keyClick(list, Qt::Key_2);
    }});
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(1).toInt(), firstID);
}

TEST_F(PumpForecourtE2E, AfterAKilledServerTheRenewedTileShowsThePumpAndItsDeliveryAgain) {
    Deliver();
    const int32_t deliveryID = pump->Deliveries().front()->_deliveryID;
    injector.LogOff();

    ASSERT_TRUE(server.Kill());
    ASSERT_TRUE(WaitFor([&] { return pump->PumpState() == 0; }));
    EXPECT_TRUE(pump->Deliveries().empty());
    EXPECT_EQ(BodyShown("PumpOffline.bmp"), QString());

    // The clock stands still and nobody is at the pump: no event comes after the restart.
    ASSERT_TRUE(server.Restart());
    ASSERT_TRUE(WaitFor([&] { return reconnected == 1; }, 10000));
    ASSERT_TRUE(WaitFor([&] { return pump->PumpState() == 3 && pump->Deliveries().size() == 1; }));
    EXPECT_EQ(pump->Deliveries().front()->_deliveryID, deliveryID);
    EXPECT_EQ(pump->Deliveries().front()->_deliveryState, 1);
    EXPECT_EQ(StatusImageShown("Locked.bmp"), QString());
    EXPECT_TRUE(pump->toolTip().startsWith("Pump 1"));
    EXPECT_GT(probe::CountColour(Face(), PumpFacePainter::kVolumeArea, Qt::black), 5);
}

}  // namespace
