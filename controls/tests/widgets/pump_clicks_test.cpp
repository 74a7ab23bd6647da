// A click on the pump in each popup mode, against a component whose library calls are recorded;
// the pump popup and the preset popup driven while modal, and what the pump does with each of
// their results; the popups' buttons, captions, hoses and type switch; the delivery list.
#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <string>
#include <vector>

#include "controls/Quendril.h"
#include "controls/VQPump.h"
#include "controls/popups/VQButton.h"
#include "controls/popups/VQCheckBox.h"
#include "controls/popups/VQDelListBox.h"
#include "controls/popups/VQPopup.h"
#include "controls/popups/VQPresetPopup.h"
#include "controls/pump/VQDelivery.h"
#include "controls/tests/qt_test_support.h"
#include "controls/tests/widgets/modal_driver.h"
#include "controls/tests/widgets/pixel_probe.h"
#include "controls/tests/widgets/pump_operator.h"
#include "controls/tests/widgets/pump_test_support.h"
#include "controls/tests/widgets/scripted_library.h"

namespace {

using pumptest::Click;
using pumptest::Delivery;
using pumptest::Popup;
using pumptest::PopupClicks;
using pumptest::Send;
using pumptest::Status;
using Varnel::Quendril;
using Varnel::VQPopup;
using Varnel::VQPresetPopup;
using Varnel::VQPump;
using Names = std::vector<std::string>;

// Records a failure and returns null when the modal widget is another kind of popup.
VQPresetPopup* Preset(QWidget* w) {
    auto* preset = qobject_cast<VQPresetPopup*>(w);
    EXPECT_NE(preset, nullptr) << "not the preset popup";
    return preset;
}

class PumpClicks : public ::testing::Test {
protected:
    static void SetUpTestSuite() { App(); }
    // The scripted library's state is reset for every test, and the locale is fixed to US English
    // so captions and units are known; calls made while the pump is being set up are then cleared
    // so that tests see only their own.
    void SetUp() override {
        scripted::Reset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        pump.SetQuendril(&q);
        pump.SetID(41);  // scripted: pump 4, state 4, stack mode 2
        pump.show();
        scripted::calls.clear();
    }
    // Restores the C locale so that later suites are not affected by this one.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    // Sends the pump a status with the given state and hose ID and hose number 1.
    void State(int16_t state, int32_t hoseID = 41) {
        Status s;
        s.State = state;
        s.HoseID = hoseID;
        s.HoseNumber = 1;
        Send(pump, s);
    }
    // Clicks the pump; the popups that open take the driver's actions in turn.
    Names ClickWith(std::vector<ModalDriver::Action> popups) {
        scripted::calls.clear();
        ModalDriver driver(std::move(popups));
        QTest::mouseClick(&pump, Qt::LeftButton);
        EXPECT_TRUE(driver.Done()) << "a popup did not open";
        return scripted::Names();
    }

