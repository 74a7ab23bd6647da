// The tank entry: the tank popup's keypad and toggles, the capacity checks, the four messages in
// English, Spanish and Portuguese with their values and captions, TankDrop's arguments as the
// library receives them, which clicks open the popup, and the popup and message boxes living
// through status changes and the host destroying the widget.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QMessageBox>
#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/Quendril.h"
#include "controls/VQTank.h"
#include "controls/component/Conversions.h"
#include "controls/popups/VQButton.h"
#include "controls/popups/VQCheckBox.h"
#include "controls/popups/VQTankPopup.h"
#include "controls/tests/qt_test_support.h"
#include "controls/tests/widgets/tank_fake_library.h"
#include "controls/tests/widgets/tank_operator.h"
#include "controls/tests/widgets/tank_test_support.h"

namespace {

using tank_test::Answer;
using tank_test::InPopup;
using tank_test::Key;
using tank_test::LocaleScope;
using tank_test::Shown;
using tank_test::Toggle;
using Varnel::Quendril;
using Varnel::VQCheckBox;
using Varnel::VQTank;
using Varnel::VQTankPopup;

class EntryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { App(); }
    // Reset restores the default summary and empties the recorded reads and drops, so a check such
    // as drops.size() == 1 counts only this test's TankDrop calls.
    void SetUp() override { tank_fake::Reset(); }

    // Tank 5, number 3 "North", bound to a component (not logged on) whose TankDrop reaches the
    // scripted library.
    std::unique_ptr<VQTank> MakeTank(double gauge, double capacity, int16_t type = 0) {
        // The gauge value fills two arguments and capacity - gauge a third, so MakeTank(1800,
        // 2000) passes 200 there; the capacity itself goes in further along.
        auto tank = std::make_unique<VQTank>(
            5, 3, QStringLiteral("North"), type, 41, QStringLiteral("Diesel"), gauge, gauge,
            capacity - gauge, 15, 1.0, 0, 0, capacity, 2.5, 7, 1, 1, 0);
        // Binding to the fixture's q lets the destroy tests ask q afterwards whether it still
        // holds the widget.
        tank->SetQuendril(&q);
        tank->show();
        return tank;
    }

    // Each tank made in a test body is a local destroyed when the body returns, so this component
    // outlives every tank that MakeTank binds to it.
    Quendril q;
};

// ---- the popup ----------------------------------------------------------------------------

TEST_F(EntryTest, PopupKeysWholeVolumesAndTogglesBetweenReadingAndDrop) {
    auto tank = MakeTank(1000, 2000);
    VQTankPopup popup(tank.get());
    // The popup's size is fixed, so a layout change shows up here first.
    EXPECT_EQ(popup.size(), QSize(213, 438));
    // A fresh popup starts in reading mode, which is why the entry cases click "drop" only for
    // deliveries.
    EXPECT_TRUE(popup.TankReading());
    EXPECT_FALSE(popup.TankDrop());

    // Each row is the keys typed and the volume they give: eight nines give 999999, so digits
    // beyond the sixth are ignored, and "15.27" gives 15.
    const struct {
        std::u16string keys;
        double volume;
    } entries[] = {
        {u"1500", 1500},
        {u"99999999", 999999},
        {u"15.27", 15},  // no decimals: digits after the point change nothing
    };
    for (const auto& e : entries) {
        // Zeroing before each row keeps the digits from being appended to the previous entry.
        popup.ZeroVolume();
        Key(popup, e.keys);
        EXPECT_EQ(popup.Volume(), e.volume);
    }
    // After an entry that ended on the decimal point, the next one takes digits at once.
    popup.ZeroVolume();
    EXPECT_EQ(popup.Volume(), 0.0);
    Key(popup, u"42");
    EXPECT_EQ(popup.Volume(), 42.0);
    // Backspace leaves the decimal point.
    popup.ProcessKeyPress(QChar(u'.'));
    popup.ProcessKeyPress(QChar(u'\b'));
    popup.ProcessKeyPress(QChar(u'7'));
    EXPECT_EQ(popup.Volume(), 47.0);

    // Toggle looks the check box up by object name and returns null when there is none, hence the
    // assert before any click.
    VQCheckBox* drop = Toggle(popup, "drop");
    VQCheckBox* reading = Toggle(popup, "reading");
    ASSERT_TRUE(drop && reading);
    drop->click();
    EXPECT_TRUE(popup.TankDrop());
    EXPECT_FALSE(popup.TankReading());
    // The two toggles act as a pair, with exactly one checked: a second click on "drop" does not
    // clear it.
    drop->click();  // clicking the checked one keeps it checked
    EXPECT_TRUE(popup.TankDrop());
    EXPECT_FALSE(popup.TankReading());
    reading->click();
    EXPECT_TRUE(popup.TankReading());
    EXPECT_FALSE(popup.TankDrop());
}

