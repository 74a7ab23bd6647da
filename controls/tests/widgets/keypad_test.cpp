// The keypad entry step shared by the preset and tank popups: key sequences for 0, 2 and 3
// decimals, the ceiling, the decimal point, backspace and clear, the change of decimals, and the
// keypad form that feeds it from its buttons and from typed keys.
#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

#include "controls/popups/KeypadPopup.h"
#include "controls/popups/VQButton.h"
#include "controls/tests/qt_test_support.h"

namespace {

using Varnel::KeypadEntry;

// One parameterized case: `keys` and `shown` must have the same length (asserted in the test), and
// `name` becomes the test's name, so it may hold only letters, digits and underscores.
struct Sequence {
    const char* name;
    int decimals;
    std::u16string keys;  // \x01 clear, \b backspace
    std::vector<const char*> shown;  // the number after each key
};

// Digits enter from the right until the point is pressed: with 2 decimals "1" gives 0.01, "12"
// 0.12, "123" 1.23; a point turns the digits so far into the whole part (0.12 becomes 12.00), and
// later digits fill the decimals from the left. Six digits in all is the ceiling (9999.99,
// 999.999, 999999); further digits and a point are refused there. Backspace divides by ten and
// leaves point mode (12.30 becomes 1.23). With 0 decimals, digits after a point change nothing.
const Sequence kSequences[] = {
    {"DigitsEnterFromTheRight", 2, u"123", {"0.01", "0.12", "1.23"}},
    {"PointMakesTheWholePart", 2, u"12.34", {"0.01", "0.12", "12.00", "12.30", "12.34"}},
    {"CommaIsAPointToo", 2, u"5,7", {"0.05", "5.00", "5.70"}},
    {"ThreeDigits", 2, u"435", {"0.04", "0.43", "4.35"}},
    {"StopsAtTheCeilingTwoDecimals", 2, u"999999999", {"0.09", "0.99", "9.99", "99.99", "999.99", "9999.99",
                                                       "9999.99", "9999.99", "9999.99"}},
    {"StopsAtTheCeilingThreeDecimals", 3, u"99999999", {"0.009", "0.099", "0.999", "9.999", "99.999", "999.999",
                                                        "999.999", "999.999"}},
    {"BackspaceDividesAndEndsTheDecimals", 2, u"123\b4", {"0.01", "0.12", "1.23", "0.12", "1.24"}},
    {"BackspaceAfterThePoint", 2, u"12.3\b", {"0.01", "0.12", "12.00", "12.30", "1.23"}},
    {"ClearShowsZero", 2, u"12.3\x01" u"5", {"0.01", "0.12", "12.00", "12.30", "0.00", "0.05"}},
    {"SecondPointIgnored", 2, u"1.2.3", {"0.01", "1.00", "1.20", "1.20", "1.23"}},
    {"DecimalsBeyondDIgnored", 2, u"1.234", {"0.01", "1.00", "1.20", "1.23", "1.23"}},
    {"PointRefusedAtTheCeiling", 2, u"123456.7", {"0.01", "0.12", "1.23", "12.34", "123.45", "1234.56",
                                                  "1234.56", "1234.56"}},
    {"OtherCharactersChangeNothing", 2, u"1x 2\r", {"0.01", "0.01", "0.01", "0.12", "0.12"}},
    {"TankWholeVolume", 0, u"1500", {"1", "15", "150", "1500"}},
    {"TankPointThenDigitsChangeNothing", 0, u"15.27\b3", {"1", "15", "15", "15", "15", "1", "13"}},
    {"TankLargestVolume", 0, u"99999999", {"9", "99", "999", "9999", "99999", "999999", "999999", "999999"}},
};

class KeypadSequence : public ::testing::TestWithParam<Sequence> {};

TEST_P(KeypadSequence, ShowsEachStep) {
    const Sequence& s = GetParam();
    // The constructor's argument is the number of decimals shown.
    KeypadEntry entry(s.decimals);
    ASSERT_EQ(s.keys.size(), s.shown.size());
    // The C locale fixes the decimal point to '.', whatever the default locale is.
    const QLocale c(QLocale::C);
    for (size_t i = 0; i < s.keys.size(); ++i) {
        const QString before = entry.Text(c);
        const bool changed = entry.ProcessKey(QChar(s.keys[i]));
        EXPECT_EQ(entry.Text(c), QString::fromLatin1(s.shown[i])) << "after key " << i;
        // ProcessKey's return value must say exactly whether the shown text changed, including
        // false for ignored keys.
        EXPECT_EQ(changed, before != entry.Text(c)) << "after key " << i;
    }
    // Value agrees with the last text read back as a number.
    EXPECT_DOUBLE_EQ(entry.Value(), QString::fromLatin1(s.shown.back()).toDouble());
}

INSTANTIATE_TEST_SUITE_P(Entries, KeypadSequence, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

// SetDecimals keeps the number when it fits below the new ceiling and clears it to zero when it
// does not; here 5000.00 cannot fit under 999.999.
TEST(KeypadEntry, ChangingDecimalsKeepsTheValueOrClearsAboveTheCeiling) {
    KeypadEntry entry(2);
    for (char16_t k : std::u16string(u"5000.")) entry.ProcessKey(QChar(k));
    EXPECT_EQ(entry.Text(QLocale::c()), "5000.00");
    EXPECT_TRUE(entry.SetDecimals(3));  // 5000 is above 10^3
    EXPECT_EQ(entry.Text(QLocale::c()), "0.000");
    EXPECT_TRUE(entry.DecimalPressed());  // the point's state stays

    KeypadEntry small(2);
    for (char16_t k : std::u16string(u"1234")) small.ProcessKey(QChar(k));
    small.SetDecimals(3);
    EXPECT_EQ(small.Text(QLocale::c()), "12.340");
    // Going to 0 decimals drops the fraction, and it stays lost: back at 2 decimals it shows
    // 12.00, not 12.34.
    small.SetDecimals(0);
    EXPECT_EQ(small.Text(QLocale::c()), "12");  // cut, not rounded
    small.SetDecimals(2);
    EXPECT_EQ(small.Text(QLocale::c()), "12.00");
}

// With 0 decimals a pressed point blocks further digits, so Clear must also reset the point's
// state for the next entry to start.
TEST(KeypadEntry, ANewEntryAcceptsDigitsAtOnce) {
    KeypadEntry entry(0);
    entry.ProcessKey(u'7');
    entry.ProcessKey(u'.');
    entry.Clear();
    EXPECT_FALSE(entry.DecimalPressed());
    EXPECT_TRUE(entry.ProcessKey(u'4'));
    EXPECT_EQ(entry.Text(QLocale::c()), "4");
}

TEST(KeypadEntry, UsesTheLocaleDecimalPointWithoutGroups) {
    KeypadEntry entry(2);
    for (char16_t k : std::u16string(u"123456")) entry.ProcessKey(QChar(k));
    // The locale decides the decimal separator, but no group separator is added: "1234,56", not
    // "1.234,56".
    EXPECT_EQ(entry.Text(QLocale(QLocale::Portuguese, QLocale::Brazil)), "1234,56");
    EXPECT_EQ(entry.Text(QLocale(QLocale::English, QLocale::UnitedStates)), "1234.56");
}

// A keypad form as the popups build it, recording the regions it repaints.
class TestKeypad : public Varnel::KeypadPopup {
public:
    // Background image, no parent, 2 decimals and the caption; the form's own paintEvent still
    // draws everything.
    TestKeypad() : KeypadPopup(QStringLiteral("PresetPopup.bmp"), nullptr, 2, QStringLiteral("Pump 1"), 322) {}
    std::vector<QRegion> painted;

protected:
    void paintEvent(QPaintEvent* e) override {
        // Each paint event's region is recorded before the form paints, so a test can check which
        // area was repainted.
        painted.push_back(e->region());
        KeypadPopup::paintEvent(e);
    }
};

class KeypadForm : public ::testing::Test {
protected:
    static void SetUpTestSuite() { App(); }
    // Paints from showing the form are flushed and then forgotten, so only repaints caused by a
    // test's keys are counted.
    void SetUp() override {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QCoreApplication::processEvents();
        form.painted.clear();
    }
    QString Shown() const { return form.Entry().Text(); }
    TestKeypad form;
};

TEST_F(KeypadForm, ButtonsSitOnTheGridAndPassTheirHotKeys) {
    const struct {
        char16_t key;
        QPoint at;
    } grid[] = {{KeypadEntry::kClear, {8, 322}}, {u'0', {76, 322}}, {u'.', {144, 322}}, {u'7', {8, 266}},
                {u'9', {144, 266}}, {u'5', {76, 210}}, {u'1', {8, 154}}, {u'3', {144, 154}}};
    for (const auto& g : grid) {
        Varnel::VQButton* b = form.KeypadButton(QChar(g.key));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->pos(), g.at) << char(g.key);
        // Keypad buttons never take focus, so typed keys keep going to the form.
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
    }
    EXPECT_EQ(form.KeypadButton(QChar(KeypadEntry::kClear))->text(), "CLR");
    QTest::mouseClick(form.KeypadButton(u'4'), Qt::LeftButton);
    QTest::mouseClick(form.KeypadButton(u'.'), Qt::LeftButton);
    QTest::mouseClick(form.KeypadButton(u'5'), Qt::LeftButton);
    // Clicks go through the same entry step as typed keys: 4, point, 5 gives 4.5.
    EXPECT_EQ(form.Entry().Value(), 4.5);
    QTest::mouseClick(form.KeypadButton(QChar(KeypadEntry::kClear)), Qt::LeftButton);
    EXPECT_EQ(form.Entry().Value(), 0.0);
}

TEST_F(KeypadForm, TypedKeysGoThroughTheSameStep) {
    QTest::keyClicks(&form, "12.3");
    EXPECT_EQ(form.Entry().Value(), 12.3);
    QTest::keyClick(&form, Qt::Key_Backspace);
    // 12.30 after backspace is 1.23, as in the BackspaceAfterThePoint sequence.
    EXPECT_EQ(form.Entry().Value(), 1.23);
    QTest::keyClick(&form, Qt::Key_A, Qt::ControlModifier);  // character 1: clear
    EXPECT_EQ(form.Entry().Value(), 0.0);
}

TEST_F(KeypadForm, RepaintsOnlyTheNumberAndOnlyWhenItChanged) {
    // A key that changes the number causes exactly one repaint, limited to the number's rectangle;
    // a key that changes nothing causes none.
    form.ProcessKeyPress(u'7');
    QCoreApplication::processEvents();
    ASSERT_EQ(form.painted.size(), 1u);
    EXPECT_EQ(form.painted[0].boundingRect(), Varnel::KeypadPopup::kNumberRect);
    form.painted.clear();
    form.ProcessKeyPress(u'x');
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.painted.empty());
}

TEST_F(KeypadForm, EscapeClosesWithCancel) {
    // The single shot fires inside exec's event loop, after the form is shown modally; Escape
    // makes exec return 2.
    QTimer::singleShot(0, [&] { QTest::keyClick(&form, Qt::Key_Escape); });
    EXPECT_EQ(form.exec(), 2);
}

}  // namespace