    // Declared before the pump, so the pump is destroyed first while the object it was given is
    // still alive.
    Quendril q;
    VQPump pump;
};

// ---- the click policy ---------------------------------------------------------------------------

TEST_F(PumpClicks, NeverRaisesOnlyTheClick) {
    // In the mode the pump starts in, a click emits clicked once and makes no library call.
    QSignalSpy clicked(&pump, &VQPump::clicked);
    State(6);
    EXPECT_EQ(ClickWith({}), Names{});
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(q.CurrentPump(), -1);  // not even the current pump
}

TEST_F(PumpClicks, SometimesActsOnTheStateWhenNoDeliveryIsListed) {
    // In this mode some states call the library straight away without a popup: 6 and 3 authorise,
    // 9 re-authorises, 7, 8, 10 and 12 stop temporarily, and 5 cancels the authorisation, followed
    // by a temporary stop only when the cancel returns 25.
    pump.SetPopupMode(VQPump::POPUP_SOMETIMES);
    const struct {
        int16_t state;
        int32_t cancelResult;
        Names want;
    } cases[] = {
        {6, 0, {"Authorise"}},          {3, 0, {"Authorise"}},        {9, 0, {"ReAuthorise"}},
        {7, 0, {"TempStop"}},           {8, 0, {"TempStop"}},         {10, 0, {"TempStop"}},
        {12, 0, {"TempStop"}},          {5, 0, {"CancelAuthorise"}},  {5, 25, {"CancelAuthorise", "TempStop"}},
        {5, 8, {"CancelAuthorise"}},
    };
    for (const auto& c : cases) {
        State(c.state);
        // The scripted CancelAuthorise returns this value for the case, and the results are
        // cleared again after it.
        scripted::results["CancelAuthorise"] = c.cancelResult;
        EXPECT_EQ(ClickWith({}), c.want) << c.state;
        // The call goes to the pump's own ID.
        EXPECT_EQ(scripted::calls.back().id, 41);
        scripted::results.clear();
        if (c.cancelResult == 8) State(c.state);  // 8 took the pump offline
    }
    // Any other state opens the popup.
    for (int16_t state : {0, 1, 2, 4, 11, 13, 14, 15, 16, 17}) {
        State(state);
        // In these states a popup opens instead; closing it with Cancel makes no call.
        EXPECT_EQ(ClickWith({PopupClicks(&VQPopup::CancelButton)}), Names{}) << state;
    }
}

TEST_F(PumpClicks, ClickMakesThePumpCurrent) {
    pump.SetPopupMode(VQPump::POPUP_SOMETIMES);
    State(6);
    QSignalSpy current(&q, &Quendril::CurrentPumpEvent);
    ClickWith({});
    // The first click makes this pump current and emits CurrentPumpEvent; a second click on the
    // already current pump does not emit it again.
    EXPECT_EQ(q.CurrentPump(), 41);
    EXPECT_TRUE(pump.IsCurrentPump());
    ClickWith({});
    EXPECT_EQ(current.count(), 1);
}

TEST_F(PumpClicks, OneCurrentDeliveryIsSelectedWithoutPopupInTheShortcutStates) {
    pump.SetPopupMode(VQPump::POPUP_SOMETIMES);
    QSignalSpy selected(&pump, &VQPump::DeliverySelectedEvent);
    // A single delivery with the default fields, that is, not marked stacked, aged 12.
    Send(pump, Delivery{.DeliveryID = 900, .Age = 12});
    for (int16_t state : {2, 3, 5, 15, 17}) {
        State(state);
        EXPECT_EQ(ClickWith({}), Names{}) << state;
    }
    ASSERT_EQ(selected.count(), 5);
    // The signal's second argument is the delivery ID and its sixteenth the delivery's age at the
    // click, at least the 12 it was sent with.
    EXPECT_EQ(selected.at(0).at(1).toInt(), 900);
    EXPECT_GE(selected.at(0).at(15).toInt(), 12);  // its age now

    // Another state, a stacked delivery, or two deliveries: the popup.
    State(4);
    ClickWith({PopupClicks(&VQPopup::CancelButton)});
    State(3);
    // Resending ID 900 with state 2 changes the same record to stacked, and the popup opens.
    Send(pump, Delivery{.DeliveryID = 900, .DeliveryState = 2});
    ClickWith({PopupClicks(&VQPopup::CancelButton)});
    // Adding 901 lists two deliveries, and the popup opens again; no more selections are raised in
    // any of these three cases.
    Send(pump, Delivery{.DeliveryID = 901});
    ClickWith({PopupClicks(&VQPopup::CancelButton)});
    EXPECT_EQ(selected.count(), 5);
}

// ---- the pump popup's results --------------------------------------------------------------------

TEST_F(PumpClicks, EveryPopupResultActs) {
    // POPUP_ALWAYS opens the pump popup in every state, and the button clicked decides the call:
    // Stop terminates in state 9, cancels then stops temporarily in state 7 when the cancel
    // returns 25, and only cancels in state 5.
    pump.SetPopupMode(VQPump::POPUP_ALWAYS);
    const struct {
        const char* what;
        int16_t state;
        int32_t cancelResult;
        // A pointer to one of VQPopup's button getters, given to PopupClicks to name the button to
        // click.
        Varnel::VQButton* (VQPopup::*button)() const;
        Names want;
    } cases[] = {
        {"authoriseCalling", 6, 0, &VQPopup::AuthButton, {"Authorise"}},
        {"authoriseLocked", 3, 0, &VQPopup::AuthButton, {"Authorise"}},
        {"authoriseStopped", 9, 0, &VQPopup::AuthButton, {"ReAuthorise"}},
        {"stopStopped", 9, 0, &VQPopup::StopButton, {"TerminateDelivery"}},
        {"stopDelivering", 7, 25, &VQPopup::StopButton, {"CancelAuthorise", "TempStop"}},
        {"stopAuthorised", 5, 0, &VQPopup::StopButton, {"CancelAuthorise"}},
        {"cancel", 6, 0, &VQPopup::CancelButton, {}},
    };
    for (const auto& c : cases) {
        State(c.state);
        scripted::results["CancelAuthorise"] = c.cancelResult;
        EXPECT_EQ(ClickWith({PopupClicks(c.button)}), c.want) << c.what;
        scripted::results.clear();
    }
    // Stack, with a current delivery on a pump whose stack mode allows it.
    State(4);
    Send(pump, Delivery{});
    // State 4 with a current delivery, on a pump in stack mode 2, enables Stack, which stacks the
    // current delivery.
    EXPECT_EQ(ClickWith({PopupClicks(&VQPopup::StackButton)}), Names{"StackCurrentDelivery"});
    // Escape is Cancel.
    EXPECT_EQ(ClickWith({[](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }}), Names{});
}

TEST_F(PumpClicks, AuthoriseIsRefusedInStateFiveOutsidePresetMode) {
    pump.SetPopupMode(VQPump::POPUP_ALWAYS);
    State(5);
    // Even when the popup closes with the Authorise result, the pump makes no call in state 5
    // outside preset mode.
    EXPECT_EQ(ClickWith({[](QWidget* w) {
                  EXPECT_FALSE(Popup(w)->AuthButton()->isEnabled());
                  Popup(w)->done(6);  // as if it had been clicked anyway
              }}),
              Names{});
}

TEST_F(PumpClicks, ADeliveryChosenInThePopupIsSelected) {
    pump.SetPopupMode(VQPump::POPUP_ALWAYS);
    QSignalSpy selected(&pump, &VQPump::DeliverySelectedEvent);
    // Two stacked deliveries and one current one make the list hold three rows.
    Send(pump, Delivery{.DeliveryID = 1, .DeliveryState = 2});
    Send(pump, Delivery{.DeliveryID = 2, .DeliveryState = 2});
    Send(pump, Delivery{.DeliveryID = 3});
    // The newest on top, the top row selected; key "2" picks the second row (delivery 2).
    ClickWith({[](QWidget* w) {
        Varnel::VQDelListBox* list = Popup(w)->DeliveryList();
        EXPECT_EQ(list->count(), 3);
        // Row 0 is delivery 3, the last one sent.
        EXPECT_EQ(list->Delivery(0)->_deliveryID, 3);
        EXPECT_EQ(list->currentRow(), 0);
        EXPECT_TRUE(list->hasFocus());
        // Digit keys count rows from 1: key 2 is row index 1, delivery 2.
        QTest::keyClick(list, Qt::Key_2);
    }});
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(1).toInt(), 2);
    // A click on a row picks it too.
    ClickWith({[](QWidget* w) {
        Varnel::VQDelListBox* list = Popup(w)->DeliveryList();
        // Row index 2 is the oldest, delivery 1.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
    }});
    ASSERT_EQ(selected.count(), 2);
    EXPECT_EQ(selected.at(1).at(1).toInt(), 1);
}

