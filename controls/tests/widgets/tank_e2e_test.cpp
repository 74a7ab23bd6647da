// The tank widget against a real wyrlan (--demo-site) through a logged-on component: the tile
// reads its tank, gauge statuses raised on the server reach it and move its fill and status
// image, a killed server shows state 6 with the popup and message box still working, and after
// the component's renewal the tile shows its tank again.
//
// TankForecourtE2E runs the server's live forecourt on a manual clock instead: a delivery on a
// hose of the tank lowers the tile, and a drop entered in the popup raises it, both through the
// server's tank status events.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "controls/Quendril.h"
#include "controls/VQTank.h"
#include "controls/tank/TankStrap.h"
#include "controls/tests/event_injector.h"
#include "controls/tests/qt_test_support.h"
#include "controls/tests/widgets/pixel_probe.h"
#include "controls/tests/widgets/tank_operator.h"
#include "controls/tests/widgets/tank_test_support.h"
#include "quendril/include/quendril_control.h"
#include "wyrlan/testing/server_process.h"

namespace {

using Varnel::Quendril;
using Varnel::VQTank;

// The component's session takes every event kind, tank gauge statuses (kind 13) included.
constexpr int32_t kAllKinds = 0x07FFFFFF;
constexpr QRect kStatusRect(57, 120, 45, 35);

class TankE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite() { App(); }

    virtual std::vector<std::string> ServerArguments() const { return {"--demo-site"}; }
    virtual int32_t EventMask() const { return kAllKinds; }

    void SetUp() override {
        Quendril::SetTimerIntervals(100, 200);
        ASSERT_TRUE(server.Start("127.0.0.62", ServerArguments()));
        q = std::make_unique<Quendril>();
        ASSERT_EQ(q->InternalClientLogon(5, 1, QStringLiteral("tank-e2e"), 1,
                                         QStringLiteral(QUENDRIL_DEFAULT_HASH_KEY), EventMask(),
                                         QString::fromStdString(server.Address()),
                                         static_cast<int16_t>(server.CallPort()),
                                         static_cast<int16_t>(server.EventsPort()), 5000),
                  0);
        ASSERT_TRUE(injector.LogOn(server));
        ASSERT_TRUE(injector.TargetDefaultSession());
        ASSERT_EQ(q->GetTankByNumber(1, tankID), 0);
    }

    void TearDown() override {
        injector.LogOff();
        tank.reset();
        q.reset();
        Quendril::SetTimerIntervals(10000, 5000);
    }

    // A tile bound to the component, shown, for demo tank 1.
    void BindTile() {
        tank = std::make_unique<tank_test::CountingTank>();
        tank->SetQuendril(q.get());
        tank->SetID(tankID);
        tank->show();
        QCoreApplication::processEvents();
    }

    // The server raises a gauge status of demo tank 1 for the component's session.
    int32_t RaiseGaugeStatus(double volume, int16_t state) {
        return injector.Inject("DBTankStatusEventEx2",
                               {{"TankID", tankID},
                                {"GaugeVolume", volume},
                                {"GaugeTCVolume", volume},
                                {"GaugeUllage", 30000 - volume},
                                {"GaugeTemperature", 16.5},
                                {"GaugeLevel", 0.9},
                                {"TankNumber", 1},
                                {"TankName", QStringLiteral("Tank 1 U95")},
                                {"GradeID", 1},
                                {"GradeName", QStringLiteral("Unleaded 95")},
                                {"Type", 1},
                                {"Capacity", 30000.0},
                                {"Diameter", 2.5},
                                {"GaugeID", 1},
                                {"ProbeNo", 1},
                                {"State", state}});
    }

    QImage Tile() { return tank->grab().toImage().convertToFormat(QImage::Format_ARGB32); }

    // The record whose row is the product's surface for `volume` in demo tank 1 (the highest
    // record the volume fills), -1 for none.
    static int SurfaceRecord(double volume) {
        for (int i = Varnel::kTankStrapRecords - 1; i >= 0; --i) {
            if (volume / 30000.0 >= Varnel::kTankStrap[i].area / double(Varnel::kTankInteriorArea))
                return i;
        }
        return -1;
    }
    // The tile's fill shows the surface of `volume`: the surface row in the product's colour
    // and the row above it empty.
    void ExpectSurfaceAt(double volume) {
        const int record = SurfaceRecord(volume);
        ASSERT_GE(record, 0);
        const Varnel::TTankStrap& surface = Varnel::kTankStrap[record];
        const QImage tile = Tile();
        EXPECT_EQ(tile.pixelColor(surface.left + 2, surface.y), QColor(204, 119, 42))
            << "record " << record;
        EXPECT_EQ(tile.pixelColor(surface.left + 2, surface.y - 1), QColor(Qt::white))
            << "record " << record;
    }