// ---- the entry: checks, messages, TankDrop ----------------------------------------------------

struct EntryCase {
    const char* name;
    QLocale locale;
    bool drop;
    std::u16string keys;
    double gauge, capacity;
    // For error boxes, Answer presses OK whatever is scripted here, because those boxes have no
    // Yes button.
    QMessageBox::StandardButton answer;
    // This is DoPopup's return value: 7 when the entry is refused, and 0 when it is confirmed,
    // answered No or cancelled.
    int32_t result;
    // This is the tank name followed by the mode word of the locale.
    const char16_t* caption;
    QMessageBox::Icon icon;
    const char16_t* text;
    std::optional<double> sent;  // the volume TankDrop received, if any
};

const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kSpanish(QLocale::Spanish, QLocale::Spain);
const QLocale kPortuguese(QLocale::Portuguese, QLocale::Brazil);
// Short aliases keep each row of the case table readable.
constexpr auto kYes = QMessageBox::Yes;
constexpr auto kNo = QMessageBox::No;
constexpr auto kQuestion = QMessageBox::Question;
constexpr auto kError = QMessageBox::Critical;

// Deliveries check gauge + volume against the capacity: 1000 + 1000 = 2000 is accepted, while 1001
// gives 2001 and is refused with 7. An empty entry counts as 0 and is refused as well. A reading
// must be above zero and at most the capacity, and it reaches TankDrop negated, so 1500 is sent as
// -1500.
const EntryCase kEntryCases[] = {
    {"DropConfirmed", kEnglish, true, u"500", 1000, 2000, kYes, 0, u"North - Delivery", kQuestion,
     u"Are you sure you want to add a tank delivery of 500L ?\nThe new tank volume will be 1500L",
     500},
    {"DropUpToTheCapacity", kEnglish, true, u"1000", 1000, 2000, kYes, 0, u"North - Delivery",
     kQuestion,
     u"Are you sure you want to add a tank delivery of 1000L ?\nThe new tank volume will be 2000L",
     1000},
    {"DropNotConfirmed", kEnglish, true, u"500", 1000, 2000, kNo, 0, u"North - Delivery", kQuestion,
     u"Are you sure you want to add a tank delivery of 500L ?\nThe new tank volume will be 1500L",
     std::nullopt},
    {"DropOverTheCapacity", kEnglish, true, u"1001", 1000, 2000, kYes, 7, u"North - Delivery",
     kError,
     u"This tank delivery of 1001L is invalid,\nThe new tank volume of 2001L\n would be more than "
     u"the tank "
     u"capacity of 2000L.",
     std::nullopt},
    {"DropOfNothing", kEnglish, true, u"", 1000, 2000, kYes, 7, u"North - Delivery", kError,
     u"This tank delivery of 0L is invalid,\nThe new tank volume of 1000L\n would be more than the "
     u"tank "
     u"capacity of 2000L.",
     std::nullopt},
    {"ReadingSentAsANegativeDrop", kEnglish, false, u"1500", 1000, 2000, kYes, 0,
     u"North - Reading", kQuestion, u"Are you sure you want to set the tank volume to 1500L ?",
     -1500},
    {"ReadingOfTheCapacity", kEnglish, false, u"2000", 1000, 2000, kYes, 0, u"North - Reading",
     kQuestion, u"Are you sure you want to set the tank volume to 2000L ?", -2000},
    {"ReadingOfZero", kEnglish, false, u"0", 1000, 2000, kYes, 7, u"North - Reading", kError,
     u"This reading of 0L is invalid,\nIt must be more than zero,\n and less than the tank "
     u"capacity of 2000L.",
     std::nullopt},
    {"ReadingOverTheCapacity", kEnglish, false, u"2001", 1000, 2000, kYes, 7, u"North - Reading",
     kError,
     u"This reading of 2001L is invalid,\nIt must be more than zero,\n and less than the tank "
     u"capacity of 2000L.",
     std::nullopt},
    {"SpanishDropConfirmed", kSpanish, true, u"500", 1000, 2000, kYes, 0, u"North - Entrega",
     kQuestion,
     u"\u00BFEst\u00E1s seguro de que deseas a\u00F1adir un env\u00EDo de 500L ?\n El nuevo "
     u"volumen ser\u00E1 de 1500L",
     500},
    {"SpanishReadingConfirmed", kSpanish, false, u"1500", 1000, 2000, kYes, 0, u"North - Leitura",
     kQuestion, u"\u00BFEst\u00E1s seguro de configurar el volumen  1500L ?", -1500},
    {"SpanishDropRefused", kSpanish, true, u"1001", 1000, 2000, kYes, 7, u"North - Entrega", kError,
     u"Esta entrega de tanque de 1001L no es v\u00E1lida,\nEl nuevo volumen del tanque 2001L\n "
     u"ser\u00EDa mayor "
     u"que la capacidad del tanque de 2000L !",
     std::nullopt},
    {"SpanishReadingRefused", kSpanish, false, u"2001", 1000, 2000, kYes, 7, u"North - Leitura",
     kError,
     u"Esta lectura de 2001L no es v\u00E1lida\nDebe ser mayor que cero\n y menor que la capacidad "
     u"del tanque de "
     u"2000L.",
     std::nullopt},
    {"PortugueseDropConfirmed", kPortuguese, true, u"500", 1000, 2000, kYes, 0, u"North - Entrega",
     kQuestion,
     u"Tem certeza de que deseja adicionar uma entrega de 500L ?\nO novo volume do tanque "
     u"ser\u00E1 de 1500L",
     500},
    {"PortugueseReadingConfirmed", kPortuguese, false, u"1500", 1000, 2000, kYes, 0,
     u"North - Leitura", kQuestion,
     u"Tem certeza de que deseja mudar o volume do tanque  para 1500L ?", -1500},
    {"PortugueseDropRefused", kPortuguese, true, u"1001", 1000, 2000, kYes, 7, u"North - Entrega",
     kError,
     u"Essa entrega de 1001L est\u00E1 invalida,\nO novo volume do tanque de 2001L\n est\u00E1 "
     u"mais do que a "
     u"capacidade do tanque de 2000L.",
     std::nullopt},
    {"PortugueseReadingRefused", kPortuguese, false, u"0", 1000, 2000, kYes, 7, u"North - Leitura",
     kError,
     u"Esse leitura de 0L est\u00E1 invalida,\nDeve ser maior que zero\n e menos do que a "
     u"capacidade do tanque de "
     u"2000L.",
     std::nullopt},
};