TEST_F(PumpClicks, APopupOpenWhileThePumpGoesOfflineKeepsItsSnapshotAndRaisesNothing) {
    pump.SetPopupMode(VQPump::POPUP_ALWAYS);
    QSignalSpy selected(&pump, &VQPump::DeliverySelectedEvent);
    Send(pump, Delivery{.DeliveryID = 1, .DeliveryState = 2});
    Send(pump, Delivery{.DeliveryID = 2, .DeliveryState = 2});
    ClickWith({[this](QWidget* w) {
        Status offline;
        offline.State = 0;
        // The offline status empties the pump's own list, while the popup's list still holds its
        // own records.
        Send(pump, offline);  // the component's offline status while the popup is open
        ASSERT_TRUE(pump.Deliveries().empty());
        Varnel::VQDelListBox* list = Popup(w)->DeliveryList();
        EXPECT_EQ(list->count(), 2);
        EXPECT_EQ(list->Delivery(1)->_deliveryID, 1);  // still readable
        // Choosing a record the pump no longer lists raises nothing.
        QTest::keyClick(list, Qt::Key_Return);
    }});
    EXPECT_EQ(selected.count(), 0);
    // A delivery cleared while the popup is open, the same.
    Send(pump, Delivery{.DeliveryID = 5, .DeliveryState = 2});
    ClickWith({[this](QWidget* w) {
        // State 3 clears delivery 5 from the pump while the popup shows it.
        Send(pump, Delivery{.DeliveryID = 5, .DeliveryState = 3});
        QTest::keyClick(Popup(w)->DeliveryList(), Qt::Key_1);
    }});
    EXPECT_EQ(selected.count(), 0);
}