    wyrlan::ServerProcess server;
    std::unique_ptr<Quendril> q;
    std::unique_ptr<tank_test::CountingTank> tank;
    EventInjector injector;
    int32_t tankID = -1;
};

TEST_F(TankE2E, ABoundTileReadsItsTankFromTheServer) {
    BindTile();
    EXPECT_EQ(tank->Number(), 1);
    EXPECT_EQ(tank->TankName(), QStringLiteral("Tank 1 U95"));
    EXPECT_EQ(tank->Capacity(), 30000.0);
    EXPECT_DOUBLE_EQ(tank->GaugeVolume(), 10500.0);
    EXPECT_TRUE(q->RemoveVQTank(tank.get()));
    q->AddVQTank(tank.get());
}

// The tile takes the status instead of the host; 9000 of 30000 fills 45 rows (records 0 to 44),
// so the product's surface is record 44's row.
TEST_F(TankE2E, AGaugeStatusMovesTheFillAndTheStatusImage) {
    BindTile();
    QSignalSpy tileEvents(tank.get(), &VQTank::StatusEventEx2);
    QSignalSpy hostEvents(q.get(), &Quendril::DBTankStatusEventEx2);
    tank->paints = 0;
    ASSERT_EQ(RaiseGaugeStatus(9000, 2), 0);
    ASSERT_TRUE(WaitFor([&] { return tank->GaugeVolume() == 9000.0; }));
    EXPECT_EQ(tank->State(), 2);
    EXPECT_EQ(tileEvents.count(), 1);
    EXPECT_EQ(hostEvents.count(), 0);
    ASSERT_TRUE(WaitFor([&] { return tank->paints > 0; }));

    const QImage tile = Tile();
    const Varnel::TTankStrap& surface = Varnel::kTankStrap[44];
    EXPECT_EQ(tile.pixelColor(surface.left + 2, surface.y), QColor(204, 119, 42));
    EXPECT_EQ(tile.pixelColor(surface.left + 2, surface.y - 1), QColor(Qt::white))
        << "empty above the surface";
    EXPECT_EQ(
        probe::Compare(tile, kStatusRect.topLeft(), probe::Resource(QStringLiteral("Falling.bmp")),
                       QStringLiteral("tank_e2e_falling")),
        QString());

    // The same status again changes nothing and draws nothing.
    EXPECT_EQ(
        tank_test::PaintsFor(*tank,
                             [&] {
                                 ASSERT_EQ(RaiseGaugeStatus(9000, 2), 0);
                                 ASSERT_TRUE(WaitFor([&] { return tileEvents.count() == 2; }));
                             }),
        0);
}

TEST_F(TankE2E, AKilledServerShowsStateSixUntilTheRenewalReadsTheTankAgain) {
    int reconnected = 0;
    QObject::connect(q.get(), &Quendril::ServerReconnected, [&] { ++reconnected; });
    BindTile();
    injector.LogOff();
    ASSERT_TRUE(server.Kill());
    ASSERT_TRUE(WaitFor([&] { return tank->State() == 6; }));
    EXPECT_EQ(tank->GaugeVolume(), 0.0);
    EXPECT_EQ(tank->Number(), 1);
    EXPECT_EQ(tank->TankName(), QStringLiteral("Tank 1 U95"));
    EXPECT_EQ(tank->Capacity(), 30000.0);
    QCoreApplication::processEvents();
    EXPECT_EQ(
        probe::Compare(Tile(), kStatusRect.topLeft(), probe::Resource(QStringLiteral("error3.bmp")),
                       QStringLiteral("tank_e2e_offline")),
        QString());

    // Renewed, the tile reads its tank again, with no gauge status to tell it.
    QSignalSpy tileEvents(tank.get(), &VQTank::StatusEventEx2);
    ASSERT_TRUE(server.Restart());
    ASSERT_TRUE(WaitFor([&] { return reconnected == 1; }, 10000));
    ASSERT_TRUE(WaitFor([&] { return tank->State() == 1; }));
    EXPECT_DOUBLE_EQ(tank->GaugeVolume(), 10500.0);
    EXPECT_EQ(tileEvents.count(), 1);  // the host hears it is back, as it heard it went
    QCoreApplication::processEvents();
    ExpectSurfaceAt(10500.0);
}

// The connection goes while the operator keys a delivery: the popup stays, the check then uses
// the offline values (volume 0), and the confirmed drop meets the lost session without harm.
TEST_F(TankE2E, ThePopupAndTheQuestionOutliveTheConnection) {
    tank_test::LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    BindTile();
    injector.LogOff();
    std::vector<tank_test::Shown> messages;
    ModalDriver driver({tank_test::InPopup([&](Varnel::VQTankPopup& popup) {
                            tank_test::Toggle(popup, "drop")->click();
                            tank_test::Key(popup, u"25000");
                            ASSERT_TRUE(server.Kill());
                            ASSERT_TRUE(WaitFor([&] { return tank->State() == 6; }));
                            EXPECT_TRUE(popup.isVisible());
                        }),
                        tank_test::Answer(QMessageBox::Yes, &messages)});
    EXPECT_EQ(tank->DoPopup(), 0);
    EXPECT_TRUE(driver.Done());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text,
              QStringLiteral("Are you sure you want to add a tank delivery of 25000L ?\nThe new "
                             "tank volume will be 25000L"));
    EXPECT_EQ(tank->State(), 6);
}

