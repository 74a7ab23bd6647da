// The console against a real wyrlan running the demo station on a manual clock: its tiles, the
// operator's actions on a calling pump and on the sale it leaves, a server that dies and comes
// back, a session lost to a time-out, and what the console remembers between runs.
// clang-format off
// First: the library caller's templates name a variable "slots", which Qt's headers make a macro.
#include "forecourt_driver.h"
// clang-format on

#include <gtest/gtest.h>

#include <QDockWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <memory>
#include <set>

#include "MainWindow.h"
#include "controls/tests/qt_test_support.h"

namespace {

using console::Link;
using console::MainWindow;
using Value = ForecourtDriver::Value;

constexpr int32_t kConsoleClient = 21;
constexpr int16_t kIdle = 3, kCalling = 6, kStarting = 7, kDelivering = 8;
constexpr int16_t kPumpOffline = 0, kTankOffline = 6;

class ConsoleE2E : public ::testing::Test {
protected:
    // Runs App() once before the suite's first test, so every test's SetUp and windows find it
    // already done.
    static void SetUpTestSuite() { App(); }

    void SetUp() override {
        // The component renews a lost session and polls its events every 200 ms instead of 10 s
        // and 5 s.
        Varnel::Quendril::SetTimerIntervals(200, 200);
        // The temporary directory holds the console's settings file, so each test starts with no
        // remembered language, popup mode or layout.
        ASSERT_TRUE(dir.isValid());
        // Each test gets its own server on a random loopback address. It runs the demo site
        // simulated with no random arrivals, so the only customers are the driver's. Its clock is
        // manual and moves only when the driver steps it.
        ASSERT_TRUE(
            server.Start(quendril_test::RandomLoopback(),
                         {"--demo-site", "--simulate", "--sim-arrivals", "0", "--manual-clock"}));
        // The driver's session is separate from the console's and must be logged on first, because
        // every customer action and every server figure the tests compare goes through it.
        ASSERT_TRUE(driver.LogOn(server));
        // Only the options are filled here, and the window is built later in OpenConsole. A test
        // can therefore still change them in between, as the time-out test does with
        // callTimeoutMs.
        options.server = QString::fromStdString(server.Address());
        options.callPort = server.CallPort();
        options.eventsPort = server.EventsPort();
        options.clientId = kConsoleClient;
        options.hashKey = QStringLiteral(QUENDRIL_DEFAULT_HASH_KEY);
        // Reopening the console in the same test reads this same file, which is what lets the
        // remembering test see its earlier run.
        options.settingsFile = dir.filePath(QStringLiteral("console.ini"));
    }

    void TearDown() override {
        // The window goes before the settings it holds a reference to, and both go before the
        // driver logs off and the server member is destroyed.
        window.reset();
        settings.reset();
        driver.LogOff();
        // The component's timers are restored to their 10 s and 5 s intervals, so the shortened
        // ones set in SetUp do not carry over to whatever runs next in this process.
        Varnel::Quendril::SetTimerIntervals(10000, 5000);
    }

    void OpenConsole() {
        // The settings object is built before the window because MainWindow is given a reference
        // to it, and it must outlive the window.
        settings = std::make_unique<console::ConsoleSettings>(options.settingsFile);
        window = std::make_unique<MainWindow>(options, *settings);
        window->Start();
        window->show();
        ASSERT_TRUE(window->Link().Usable()) << "the console did not log on";
    }
    void CloseConsole() {
        // The window is closed before being destroyed, and both happen before the settings go.
        // Reopening then starts from whatever the closed run left in the file.
        window->close();
        window.reset();
        settings.reset();
    }

    // Ordinals start at 1, so Pump(3) is the tile at index 2. An ordinal beyond the tiles makes
    // at() throw.
    Varnel::VQPump& Pump(size_t ordinal) { return *window->View().Pumps().at(ordinal - 1); }