// The component reads the pump again after a renewed session, here while the popup is open: a
// record the server still lists stays the same object, so choosing it in the popup still raises
// it; one the server no longer lists goes; a failing read leaves the list and the status alone.
TEST_F(PumpClicks, ARereadKeepsTheRecordsThePopupHolds) {
    pump.SetPopupMode(VQPump::POPUP_ALWAYS);
    QSignalSpy selected(&pump, &VQPump::DeliverySelectedEvent);
    Send(pump, Delivery{.DeliveryID = 1, .DeliveryState = 2});
    Send(pump, Delivery{.DeliveryID = 2});
    // Kept so that the reread can be checked to update this same object rather than replace it.
    const std::shared_ptr<Varnel::VQDelivery> stacked = pump.Deliveries()[0];
    // The scripted server now reports state 3 and lists only delivery 1, locked by 7.
    scripted::pump.state = 3;
    scripted::pump.stackSize = 2;  // one more than the list holds by the time it is read
    scripted::deliveries = {{.id = 1, .state = 2, .lockedBy = 7}};  // 2 cleared, 1 locked meanwhile
    ClickWith({[&](QWidget* w) {
        // The reread succeeds and returns 0.
        EXPECT_EQ(pump.RenewStatus(), 0);
        ASSERT_EQ(pump.Deliveries().size(), 1u);
        EXPECT_EQ(pump.Deliveries()[0], stacked);
        // The lock is written into the record the popup already holds.
        EXPECT_EQ(stacked->_lockedBy, 7);
        EXPECT_EQ(pump.PumpState(), 3);
        QTest::keyClick(Popup(w)->DeliveryList(), Qt::Key_2);  // the snapshot's second row: delivery 1
    }});
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(1).toInt(), 1);

    scripted::pump.state = 6;
    scripted::deliveries = {{.id = 1, .state = 2}, {.id = 3, .state = 1}};
    // The next delivery read fails, so the reread returns that error, keeps the one listed
    // delivery and leaves the state at 3 instead of the scripted 6.
    scripted::results["GetPumpDeliveryPropertiesEx3"] = QUENDRIL_BAD_ARGUMENT;
    EXPECT_EQ(pump.RenewStatus(), QUENDRIL_BAD_ARGUMENT);
    EXPECT_EQ(pump.Deliveries().size(), 1u);
    EXPECT_EQ(pump.PumpState(), 3);
}

TEST_F(PumpClicks, APumpDeletedWhileItsPopupIsOpenIsLeftAlone) {
    auto doomed = std::make_unique<VQPump>();
    doomed->SetQuendril(&q);
    doomed->SetID(42);
    doomed->SetPopupMode(VQPump::POPUP_ALWAYS);
    doomed->show();
    // The action deletes the pump while its popup is modal; the click must return without touching
    // the deleted pump, and the test only checks that it got there.
    ModalDriver driver({[&](QWidget*) { doomed.reset(); }});
    QTest::mouseClick(doomed.get(), Qt::LeftButton);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(doomed, nullptr);
}

// ---- the preset path ---------------------------------------------------------------------------

