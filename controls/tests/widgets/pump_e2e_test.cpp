// The pump widget against a real wyrlan: a registered VQPump bound to a logged-on component takes
// the pump status and delivery events of its pump (raised here through the library's control
// interface) and shows them; a killed server turns the tile offline, and after the component's
// renewal the tile takes its pump's events again.
//
// PumpE2E starts the server with the arguments of ServerArguments(); a fixture that drives the
// server's forecourt instead of raising events overrides it and uses the same helpers (tile,
// face probes, clicks with popups driven while modal).
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "controls/Quendril.h"
#include "controls/VQPump.h"
#include "controls/pump/PumpFacePainter.h"
#include "controls/pump/VQDelivery.h"
#include "controls/tests/event_injector.h"
#include "controls/tests/qt_test_support.h"
#include "controls/tests/widgets/modal_driver.h"
#include "controls/tests/widgets/pixel_probe.h"
#include "wyrlan/testing/server_process.h"

namespace {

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
    QString StatusImageShown(const char* image, int offset = 0) {
        return probe::Compare(Face(), PumpFacePainter::kStatusAt + QPoint(0, offset),
                              probe::Resource(QString::fromLatin1(image)), QStringLiteral("e2e_") + image);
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
    ASSERT_TRUE(injector.LogOn(server));
    ASSERT_TRUE(injector.TargetDefaultSession());  // the renewed session has a new number
    ASSERT_EQ(InjectStatus({{"State", 4}, {"GradeID", 2}}), 0);
    ASSERT_TRUE(WaitFor([&] { return pump->PumpState() == 4; }));
    EXPECT_EQ(BodyShown("Pump.bmp"), QString());
}

}  // namespace