// This joins the fixture's application setup, per-test reset and MakeTank with one EntryCase per
// instance.
class Entry : public EntryTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(Entry, ChecksConfirmsAndSends) {
    const EntryCase& c = GetParam();
    // The message texts depend on the locale, so the scope is opened before the tank is made and
    // spans the whole DoPopup.
    LocaleScope language(c.locale);
    auto tank = MakeTank(c.gauge, c.capacity);
    std::vector<Shown> messages;
    // The actions are listed in the order their modals appear: first the popup, then the one
    // message box that follows OK.
    ModalDriver driver({InPopup([&](VQTankPopup& popup) {
                            // Reading is the popup's default, so only deliveries need the toggle.
                            if (c.drop) Toggle(popup, "drop")->click();
                            Key(popup, c.keys);
                        }),
                        Answer(c.answer, &messages)});
    // The bounds are widened by a second on each side so that dropDT, stamped during DoPopup, can
    // be compared after the conversion to DATE.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    EXPECT_EQ(tank->DoPopup(), c.result);
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    // Done confirms both scripted modals actually appeared and were handled.
    EXPECT_TRUE(driver.Done());
    // Every case shows exactly one box: the question on acceptance, or the error on refusal.
    ASSERT_EQ(messages.size(), 1u);
    const Shown& shown = messages[0];
    EXPECT_EQ(shown.caption, QString::fromUtf16(c.caption));
    EXPECT_EQ(shown.text, QString::fromUtf16(c.text));
    EXPECT_EQ(shown.icon, c.icon);
    // Error boxes offer only OK, and questions offer Yes and No.
    EXPECT_EQ(shown.buttons,
              c.icon == kError ? QMessageBox::StandardButtons(QMessageBox::Ok)
                               : QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::No));
    // With nothing to send, whether the answer was No or the entry was refused, TankDrop must not
    // have been called at all.
    if (!c.sent) {
        EXPECT_TRUE(tank_fake::drops.empty());
        return;
    }
    ASSERT_EQ(tank_fake::drops.size(), 1u);
    const tank_fake::Drop& d = tank_fake::drops[0];
    // 5 is the first argument MakeTank passes to the widget.
    EXPECT_EQ(d.id, 5);
    EXPECT_EQ(d.volume, *c.sent);
    EXPECT_EQ(d.dropDT, d.documentDT) << "both are the moment of the entry";
    EXPECT_GE(d.dropDT, Varnel::DateTime2DATE(before));
    EXPECT_LE(d.dropDT, Varnel::DateTime2DATE(after));
    // Text() turns a null BSTR into an empty string, so textsNull is what tells empty texts apart
    // from null ones.
    EXPECT_EQ(d.terminal, u"");
    EXPECT_EQ(d.documentType, u"");
    EXPECT_EQ(d.documentFolio, u"");
    EXPECT_FALSE(d.textsNull) << "empty texts, not null ones";
    EXPECT_EQ(d.invoiceVolume, 0.0);
}