TEST_F(PumpClicks, PresetModeAuthorisesThroughThePresetPopup) {
    // In preset mode Authorise in the pump popup opens the preset popup, the driver's second
    // action, which then decides the call.
    pump.SetPopupMode(VQPump::POPUP_PRESET);
    // Only hoses 1 and 3 have grades, so they start checked, and hose n is bit n - 1 of the mask:
    // 1 | 4 = 5.
    scripted::hoseGrades = {{1, "ULP"}, {3, "Diesel"}};
    // Wraps an action on the preset popup into a driver action on the modal widget.
    auto preset = [](std::function<void(VQPresetPopup*)> act) {
        return [act](QWidget* w) { act(Preset(w)); };
    };
    // Typed text goes to the popup's keypad entry.
    auto keys = [](VQPresetPopup* p, const char* typed) { QTest::keyClicks(p, typed); };
    const struct {
        const char* what;
        int16_t state;
        std::function<void(VQPresetPopup*)> act;
        Names want;
        // LoadPreset's first number is 2 for a value limit and 3 for a volume limit, the third is
        // the hose mask; a zero limit or no hose chosen sends a limit of 0 and a mask of 255.
        std::vector<double> loadPreset;  // LoadPreset's numbers, when called
    } cases[] = {
        {"authorise", 6, [](VQPresetPopup* p) { Click(p->AuthButton()); }, {"Authorise"}, {}},
        {"valueLimit", 6, [&](VQPresetPopup* p) { keys(p, "12.5"); Click(p->PresetButton()); }, {"LoadPreset"},
         {2, 12.5, 5, 1}},
        {"volumeLimit", 3, [&](VQPresetPopup* p) {
             Click(p->VolumeButton());
             keys(p, "40");
             Click(p->HoseButton(3));  // hose 3 off: hose 1 only
             Click(p->PresetButton());
         }, {"LoadPreset"}, {3, 0.4, 1, 1}},
        {"noHose", 5, [&](VQPresetPopup* p) {
             keys(p, "20");
             Click(p->HoseButton(1));
             Click(p->HoseButton(3));
             Click(p->PresetButton());
         }, {"LoadPreset"}, {2, 0.0, 255, 1}},
        {"zeroLimit", 6, [](VQPresetPopup* p) { Click(p->PresetButton()); }, {"LoadPreset"}, {2, 0.0, 255, 1}},
        {"cancel", 6, [&](VQPresetPopup* p) { keys(p, "5"); Click(p->CancelButton()); }, {}, {}},
    };
    for (const auto& c : cases) {
        State(c.state);
        Names got = ClickWith({PopupClicks(&VQPopup::AuthButton), preset(c.act)});
        // The preset popup asks for the hoses' grades first.
        std::erase_if(got, [](const std::string& n) { return n == "GetPumpHoseByNumber" || n == "GetHoseSummary"; });
        EXPECT_EQ(got, c.want) << c.what;
        if (!c.loadPreset.empty()) {
            // LoadPreset is the last call made.
            EXPECT_EQ(scripted::calls.back().numbers, c.loadPreset) << c.what;
        }
    }
}

// ---- the popups themselves -----------------------------------------------------------------------

TEST_F(PumpClicks, PumpPopupButtonsFollowThePump) {
    // Each case sets the pump and then refreshes the same popup: a current delivery disables
    // Authorise and enables Stack, hose ID -1 disables Stop in state 9, state 5 enables Authorise
    // only in preset mode, and state 1 enables none.
    VQPopup popup(&pump);
    const struct {
        const char* what;
        int16_t state;
        int32_t hoseID;
        bool current;
        VQPump::VPopupMode mode;
        bool auth, stop, stack;
    } cases[] = {
        {"calling", 6, 41, false, VQPump::POPUP_ALWAYS, true, true, false},
        {"callingWithCurrent", 6, 41, true, VQPump::POPUP_ALWAYS, false, true, true},
        {"stoppedNoHose", 9, -1, false, VQPump::POPUP_ALWAYS, true, false, false},
        {"stoppedWithHose", 9, 41, false, VQPump::POPUP_ALWAYS, true, true, false},
        {"authorised", 5, 41, false, VQPump::POPUP_ALWAYS, false, true, false},
        {"authorisedPreset", 5, 41, false, VQPump::POPUP_PRESET, true, true, false},
        {"idle", 1, 41, false, VQPump::POPUP_ALWAYS, false, false, false},
        {"delivering", 8, 41, true, VQPump::POPUP_ALWAYS, false, true, true},
    };
    for (const auto& c : cases) {
        Send(pump, Delivery{.DeliveryID = -1});
        if (c.current) Send(pump, Delivery{});
        State(c.state, c.hoseID);
        pump.SetPopupMode(c.mode);
        popup.Refresh();
        EXPECT_EQ(popup.AuthButton()->isEnabled(), c.auth) << c.what;
        EXPECT_EQ(popup.StopButton()->isEnabled(), c.stop) << c.what;
        EXPECT_EQ(popup.StackButton()->isEnabled(), c.stack) << c.what;
    }
    // Stack mode 1 never stacks.
    scripted::pump.stackMode = 1;
    VQPump other;
    other.SetQuendril(&q);
    other.SetID(43);
    Send(other, Delivery{});
    VQPopup otherPopup(&other);
    otherPopup.Refresh();
    EXPECT_FALSE(otherPopup.StackButton()->isEnabled());
}