    // A customer at `pump` (hose 1): calls, is authorised through the console's action, takes
    // `litres` and hangs up. The delivery's ID.
    int32_t Deliver(Varnel::VQPump& pump, double litres) {
        // The driver calls return 0 on success, so each nonzero result is reported here without
        // stopping the customer's steps.
        EXPECT_EQ(driver.Lift(pump.ID(), 1), 0);
        EXPECT_TRUE(WaitFor([&] { return pump.PumpState() == kCalling; }))
            << "pump " << pump.Number() << " calls";
        // The action authorises every calling pump, not only this one.
        window->AuthoriseAllCallingAction()->trigger();
        EXPECT_TRUE(WaitFor([&] { return pump.PumpState() == kStarting; }));
        Flow(pump, litres);
        // Stopping the flow and then hanging up ends the delivery. The server then lists it among
        // this pump's uncleared deliveries.
        EXPECT_EQ(driver.Flow(pump.ID(), 0), 0);
        EXPECT_EQ(driver.HangUp(pump.ID()), 0);
        const std::vector<int32_t> ids = driver.PumpDeliveries(pump.ID());
        // PumpDeliveries is oldest first, so the last ID is the delivery just made. -1 means the
        // server listed none, which callers reject with ASSERT_GT.
        return ids.empty() ? -1 : ids.back();
    }
    // Lets fuel flow at `pump` until the server counts `litres`, and the tile shows it running.
    void Flow(Varnel::VQPump& pump, double litres) {
        // 60 litres a minute is 1 litre per simulated second, so each 500 ms step adds about half
        // a litre. For example, 12 litres needs around 24 steps. The 200-step cap ends the loop
        // after 100 simulated seconds whatever the volume.
        ASSERT_EQ(driver.Flow(pump.ID(), 60.0), 0);
        for (int i = 0; i < 200 && driver.PumpStatus(pump.ID())["Volume"].AsDouble() < litres; ++i)
            ASSERT_EQ(driver.Step(500), 0);
        // The server's count is not enough on its own: the tile must also have received the
        // running figures.
        ASSERT_TRUE(
            WaitFor([&] { return pump.PumpState() == kDelivering && pump.CurVolume() > 0; }));
    }

    std::set<int32_t> ListedSales() {
        std::set<int32_t> ids;
        for (const console::Sale& s : window->Sales().Sales()) ids.insert(s.deliveryId);
        return ids;
    }

    // Every tile shows what the server holds now: state, stack and volume of each pump, readings
    // of each tank, and the panel lists exactly the uncleared deliveries. Events still on their
    // way are waited for; what differs after that is reported.
    bool TilesShowTheServer() {
        std::set<int32_t> uncleared;
        for (Varnel::VQPump* pump : window->View().Pumps()) {
            ForecourtDriver::Fields s = driver.PumpStatus(pump->ID());
            // Volumes are compared exactly here; only tank gauge volumes are given a 1e-6
            // tolerance.
            if (pump->PumpState() != s["State"].AsInt() ||
                pump->StackSize() != s["StackSize"].AsInt() ||
                pump->CurVolume() != s["Volume"].AsDouble())
                return false;
            // IDs are gathered over all pumps, so the panel is compared with the whole forecourt
            // and not pump by pump.
            for (int32_t id : driver.PumpDeliveries(pump->ID())) uncleared.insert(id);
        }
        for (Varnel::VQTank* tank : window->View().Tanks()) {
            ForecourtDriver::Fields t = driver.Tank(tank->ID());
            if (tank->State() != t["State"].AsInt() ||
                std::abs(tank->GaugeVolume() - t["GaugeVolume"].AsDouble()) > 1e-6)
                return false;
        }
        // Set equality fails on a missing sale, and equally on a sale the server no longer lists
        // as uncleared.
        return ListedSales() == uncleared;
    }
    void ExpectTilesShowTheServer() {
        // This polls for up to 3000 ms. Only if the tiles still differ does it read everything
        // again with EXPECTs, so each differing pump or tank is reported by its number.
        if (WaitFor([&] { return TilesShowTheServer(); }, 3000)) return;
        std::set<int32_t> uncleared;
        for (Varnel::VQPump* pump : window->View().Pumps()) {
            ForecourtDriver::Fields s = driver.PumpStatus(pump->ID());
            EXPECT_EQ(pump->PumpState(), s["State"].AsInt()) << "pump " << pump->Number();
            EXPECT_EQ(pump->StackSize(), s["StackSize"].AsInt()) << "pump " << pump->Number();
            EXPECT_DOUBLE_EQ(pump->CurVolume(), s["Volume"].AsDouble())
                << "pump " << pump->Number();
            for (int32_t id : driver.PumpDeliveries(pump->ID())) uncleared.insert(id);
        }
        for (Varnel::VQTank* tank : window->View().Tanks()) {
            ForecourtDriver::Fields t = driver.Tank(tank->ID());
            EXPECT_EQ(tank->State(), t["State"].AsInt()) << "tank " << tank->Number();
            EXPECT_NEAR(tank->GaugeVolume(), t["GaugeVolume"].AsDouble(), 1e-6)
                << "tank " << tank->Number();
        }
        EXPECT_EQ(ListedSales(), uncleared);
    }