// ---- the live forecourt -------------------------------------------------------------------------

// The tile against the server's forecourt: its clock moves only when a test steps it and no
// simulated customer or tanker comes. The component logs on with the default event mask, 3143,
// which brings the tank gauge statuses (kind 13) with the pump statuses.
class TankForecourtE2E : public TankE2E {
protected:
    std::vector<std::string> ServerArguments() const override {
        return {"--demo-site", "--simulate", "--sim-arrivals", "0", "--manual-clock"};
    }
    int32_t EventMask() const override { return Quendril::kDefaultEventMask; }
};

TEST_F(TankForecourtE2E, ADeliveryOnAHoseOfTheTankLowersTheTile) {
    BindTile();
    const double before = tank->GaugeVolume();
    // Hose 1 of demo pump 1 draws from tank 1. No pump widget: the host hears the delivery.
    int32_t pumpID = -1;
    ASSERT_EQ(q->GetPumpByNumber(1, pumpID), 0);
    QSignalSpy deliveries(q.get(), &Quendril::DeliveryEvent);
    ASSERT_EQ(QuendrilLiftNozzle(pumpID, 1), 0);
    ASSERT_EQ(q->Authorise(pumpID), 0);
    ASSERT_EQ(QuendrilSetFlow(pumpID, 200.0), 0);
    ASSERT_EQ(QuendrilStepClock(60000), 0);
    // Running: the tank falls, in state 2 (a hose of the tank delivering).
    ASSERT_TRUE(
        WaitFor([&] { return tank->State() == 2 && tank->GaugeVolume() < before - 100.0; }));
    EXPECT_EQ(probe::Compare(Tile(), kStatusRect.topLeft(),
                             probe::Resource(QStringLiteral("Falling.bmp")),
                             QStringLiteral("tank_e2e_delivering")),
              QString());

    ASSERT_EQ(QuendrilStepClock(120000), 0);
    ASSERT_EQ(QuendrilHangUpNozzle(pumpID), 0);
    ASSERT_TRUE(WaitFor([&] { return deliveries.count() > 0; }));
    const double delivered = deliveries.last().at(10).toDouble();
    EXPECT_GT(delivered, 500.0);
    // The tank leaves state 2 at the clock's next step.
    ASSERT_EQ(QuendrilStepClock(1000), 0);
    ASSERT_TRUE(
        WaitFor([&] { return tank->State() == 1 && tank->GaugeVolume() < before - 500.0; }));
    EXPECT_NEAR(tank->GaugeVolume(), before - delivered, 1e-6);
    ASSERT_LT(SurfaceRecord(tank->GaugeVolume()), SurfaceRecord(before)) << "not a row lower";
    ExpectSurfaceAt(tank->GaugeVolume());
}

TEST_F(TankForecourtE2E, ADropEnteredInThePopupRaisesTheTile) {
    tank_test::LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    BindTile();
    tank->SetPopupMode(VQTank::POPUP_ALWAYS);
    std::vector<tank_test::Shown> messages;
    ModalDriver driver({tank_test::InPopup([](Varnel::VQTankPopup& popup) {
                            tank_test::Toggle(popup, "drop")->click();
                            tank_test::Key(popup, u"5000");
                        }),
                        tank_test::Answer(QMessageBox::Yes, &messages)});
    QTest::mouseClick(tank.get(), Qt::LeftButton);
    EXPECT_TRUE(driver.Done());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text,
              QStringLiteral("Are you sure you want to add a tank delivery of 5000L ?\nThe new "
                             "tank volume will be 15500L"));

    // The drop arrives at 1000 litres a minute: rising (state 3), then whole.
    ASSERT_EQ(QuendrilStepClock(60000), 0);
    ASSERT_TRUE(WaitFor([&] { return tank->State() == 3 && tank->GaugeVolume() > 11000.0; }));
    EXPECT_EQ(
        probe::Compare(Tile(), kStatusRect.topLeft(), probe::Resource(QStringLiteral("Rising.bmp")),
                       QStringLiteral("tank_e2e_rising")),
        QString());
    ASSERT_EQ(QuendrilStepClock(300000), 0);
    ASSERT_TRUE(WaitFor([&] { return tank->State() == 1; }));
    EXPECT_NEAR(tank->GaugeVolume(), 15500.0, 1e-6);
    ExpectSurfaceAt(15500.0);
}

}  // namespace