TEST_F(PumpClicks, PopupCaptionsInThreeLanguages) {
    const struct {
        QLocale locale;
        const char* volume;
        const char* value;
    } cases[] = {{QLocale(QLocale::English, QLocale::UnitedStates), "Volume", "Value"},
                 {QLocale(QLocale::Spanish, QLocale::Spain), "Volumen", "Valor"},
                 {QLocale(QLocale::Portuguese, QLocale::Brazil), "Volume", "Valor"}};
    for (const auto& c : cases) {
        QLocale::setDefault(c.locale);
        // Made after the locale is set, so its labels use that locale; they are the pump caption,
        // with its spaces, then the volume and value captions.
        VQPopup popup(&pump);
        popup.Refresh();
        QStringList texts;
        for (QLabel* label : popup.findChildren<QLabel*>()) texts << label->text();
        EXPECT_EQ(texts, (QStringList{" Pump 4 ", c.volume, c.value})) << c.locale.name().toStdString();
    }
}

TEST_F(PumpClicks, PresetPopupHosesAndTypes) {
    // Hose 1 has no readable grade, so its button is disabled but checked and counts in the mask;
    // hose 4 has none either and is disabled and unchecked, which gives 1 | 2 | 4.
    scripted::hoseGrades = {{2, "ULP"}, {3, "Diesel"}};  // hose 1's grade cannot be read
    scripted::pump.volumeFormat = 9;                     // volume with 3 decimals, value with 2
    VQPump threeDecimals;
    threeDecimals.SetQuendril(&q);
    threeDecimals.SetID(44);
    VQPresetPopup preset(&threeDecimals);
    EXPECT_FALSE(preset.HoseButton(1)->isEnabled());
    EXPECT_TRUE(preset.HoseButton(1)->isChecked());  // checked all the same
    EXPECT_EQ(preset.HoseButton(2)->text(), "ULP");
    EXPECT_FALSE(preset.HoseButton(4)->isEnabled());
    EXPECT_FALSE(preset.HoseButton(4)->isChecked());
    EXPECT_EQ(preset.HoseMask(), 1 | 2 | 4);
    // US English shows dollars and gallons, and a value limit is chosen at first.
    EXPECT_EQ(preset.ValueButton()->text(), "$");
    EXPECT_EQ(preset.VolumeButton()->text(), "G");
    EXPECT_TRUE(preset.ValueLimit());

    Click(preset.HoseButton(2));
    Click(preset.HoseButton(3));
    // Hose 1 stays in the mask because its button is disabled.
    EXPECT_EQ(preset.HoseMask(), 1);

    // Clicking the checked type keeps it; 5000.00 is above the volume type's 999.999.
    Click(preset.ValueButton());
    EXPECT_TRUE(preset.ValueButton()->isChecked());
    EXPECT_FALSE(preset.VolumeButton()->isChecked());
    QTest::keyClicks(&preset, "5000.");
    EXPECT_EQ(preset.Entry().Text(), "5000.00");
    Click(preset.VolumeButton());
    // Switching to the volume type gives 3 decimals, and 5000.00 above 999.999 is cleared, as
    // KeypadEntry::SetDecimals does.
    EXPECT_FALSE(preset.ValueLimit());
    EXPECT_EQ(preset.Entry().Text(), "0.000");
    QTest::keyClicks(&preset, "7");  // the decimal point is still on
    EXPECT_EQ(preset.Entry().Text(), "0.700");
    QTest::keyClick(&preset, Qt::Key_A, Qt::ControlModifier);
    // After clearing, eight nines stop at the six-digit ceiling, 999.999.
    QTest::keyClicks(&preset, "99999999");
    EXPECT_EQ(preset.Limit(), 999.999);

    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // Made after the locale change, so it shows litres and reais.
    VQPresetPopup metric(&threeDecimals);
    EXPECT_EQ(metric.VolumeButton()->text(), "L");
    EXPECT_EQ(metric.ValueButton()->text(), "R$");
}