    // Members are destroyed in reverse order, so the driver's destructor logs off before the
    // server process and the temporary directory go.
    QTemporaryDir dir;
    wyrlan::ServerProcess server;
    ForecourtDriver driver;
    console::ConsoleOptions options;
    std::unique_ptr<console::ConsoleSettings> settings;
    std::unique_ptr<MainWindow> window;
};

TEST_F(ConsoleE2E, ATileForEveryPumpAndTankInOrderAndWithinTheWindow) {
    OpenConsole();
    ForecourtDriver::Fields count;
    ASSERT_EQ(driver.Call("GetPumpsCount", {}, &count), 0);
    ASSERT_EQ(window->View().Pumps().size(), static_cast<size_t>(count["Count"].AsInt()));
    ASSERT_EQ(driver.Call("GetTanksCount", {}, &count), 0);
    ASSERT_EQ(window->View().Tanks().size(), static_cast<size_t>(count["Count"].AsInt()));
    for (size_t i = 0; i < window->View().Pumps().size(); ++i) {
        ForecourtDriver::Fields id;
        // Tile i must show the pump the server gives for ordinal i + 1, so the tiles follow the
        // server's own order.
        ASSERT_EQ(driver.Call("GetPumpByOrdinal", {Value::I32(static_cast<int32_t>(i + 1))}, &id),
                  0);
        EXPECT_EQ(window->View().Pumps()[i]->ID(), id["ID"].AsInt());
        EXPECT_GE(window->View().Pumps()[i]->Number(), 1) << "the tile read its pump";
    }
    ExpectTilesShowTheServer();

    // Narrow and wide, every tile lies inside the forecourt's visible width and none overlaps
    // another.
    for (int width : {760, 1600}) {
        window->resize(width, 800);
        // The 50 ms wait lets the resized window lay its tiles out before their positions are
        // read.
        QTest::qWait(50);
        const QWidget* viewport = window->View().viewport();
        std::vector<QRect> placed;
        auto check = [&](QWidget* tile) {
            // Tiles are mapped into viewport coordinates. QRect::right() is left + width - 1,
            // hence the comparison with viewport width - 1.
            const QRect r(tile->mapTo(viewport, QPoint(0, 0)), tile->size());
            EXPECT_GE(r.left(), 0);
            EXPECT_LE(r.right(), viewport->width() - 1) << "window width " << width;
            for (const QRect& other : placed)
                EXPECT_FALSE(r.intersects(other)) << "window width " << width;
            placed.push_back(r);
        };
        for (Varnel::VQPump* pump : window->View().Pumps()) check(pump);
        for (Varnel::VQTank* tank : window->View().Tanks()) check(tank);
    }
}

// How the operator takes payment for the sale: lock, then clear (both from the menu), or lock
// and clear at once with the panel's button.
enum class Payment { kLockThenClear, kLockAndClearButton };

// Each Payment value runs the same sale test once.
class ConsoleSale : public ConsoleE2E, public ::testing::WithParamInterface<Payment> {};

TEST_P(ConsoleSale, ACallingPumpIsAuthorisedAndItsSaleClearedFromThePanel) {
    OpenConsole();
    Varnel::VQPump& pump = Pump(3);
    const int32_t id = Deliver(pump, 12.0);
    ASSERT_GT(id, 0);

    ASSERT_TRUE(WaitFor([&] { return window->Sales().Find(id) != nullptr; }))
        << "the sale reaches the panel";
    ForecourtDriver::Fields server = driver.Delivery(id);
    const console::Sale sale = *window->Sales().Find(id);
    EXPECT_EQ(sale.pumpNumber, pump.Number());
    // A new sale shows state 1. After it is cleared, the server reports state 3.
    EXPECT_EQ(sale.state, 1);
    EXPECT_DOUBLE_EQ(sale.volume, server["Volume"].AsDouble());
    EXPECT_DOUBLE_EQ(sale.value, server["Value"].AsDouble());
    EXPECT_TRUE(
        window->Log().toPlainText().contains(QStringLiteral("Pump %1 calls").arg(pump.Number())));

    window->Sales().Select({id});
    if (GetParam() == Payment::kLockThenClear) {
        window->LockAction()->trigger();
        // Clearing waits until the panel shows this console's lock, so the clear follows a lock
        // the console has already seen.
        ASSERT_TRUE(WaitFor([&] { return window->Sales().Find(id)->lockedBy == kConsoleClient; }));
        EXPECT_EQ(driver.Delivery(id)["LockedBy"].AsInt(), kConsoleClient);
        window->ClearAction()->trigger();
    } else {
        QPushButton* button = nullptr;
        for (QPushButton* b : window->Sales().findChildren<QPushButton*>()) {
            // The button is found by its text as Tr gives it now, so this depends on the console
            // being in that same language. If several buttons match, the last one wins.
            if (b->text() == console::Tr(console::Text::kLockAndClear)) button = b;
        }
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    ASSERT_TRUE(WaitFor([&] { return window->Sales().Find(id) == nullptr; }))
        << "the sale leaves the panel";
    server = driver.Delivery(id);
    EXPECT_EQ(server["State"].AsInt(), 3) << "cleared";
    // In both payment paths the server keeps the console as the locker, which shows that the
    // button locks as well as clears.
    EXPECT_EQ(server["LockedBy"].AsInt(), kConsoleClient);
    EXPECT_TRUE(driver.PumpDeliveries(pump.ID()).empty());
    EXPECT_TRUE(WaitFor([&] {
        return window->Log().toPlainText().contains(
            QStringLiteral("Sale %1 cleared by client %2").arg(id).arg(kConsoleClient));
    })) << "the server's report of the clear is logged";
    // The count is the window's own. Each test opens a fresh window, so the one clear here gives
    // exactly 1.
    EXPECT_EQ(window->Sales().ClearedCount(), 1);
    EXPECT_TRUE(WaitFor([&] { return pump.StackSize() == 0 && pump.PumpState() == kIdle; }));
}

INSTANTIATE_TEST_SUITE_P(Payments, ConsoleSale,
                         ::testing::Values(Payment::kLockThenClear, Payment::kLockAndClearButton));

TEST_F(ConsoleE2E, AKilledServerTurnsEverythingOfflineAndTheRestartedOneIsShownAfresh) {
    OpenConsole();
    // This unpaid sale must leave the panel while the link is broken and come back from the
    // restarted server's list.
    const int32_t unpaid = Deliver(Pump(2), 8.0);
    ASSERT_TRUE(WaitFor([&] { return window->Sales().Find(unpaid) != nullptr; }));
    // Pump 1 is delivering when the server dies: the restarted server completes that delivery
    // and starts every pump idle, so nothing the tiles showed before may survive.
    Varnel::VQPump& running = Pump(1);
    ASSERT_EQ(driver.Lift(running.ID(), 1), 0);
    ASSERT_TRUE(WaitFor([&] { return running.PumpState() == kCalling; }));
    window->AuthoriseAllCallingAction()->trigger();
    Flow(running, 5.0);
    // The driver's session would not survive the kill; it logs on again after the restart.
    driver.LogOff();

    ASSERT_TRUE(server.Kill());
    ASSERT_TRUE(WaitFor([&] { return window->Link().State() == Link::kBroken; }));
    for (Varnel::VQPump* pump : window->View().Pumps()) EXPECT_EQ(pump->PumpState(), kPumpOffline);
    for (Varnel::VQTank* tank : window->View().Tanks()) EXPECT_EQ(tank->State(), kTankOffline);
    // The panel empties rather than keeping sales it can no longer check against the server.
    EXPECT_TRUE(window->Sales().Sales().empty());
    EXPECT_FALSE(window->AuthoriseAllCallingAction()->isEnabled());
    EXPECT_TRUE(window->LinkText().contains(QStringLiteral("broken")))
        << window->LinkText().toStdString();

    ASSERT_TRUE(server.Restart());
    // Up to 10 s is allowed here, while the component retries its lost session every 200 ms as set
    // in SetUp.
    ASSERT_TRUE(WaitFor([&] { return window->Link().State() == Link::kReconnected; }, 10000));
    ASSERT_TRUE(driver.LogOn(server));
    EXPECT_EQ(running.PumpState(), kIdle);
    // Exactly one uncleared delivery remains on pump 1: the one that was running when the server
    // died.
    ASSERT_EQ(driver.PumpDeliveries(running.ID()).size(), 1u)
        << "the running delivery completed at the restart";
    // Both the unpaid sale from pump 2 and pump 1's completed delivery must now be listed.
    ExpectTilesShowTheServer();
    EXPECT_TRUE(window->AuthoriseAllCallingAction()->isEnabled());
}

TEST_F(ConsoleE2E, ASessionLostToATimeOutIsShownAndTheConsoleRecovers) {
    // A 400 ms call time-out, which the 1000 ms hold below exceeds.
    options.callTimeoutMs = 400;
    OpenConsole();
    bool broken = false;
    QObject::connect(&window->Link(), &console::Session::StateChanged,
                     [&](Link state) { broken = broken || state == Link::kBroken; });
    Varnel::VQPump& pump = Pump(4);
    ASSERT_EQ(driver.Lift(pump.ID(), 1), 0);
    ASSERT_TRUE(WaitFor([&] { return pump.PumpState() == kCalling; }));

    // The server sits on the console's calls: the component's next connection test times out
    // (-23), which it meets without raising ServerConnectionBroken; only the tiles learn of it.
    int32_t consoleSession = 0;
    ASSERT_EQ(QuendrilServerSession(&consoleSession), 0);
    // For the next 1000 ms, the server delays its answers to the console's session, not the
    // driver's.
    ASSERT_EQ(driver.HoldAnswers(consoleSession, 1000), 0);
    ASSERT_TRUE(WaitFor([&] { return window->Link().State() == Link::kLost; }, 3000));
    // Pump 4 was calling, but its tile shows offline while the session is lost.
    EXPECT_EQ(pump.PumpState(), kPumpOffline);
    EXPECT_FALSE(window->AuthoriseAllCallingAction()->isEnabled());
    EXPECT_TRUE(window->LinkText().contains(QStringLiteral("lost")))
        << window->LinkText().toStdString();

    ASSERT_TRUE(WaitFor([&] { return window->Link().State() == Link::kReconnected; }, 10000));
    // The session was lost and renewed without ever being reported broken.
    EXPECT_FALSE(broken);
    ExpectTilesShowTheServer();
}

TEST_F(ConsoleE2E, LanguagePopupModeAndLayoutAreKeptForTheNextRun) {
    OpenConsole();
    window->LanguageAction(console::Language::kSpanish)->trigger();
    EXPECT_EQ(window->menuBar()->actions().first()->text(), QStringLiteral("&Archivo"));
    EXPECT_EQ(window->findChild<QDockWidget*>(QStringLiteral("sales"))->windowTitle(),
              QStringLiteral("Ventas pendientes"));
    // The default QLocale is process-wide, so widget texts outside the text table change language
    // too.
    EXPECT_EQ(QLocale().language(), QLocale::Spanish) << "the widgets' own texts follow";
    window->PopupAction(console::PopupSetting::kAlways)->trigger();
    for (Varnel::VQPump* pump : window->View().Pumps())
        EXPECT_EQ(pump->PopupMode(), Varnel::VQPump::POPUP_ALWAYS);
    window->resize(1000, 700);
    window->findChild<QDockWidget*>(QStringLiteral("log"))->hide();
    // Size, the hidden log dock, language and popup mode must all be written by the time this
    // returns, because the next OpenConsole reads the same file.
    CloseConsole();

    OpenConsole();
    EXPECT_EQ(window->menuBar()->actions().first()->text(), QStringLiteral("&Archivo"));
    EXPECT_EQ(window->size(), QSize(1000, 700));
    EXPECT_FALSE(window->findChild<QDockWidget*>(QStringLiteral("log"))->isVisible());
    EXPECT_TRUE(window->PopupAction(console::PopupSetting::kAlways)->isChecked());
    for (Varnel::VQPump* pump : window->View().Pumps())
        EXPECT_EQ(pump->PopupMode(), Varnel::VQPump::POPUP_ALWAYS);
    // Tanks are checked only after the reopen, and must take the remembered popup mode as pumps
    // do.
    for (Varnel::VQTank* tank : window->View().Tanks())
        EXPECT_EQ(tank->PopupMode(), Varnel::VQTank::POPUP_ALWAYS);
    // Switching back to English restores the default QLocale, which would otherwise stay Spanish
    // for later tests in this process.
    window->LanguageAction(console::Language::kEnglish)->trigger();
}

}  // namespace