// The test names come from the case names, such as Tank/Entry.DropConfirmed/0 style runs filtered
// by name.
INSTANTIATE_TEST_SUITE_P(Tank, Entry, ::testing::ValuesIn(kEntryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EntryTest, CancelEndsTheEntryWithoutAMessage) {
    auto tank = MakeTank(1000, 2000);
    // Passing false makes InPopup press the button whose result is kResultCancel. With only this
    // action scripted, Done also proves that no message box followed.
    ModalDriver driver({InPopup([](VQTankPopup& popup) { Key(popup, u"500"); }, false)});
    EXPECT_EQ(tank->DoPopup(), 0);
    EXPECT_TRUE(driver.Done());
    EXPECT_TRUE(tank_fake::drops.empty());
}

// One popup per widget: the volume starts at 0 each time, the choice stays.
TEST_F(EntryTest, ThePopupIsKeptWithItsChoiceAndAFreshVolume) {
    auto tank = MakeTank(1000, 2000);
    std::vector<Shown> messages;
    {
        ModalDriver driver({InPopup([](VQTankPopup& popup) {
                                Toggle(popup, "drop")->click();
                                // This entry ends on the decimal point and sends 12. The second
                                // entry's lone "5" then sends 5, not 125 and not a decimal, which
                                // shows the volume was reset.
                                Key(popup, u"12.");
                            }),
                            Answer(QMessageBox::Yes, &messages)});
        EXPECT_EQ(tank->DoPopup(), 0);
        EXPECT_TRUE(driver.Done());
    }
    {
        ModalDriver driver({InPopup([](VQTankPopup& popup) { Key(popup, u"5"); }),
                            Answer(QMessageBox::Yes, &messages)});
        EXPECT_EQ(tank->DoPopup(), 0);
        EXPECT_TRUE(driver.Done());
    }
    ASSERT_EQ(messages.size(), 2u);
    // The second entry never clicks "drop", yet the caption is still Delivery, so the toggle kept
    // its state across popups.
    EXPECT_EQ(messages[1].caption, QStringLiteral("North - Delivery"));
    // One popup child after two entries shows the widget reuses it rather than making a new one.
    EXPECT_EQ(tank->findChildren<VQTankPopup*>().size(), 1);
    ASSERT_EQ(tank_fake::drops.size(), 2u);
    EXPECT_EQ(tank_fake::drops[0].volume, 12.0);
    EXPECT_EQ(tank_fake::drops[1].volume, 5.0);
}

// Status events keep arriving while the popup is open, the offline one among them: the popup
// stays, and the check uses the values held when OK is pressed.
TEST_F(EntryTest, TheCheckUsesTheValuesHeldAfterThePopupCloses) {
    // The tank starts at 1800 of 2000, so a 500 delivery checked against these values would give
    // 2300 and be refused.
    auto tank = MakeTank(1800, 2000);
    std::vector<Shown> messages;
    ModalDriver driver({InPopup([&](VQTankPopup& popup) {
                            Toggle(popup, "drop")->click();
                            Key(popup, u"500");
                            // The status values set here leave the held gauge at 0. The question's
                            // new volume of 500 is 0 + 500, and the delivery is sent.
                            tank->StatusEventSink(0, 0, 0, 0, 0, 0, 0, 0, QString(), -1, QString(),
                                                  0, 0, 0, -1, 0, 6, 0);
                            EXPECT_TRUE(popup.isVisible());
                        }),
                        Answer(QMessageBox::Yes, &messages)});
    EXPECT_EQ(tank->DoPopup(), 0);
    EXPECT_TRUE(driver.Done());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("Are you sure you want to add a tank delivery of "
                                               "500L ?\nThe new tank volume will be 500L"));
    ASSERT_EQ(tank_fake::drops.size(), 1u);
}