TEST_F(PumpClicks, PresetPopupWithEveryHose) {
    // Every hose has a grade, so all four start checked: 1 + 2 + 4 + 8 = 15.
    scripted::hoseGrades = {{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}};
    VQPresetPopup preset(&pump);
    EXPECT_EQ(preset.HoseMask(), 15);
    for (int hose = 1; hose <= 4; ++hose) Click(preset.HoseButton(hose));
    EXPECT_EQ(preset.HoseMask(), 0);
}

// ---- the delivery list ----------------------------------------------------------------------------

TEST_F(PumpClicks, DeliveryRowsCarryTheirMarkAndColour) {
    const struct {
        const char* what;
        int16_t state, type;
        int32_t lockedBy, age;
        // The mark image drawn in the row's left column, 19 pixels wide.
        const char* mark;  // nullptr: none
        QColor colour;
    } cases[] = {
        {"lockedAndTimedOut", 2, 1, 5, -3, "DelLocked.bmp", QColor(192, 192, 192)},
        {"timedOut", 2, 1, -1, -3, "DelWarning.bmp", QColor(192, 0, 0)},
        {"currentRefund", 1, 3, -1, 3, "DelCurrent.bmp", Qt::black},
        {"stackedRefund", 2, 3, -1, 3, "DelRefund.bmp", QColor(192, 0, 0)},
        {"stacked", 2, 1, -1, 3, nullptr, Qt::black},
    };
    // A lock shows the locked mark even when the delivery has also timed out; a timed-out delivery
    // shows the warning mark in red; a current refund shows the current mark in black and a
    // stacked refund the refund mark in red; a plain stacked delivery has no mark.
    Varnel::VQDelListBox list(&pump);
    const QColor base = list.palette().color(QPalette::Base);
    for (const auto& c : cases) {
        // Only the state, type, lock, age and fixed amounts are varied; the remaining arguments
        // stay the same for every row.
        auto del = std::make_shared<Varnel::VQDelivery>(1, 1, 1, 1, "Diesel", "DSL", 1, 1.5, 20.0, 30.0, c.state,
                                                        c.type, c.lockedBy, -1, c.age, QDateTime(), -1, 0, 0, 0);
        list.SetDeliveries({del});
        QImage row(240, 34, QImage::Format_ARGB32);
        {
            QPainter painter(&row);
            list.DrawRow(painter, row.rect(), 0, false);
        }
        if (c.mark != nullptr) {
            // Compared from the row's top-left corner; purple pixels of the mark image are not
            // compared.
            EXPECT_EQ(probe::Compare(row, probe::Resource(QString::fromLatin1(c.mark)), QStringLiteral("row_") + c.what),
                      QString());
        } else {
            // With no mark, the whole mark column is the list's base colour.
            EXPECT_EQ(probe::CountColour(row, QRect(0, 0, 19, 34), base), 19 * 34) << c.what;
        }
        // More than 10 pixels of the text area in the case's colour shows that the texts are drawn
        // in it.
        EXPECT_GT(probe::CountColour(row, QRect(19, 0, 221, 34), c.colour), 10) << c.what;
    }
    // Selected rows are grey 160 behind their texts; a row without delivery only the background.
    QImage empty(240, 34, QImage::Format_ARGB32);
    {
        QPainter painter(&empty);
        // Row 5 does not exist with one delivery, so only the selected background is drawn, grey
        // 160 over the whole row.
        list.DrawRow(painter, empty.rect(), 5, true);
    }
    EXPECT_EQ(probe::CountColour(empty, empty.rect(), QColor(160, 160, 160)), 240 * 34);
}

TEST_F(PumpClicks, DeliveryListKeys) {
    Varnel::VQDelListBox list(&pump);
    QSignalSpy chosen(&list, &Varnel::VQDelListBox::DeliverySelected);
    auto del = [](int32_t id) {
        return std::make_shared<Varnel::VQDelivery>(id, 1, 1, 1, "", "", 1, 1.0, 1.0, 1.0, 2, 1, -1, -1, 0,
                                                    QDateTime(), -1, 0, 0, 0);
    };
    list.SetDeliveries({del(10), del(11)});
    // With two rows, keys 3 and 0 name no row and choose nothing.
    QTest::keyClick(&list, Qt::Key_3);
    QTest::keyClick(&list, Qt::Key_0);
    EXPECT_EQ(chosen.count(), 0);
    QTest::keyClick(&list, Qt::Key_2);
    ASSERT_EQ(chosen.count(), 1);
    // Key 2 chooses row index 1, delivery 11, and moves the current row there.
    EXPECT_EQ(chosen.at(0).at(0).value<std::shared_ptr<Varnel::VQDelivery>>()->_deliveryID, 11);
    EXPECT_EQ(list.currentRow(), 1);
    // Return chooses the current row again.
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(chosen.count(), 2);
}

}  // namespace

namespace {

// With VARNEL_SAVE_LOOKS set, the popups and a row of faces are written to
// widget_test_output/looks_*.png for a person to look at.
TEST_F(PumpClicks, SavesLooksForReview) {
    if (!qEnvironmentVariableIsSet("VARNEL_SAVE_LOOKS")) GTEST_SKIP() << "set VARNEL_SAVE_LOOKS to write them";
    scripted::hoseGrades = {{1, "ULP"}, {2, "Premium 98"}, {3, "Diesel"}};
    State(6);
    Send(pump, Delivery{.DeliveryID = 1, .GradeShortName = "ULP", .DeliveryState = 2, .Volume = 12.34, .Value = 20.11});
    Send(pump, Delivery{.DeliveryID = 2, .GradeShortName = "PREMIUM 98", .DeliveryState = 2, .DeliveryType = 3,
                        .Volume = 1234.567, .Value = 1999.5});
    Send(pump, Delivery{.DeliveryID = 3, .GradeShortName = "DSL", .DeliveryState = 2, .LockedBy = 4});
    Send(pump, Delivery{.DeliveryID = 4, .GradeShortName = "DSL", .DeliveryState = 1, .Age = -5});
    VQPopup popup(&pump);
    popup.Refresh();
    popup.grab().save(probe::OutputDir() + "/looks_pump_popup.png");
    VQPresetPopup preset(&pump);
    QTest::keyClicks(&preset, "25.5");
    preset.grab().save(probe::OutputDir() + "/looks_preset_popup.png");

    // Six faces, 84 pixels apart with a 2-pixel margin each, one for each state below.
    QImage faces(6 * 84, 84, QImage::Format_ARGB32);
    faces.fill(Qt::white);
    QPainter painter(&faces);
    const int16_t states[] = {0, 3, 6, 8, 9, 17};
    for (int i = 0; i < 6; ++i) {
        auto face = pumptest::HeldPump(states[i]);
        Status s;
        s.State = states[i];
        // The state 3 face gets no hose and is reserved for 3; the grade names alternate between a
        // short one and a long one, and the third face is the current pump.
        s.HoseNumber = states[i] == 3 ? 0 : 1;
        s.ReservedFor = states[i] == 3 ? 3 : 0;
        s.ShortGradeName = i % 2 ? "ULP" : "Premium 98 Plus";
        s.Volume = 12.5 * i;
        s.Value = 23.99 * i;
        s.Price = 1.919;
        s.StackSize = static_cast<int16_t>(i);
        Send(*face, s);
        face->SetIsCurrentPump(i == 2);
        painter.drawPixmap(i * 84 + 2, 2, face->grab());
    }
    painter.end();
    faces.save(probe::OutputDir() + "/looks_faces.png");
}

}  // namespace