TEST_F(EntryTest, AWidgetDestroyedWhileThePopupIsOpenEndsTheEntry) {
    auto tank = MakeTank(1000, 2000);
    // Destroying the tank takes the popup with it. InPopup sees its guard go null and returns
    // without pressing OK.
    ModalDriver driver({InPopup([&](VQTankPopup&) { tank.reset(); })});
    // The raw pointer is taken before the call because the unique_ptr becomes null during it.
    VQTank* raw = tank.get();
    EXPECT_EQ(raw->DoPopup(), 0);
    EXPECT_EQ(tank, nullptr);
    EXPECT_TRUE(driver.Done());
    // Here q is expected to find nothing to remove for the destroyed widget.
    EXPECT_FALSE(q.RemoveVQTank(raw));
}

TEST_F(EntryTest, AWidgetDestroyedWhileTheQuestionIsOpenSendsNothing) {
    auto tank = MakeTank(1000, 2000);
    std::vector<Shown> messages;
    ModalDriver driver({InPopup([](VQTankPopup& popup) { Key(popup, u"1500"); }),
                        Answer(QMessageBox::Yes, &messages, [&] { tank.reset(); })});
    VQTank* raw = tank.get();
    EXPECT_EQ(raw->DoPopup(), 0);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(tank_fake::drops.empty());
}

TEST_F(EntryTest, AComponentGoneWhileTheQuestionIsOpenSendsNothing) {
    auto component = std::make_unique<Quendril>();
    auto tank = MakeTank(1000, 2000);
    // The tank is rebound from the fixture's q to this component, so resetting it is what removes
    // the component the tank is bound to.
    tank->SetQuendril(component.get());
    std::vector<Shown> messages;
    ModalDriver driver({InPopup([](VQTankPopup& popup) { Key(popup, u"1500"); }),
                        Answer(QMessageBox::Yes, &messages, [&] { component.reset(); })});
    EXPECT_EQ(tank->DoPopup(), 0);
    EXPECT_TRUE(driver.Done());
    EXPECT_TRUE(tank_fake::drops.empty());
}

// ---- which clicks open the popup ----------------------------------------------------------

struct ClickCase {
    const char* name;
    int16_t type;
    VQTank::VPopupMode mode;
    bool opens;
};

const ClickCase kClickCases[] = {
    {"NeverMode", 0, VQTank::POPUP_NEVER, false},
    {"TypeZeroSometimes", 0, VQTank::POPUP_SOMETIMES, true},
    {"TypeOneAlways", 1, VQTank::POPUP_ALWAYS, true},
    {"TypeTwoNeverOpens", 2, VQTank::POPUP_ALWAYS, false},
};

class Click : public EntryTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(Click, OpensThePopupOnlyForTypesZeroAndOneOutsideNeverMode) {
    const ClickCase& c = GetParam();
    auto tank = MakeTank(1000, 2000, c.type);
    tank->SetPopupMode(c.mode);
    int clicks = 0;
    // The value 99 stays if the slot never runs, so the later check for 0 fails in that case too.
    size_t popupsAtClick = 99;
    std::vector<ModalDriver::Action> expected;
    // A popup is scripted only when one should open, and it is cancelled so that no message box
    // follows. For the other cases the list is empty.
    if (c.opens) expected.push_back(InPopup([](VQTankPopup&) {}, false));
    ModalDriver driver(expected);
    QObject::connect(tank.get(), &VQTank::clicked, [&] {
        ++clicks;
        // This records how many modals the driver had handled when clicked was emitted, so 0
        // places the signal before any popup.
        popupsAtClick = driver.Handled();
    });
    // Only a left-button click counts, and it must land on the widget for clicked to fire.
    QTest::mouseClick(tank.get(), Qt::LeftButton, {}, QPoint(80, 80));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(popupsAtClick, 0u) << "clicked is raised before the popup";
    EXPECT_TRUE(driver.Done());
    // The right button is no click.
    QTest::mouseClick(tank.get(), Qt::RightButton, {}, QPoint(80, 80));
    // The count stays at 1 because the right button raises no clicked and no popup.
    EXPECT_EQ(clicks, 1);
}

INSTANTIATE_TEST_SUITE_P(Tank, Click, ::testing::ValuesIn(kClickCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
