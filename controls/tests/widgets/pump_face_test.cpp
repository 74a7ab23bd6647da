// The pump face: which images stand where for each state, reservation and hose; the number, the
// figures and their colours (the current delivery's override), the grade's font, the stack
// count; DoubleToString and the price's unit; and a figures-only repaint that leaves nothing of
// the old figures behind.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>

#include <vector>

#include "controls/VQPump.h"
#include "controls/pump/PumpFacePainter.h"
#include "controls/tests/qt_test_support.h"
#include "controls/tests/widgets/pixel_probe.h"
#include "controls/tests/widgets/pump_test_support.h"

namespace {

using Varnel::PumpFace;
using Varnel::PumpFacePainter;
using Varnel::VQPump;

const QColor kBackground(32, 48, 64);

// An 80×80 ARGB32 canvas, the size of the face (the widget tests compare against QRegion(0, 0, 80,
// 80)). Painted and expected images both start from it, so any difference between them comes from
// the face's own ink.
QImage Blank(QColor background = kBackground) {
    QImage image(80, 80, QImage::Format_ARGB32);
    image.fill(background);
    return image;
}

// A face without a status image, so that every text shows whole.
PumpFace Quiet() {
    // State 4 with no reservation is the row in kImageCases that has no status image. Nothing then
    // covers the number, figures or grade, so a text test can compare whole glyphs.
    PumpFace face;
    face.state = 4;
    return face;
}

// The image is taken by value, so the caller's canvas is never touched and the result can be
// layered under WithText. The clip goes both on the painter and to PumpFacePainter::Paint. Without
// it, parts outside the region would be drawn too.
QImage Paint(const PumpFace& face, QImage image = Blank(), const QRegion& clip = QRegion(0, 0, 80, 80)) {
    QPainter painter(&image);
    painter.setClipRegion(clip);
    PumpFacePainter::Shared().Paint(painter, face, clip);
    return image;
}

// Converted to ARGB32 so that pixels compare against Blank-based images in the same format.
QImage Grab(VQPump& pump) { return pump.grab().toImage().convertToFormat(QImage::Format_ARGB32); }

// The images a face is made of, in painting order, each at its place; purple left out.
struct Placed {
    // A resource name, read through probe::Resource.
    const char* name;
    // The top-left corner on the 80×80 canvas where the image's first pixel lands.
    QPoint at;
};
// Builds the expected face by copying each resource's pixels in list order, so later entries
// overwrite earlier ones. kPurple pixels are skipped and leave whatever lies below them visible.
QImage Compose(const std::vector<Placed>& images) {
    QImage image = Blank();
    for (const Placed& p : images) {
        const QImage part = probe::Resource(QString::fromLatin1(p.name));
        for (int y = 0; y < part.height(); ++y) {
            for (int x = 0; x < part.width(); ++x) {
                const QPoint to = p.at + QPoint(x, y);
                // Pixels that would fall outside the canvas are dropped. A nozzle placed at (62,
                // 11), for example, keeps only its columns up to x = 79.
                if (part.pixel(x, y) != probe::kPurple && image.rect().contains(to)) image.setPixel(to, part.pixel(x, y));
            }
        }
    }
    return image;
}

// Every face test checks the fonts through the probe and runs under US English, which the expected
// strings such as "1234.50" and "/G" rely on. TearDown restores the C locale, so a test that
// switches locale part-way does not leak its choice into the next test.
class Face : public ::testing::Test {
protected:
    static void SetUpTestSuite() { App(); }
    void SetUp() override {
        probe::ExpectLiberationFonts();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

// ---- images -------------------------------------------------------------------------------------

struct ImageCase {
    int32_t state;
    int32_t reservedFor;
    int16_t hose;
    bool callingOn;
    const char* status;  // nullptr: none
    // Added to the status image's y of 45. The Prepay and Preauth rows use 12 and land at (9, 57).
    int offset;
    const char* nozzle;
};

// The expected images for each state. Reservation changes the status within a state: for state 3,
// reservation 0 gives Locked, 3 gives Prepay shifted down, and 2 gives PrepayLocked. Hose 0 always
// shows NozzleIn. With hose 1, state 8 shows NoNozzle, state 13 shows NozzleLeftOut and the rest
// show NozzleOut.
const ImageCase kImageCases[] = {
    {0, 0, 0, true, nullptr, 0, "NozzleIn.bmp"},
    {0, 3, 1, true, "Prepay.bmp", 12, "NozzleOut.bmp"},
    {1, 0, 1, true, "error1.bmp", 0, "NozzleOut.bmp"},
    {2, 5, 0, true, "error1.bmp", 0, "NozzleIn.bmp"},
    {3, 0, 1, true, "Locked.bmp", 0, "NozzleOut.bmp"},
    {3, 3, 1, true, "Prepay.bmp", 12, "NozzleOut.bmp"},
    {3, 2, 1, true, "PrepayLocked.bmp", 0, "NozzleOut.bmp"},
    {4, 0, 1, true, nullptr, 0, "NozzleOut.bmp"},
    {4, 4, 1, true, "PreauthLocked.bmp", 0, "NozzleOut.bmp"},
    {5, 5, 1, true, "Preauth.bmp", 12, "NozzleOut.bmp"},
    {5, 9, 1, true, "Preauth.bmp", 12, "NozzleOut.bmp"},
    {6, 0, 1, true, "Calling.bmp", 0, "NozzleOut.bmp"},
    {6, 0, 1, false, nullptr, 0, "NozzleOut.bmp"},
    {7, 8, 1, true, "PreauthLocked.bmp", 0, "NozzleOut.bmp"},
    {8, 0, 1, true, nullptr, 0, "NoNozzle.bmp"},
    {8, 0, 0, true, nullptr, 0, "NozzleIn.bmp"},
    {9, 3, 1, true, "Stopped.bmp", 0, "NozzleOut.bmp"},
    {10, 1, 1, true, nullptr, 0, "NozzleOut.bmp"},
    {13, 0, 1, true, nullptr, 0, "NozzleLeftOut.bmp"},
    {13, 0, 0, true, nullptr, 0, "NozzleIn.bmp"},
    {14, 0, 1, true, "PrepayTimeout.bmp", 0, "NozzleOut.bmp"},
    {15, 0, 1, true, "Stopped.bmp", 0, "NozzleOut.bmp"},
    {16, 0, 1, true, "error1.bmp", 0, "NozzleOut.bmp"},
    {17, 0, 1, true, "error2.bmp", 0, "NozzleOut.bmp"},
    {99, 2, 1, true, "PrepayLocked.bmp", 0, "NozzleOut.bmp"},
};

class FaceImages : public Face, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(FaceImages, StatusNozzleAndStackAreTheResourceImages) {
    const ImageCase& c = GetParam();
    PumpFace face;
    face.state = c.state;
    face.reservedFor = c.reservedFor;
    face.hose = c.hose;
    face.callingOn = c.callingOn;
    // Only state 0 swaps the body for PumpOffline. The nozzle and the empty stack image always sit
    // at fixed places. The status is appended last so that it is composed over the others.
    std::vector<Placed> want = {{c.state == 0 ? "PumpOffline.bmp" : "Pump.bmp", {0, 0}},
                                {c.nozzle, {62, 11}},
                                {"Stack0.bmp", {29, 0}}};
    if (c.status != nullptr) want.push_back({c.status, {9, 45 + c.offset}});
    // The label names the case in probe::Compare's report, for example "face_state3_res2_hose1_1".
    const QString label = QStringLiteral("face_state%1_res%2_hose%3_%4").arg(c.state).arg(c.reservedFor).arg(c.hose).arg(c.callingOn);
    // probe::Compare gives an empty string on a match, and a description otherwise.
    EXPECT_EQ(probe::Compare(Paint(face), Compose(want), label), QString());
}

// Builds test names such as "State6Reserved0Hose1FlashOff". The FlashOff suffix keeps the two
// state-6 rows apart, since they differ only in callingOn and gtest needs unique names.
INSTANTIATE_TEST_SUITE_P(States, FaceImages, ::testing::ValuesIn(kImageCases), [](const auto& info) {
    const ImageCase& c = info.param;
    return "State" + std::to_string(c.state) + "Reserved" + std::to_string(c.reservedFor) + "Hose" +
           std::to_string(c.hose) + (c.callingOn ? "" : "FlashOff");
});

// Checks the probe itself. A state-9 face composed with error1 instead of its own status must be
// reported as different; otherwise every other comparison could pass without checking anything.
TEST_F(Face, TheProbeSeesAWrongImage) {
    PumpFace face;
    face.state = 9;
    face.hose = 1;
    const QImage wrong = Compose({{"Pump.bmp", {0, 0}}, {"NozzleOut.bmp", {62, 11}}, {"Stack0.bmp", {29, 0}},
                                  {"error1.bmp", {9, 45}}});
    EXPECT_NE(probe::Compare(Paint(face), wrong, QStringLiteral("probe_can_fail")), QString());
}

// ---- texts ----------------------------------------------------------------------------------------

QFont Arial(int pixels, bool bold) {
    // The size is set in pixels, not points, so glyphs keep the same size whatever the screen's
    // DPI.
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// `text` drawn as the face draws its texts, over `under`.
QImage WithText(QImage under, const QRect& area, int align, const QFont& font, QColor colour, const QString& text) {
    QPainter painter(&under);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(area, Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip | align, text);
    return under;
}

// Numbers below 10 are padded to two digits (7 becomes "07"), while 123 keeps three. isCurrent
// turns the number from white to (192, 0, 0). Number 0 draws nothing, so that face must equal the
// bare Quiet face.
TEST_F(Face, NumberHasTwoDigitsAtLeastAndIsRedOnTheCurrentPump) {
    const struct {
        int32_t number;
        bool current;
        const char* text;
        QColor colour;
    } cases[] = {{7, false, "07", Qt::white}, {7, true, "07", QColor(192, 0, 0)}, {123, false, "123", Qt::white}};
    for (const auto& c : cases) {
        PumpFace face = Quiet();
        face.number = c.number;
        face.isCurrent = c.current;
        // The expected image is the number drawn over the painted Quiet face, so only the number's
        // pixels can differ.
        const QImage want = WithText(Paint(Quiet()), PumpFacePainter::kNumberArea, Qt::AlignHCenter,
                                     Arial(16, true), c.colour, QString::fromLatin1(c.text));
        EXPECT_EQ(probe::Compare(Paint(face), want, QStringLiteral("number_%1_%2").arg(c.number).arg(c.current)),
                  QString());
    }
    PumpFace none = Quiet();
    none.number = 0;
    EXPECT_EQ(probe::Compare(Paint(none), Paint(Quiet()), QStringLiteral("number_0")), QString());
}

// Formats 9, 10 and 1 give 3, 2 and 3 decimals, following FormatToDecimals' table below. That
// yields "12.345", "1234.50" and "1.599". Green (0, 128, 0) is the figures' colour when no current
// delivery overrides it.
TEST_F(Face, FiguresAreFittedAndThePriceCarriesTheRegionsUnit) {
    PumpFace face = Quiet();
    face.volume = 12.345;
    face.value = 1234.5;
    face.price = 1.599;
    face.volumeFormat = 9;
    face.valueFormat = 10;
    face.priceFormat = 1;
    const QFont values = Arial(13, true);
    const QColor green(0, 128, 0);
    QImage want = WithText(Paint(Quiet()), PumpFacePainter::kVolumeArea, Qt::AlignRight, values, green, "12.345");
    want = WithText(want, PumpFacePainter::kValueArea, Qt::AlignRight, values, green, "1234.50");
    // "$1.599" is one too long for 5: the symbol goes.
    want = WithText(want, PumpFacePainter::kPriceArea, Qt::AlignRight, values, green, "1.599/G");
    EXPECT_EQ(probe::Compare(Paint(face), want, QStringLiteral("figures_us")), QString());

    // Under Brazilian Portuguese the price uses a decimal comma. It also loses its currency
    // symbol, because width 5 leaves no room for one, and carries "/L" instead of "/G".
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    const QString price = VQPump::DoubleToString(1.599, QStringLiteral("C"), 5, 1);
    EXPECT_EQ(price, "1,599");
    PumpFace metric = Quiet();
    metric.price = 1.599;
    metric.priceFormat = 1;
    want = WithText(Paint(Quiet()), PumpFacePainter::kPriceArea, Qt::AlignRight, values, green, price + "/L");
    EXPECT_EQ(probe::Compare(Paint(metric), want, QStringLiteral("price_metric")), QString());
}

// The expected font comes from the same measurement the face is expected to make: 11-pixel Arial
// if the name's advance is 60 pixels or less, 9 pixels otherwise. The test therefore holds
// whatever the installed font's widths are.
TEST_F(Face, GradeTakesTheSmallFontWhenTheLargeIsTooWide) {
    for (const QString& grade : {QStringLiteral("Diesel"), QStringLiteral("Super Premium 98 Plus")}) {
        const bool fits = QFontMetrics(Arial(11, false)).horizontalAdvance(grade) <= 60;
        PumpFace face = Quiet();
        face.grade = grade;
        const QImage want = WithText(Paint(Quiet()), PumpFacePainter::kGradeArea, Qt::AlignHCenter,
                                     Arial(fits ? 11 : 9, false), Qt::white, grade);
        EXPECT_EQ(probe::Compare(Paint(face), want, QStringLiteral("grade_") + grade), QString());
    }
}

// ---- through the widget: stack count and the current delivery's figures --------------------------

TEST_F(Face, StackCountsLeaveOutTheCurrentDelivery) {
    // Only deliveries in state 1 are subtracted from StackSize, and the results are expected to
    // show these images. Size 3 with one state-1 delivery shows Stack2. Size 4 with two state-2
    // deliveries stays at Stack4. Counts of 5 and 9 both show Stack5, and so does the -1 left by
    // size 0 with one state-1 delivery.
    const struct {
        int16_t stackSize;
        std::vector<int16_t> deliveries;  // their states
        const char* image;
    } cases[] = {{0, {}, "Stack0.bmp"},          {3, {1}, "Stack2.bmp"}, {0, {1}, "Stack5.bmp"},
                 {9, {}, "Stack5.bmp"},          {4, {2, 2}, "Stack4.bmp"}, {5, {}, "Stack5.bmp"}};
    for (const auto& c : cases) {
        auto pump = pumptest::HeldPump();
        // Each delivery gets its own ID, starting at 600, so it is added as a new entry instead of
        // updating the previous one.
        int32_t id = 600;
        for (int16_t state : c.deliveries) {
            pumptest::Delivery d;
            d.DeliveryID = id++;
            d.DeliveryState = state;
            pumptest::Send(*pump, d);
        }
        pumptest::Status s;
        s.StackSize = c.stackSize;
        pumptest::Send(*pump, s);
        const QString label = QStringLiteral("stack_%1_%2").arg(c.stackSize).arg(c.deliveries.size());
        // This Compare overload checks the stack resource at (29, 0) inside the grab, leaving the
        // rest of the face unchecked.
        EXPECT_EQ(probe::Compare(Grab(*pump), QPoint(29, 0), probe::Resource(QString::fromLatin1(c.image)), label),
                  QString());
    }
}

// The expected colours: a lock gives grey (192, 192, 192), even when the delivery has also timed
// out. A negative value or a negative age (timed out) gives red, and anything else gives black.
// Each case also checks that the delivery's figures and trimmed grade replace the pump's own.
TEST_F(Face, TheCurrentDeliveryShowsItsFiguresInTheColourOfItsCondition) {
    const struct {
        const char* what;
        int32_t lockedBy;
        double value;
        int32_t age;
        QColor colour;
    } cases[] = {{"plain", -1, 30.0, 5, Qt::black},
                 {"locked", 12, 30.0, 5, QColor(192, 192, 192)},
                 {"lockedAndTimedOut", 12, 30.0, -5, QColor(192, 192, 192)},
                 {"negative", -1, -2.0, 5, QColor(192, 0, 0)},
                 {"timedOut", -1, 30.0, -5, QColor(192, 0, 0)}};
    for (const auto& c : cases) {
        // A held pump in state 4; the expected face below gives it the number 3.
        auto pump = pumptest::HeldPump(4);
        pumptest::Status s;
        s.Volume = 7.0;  // the pump's own figures, replaced by the delivery's
        s.Value = 9.0;
        s.Price = 1.0;
        s.ShortGradeName = QStringLiteral("ULP");
        pumptest::Send(*pump, s);
        pumptest::Delivery d;
        d.LockedBy = c.lockedBy;
        d.Value = c.value;
        d.Age = c.age;
        d.GradeShortName = QStringLiteral(" DSL ");
        pumptest::Send(*pump, d);

        // The expected face is built from the delivery's own fields, so the pump's 7.0, 9.0 and
        // 1.0 must not appear in the grab.
        PumpFace want;
        want.number = 3;
        want.state = 4;
        want.volume = d.Volume;
        want.value = d.Value;
        want.price = d.Price;
        want.grade = QStringLiteral("DSL");
        want.figuresColour = c.colour;
        // The expected face uses format 2 for all three figures.
        want.volumeFormat = want.valueFormat = want.priceFormat = 2;
        want.stackCount = -1;  // stack size 0 with one current delivery
        const QImage grabbed = Grab(*pump);
        // Painted over the widget's window colour instead of kBackground, because a grab includes
        // the widget's own background.
        const QImage painted = Paint(want, Blank(pump->palette().color(QPalette::Window)));
        EXPECT_EQ(probe::Compare(grabbed, painted, QStringLiteral("current_") + c.what), QString());
        // More than five pixels of the case's colour must lie in the volume area. This confirms
        // the override colour is really drawn, not merely equal on both sides.
        EXPECT_GT(probe::CountColour(grabbed, PumpFacePainter::kVolumeArea, c.colour), 5) << c.what;
    }
    // Without a current delivery the pump's own figures are green.
    auto pump = pumptest::HeldPump(4);
    pumptest::Status s;
    s.Volume = 8.0;
    pumptest::Send(*pump, s);
    // Without a current delivery the pump's own volume is drawn in green (0, 128, 0).
    EXPECT_GT(probe::CountColour(Grab(*pump), PumpFacePainter::kVolumeArea, QColor(0, 128, 0)), 5);
}

// A figures-only change repaints a region that, painted over the old face, gives the new face:
// nothing of the old figures stays (right-aligned text reaches the lines' right end).
TEST_F(Face, PartialRepaintLeavesNothingOfTheOldFigures) {
    // Collects the union of every region it is asked to paint, so the test can tell a partial
    // repaint from a full one.
    struct RecordingPump : VQPump {
        using VQPump::VQPump;
        QRegion painted;
        void paintEvent(QPaintEvent* e) override {
            painted += e->region();
            VQPump::paintEvent(e);
        }
    };
    const struct {
        const char* what;
        double price;
    } cases[] = {{"volumeAndValue", 1.0}, {"price", 1.25}};
    for (const auto& c : cases) {
        // Built directly and shown. The case names tell which figures the status below is expected
        // to change: volume and value only, or the price as well.
        RecordingPump pump(3, 3, 4, 0, -1, -1, 1, 7, "", "ULP", 1, 1.0, 1.11, 1.11, 0, "Pump 3", 3, 1, 1, 1, 2, 0, 1,
                           0, 2, 0, 0, 2, 2, 2);
        pump.show();
        // Waits for the first paint, so that `before` holds the complete face.
        ASSERT_TRUE(WaitFor([&] { return !pump.painted.isEmpty(); }));
        const QImage before = Grab(pump);
        // Cleared so that only the repaint caused by the status below is recorded.
        pump.painted = QRegion();
        pumptest::Status s;
        s.Volume = 1.44;  // "8"-wide last digits: more ink at the right end
        s.Value = 1.48;
        s.Price = c.price;
        s.HoseNumber = 1;
        s.GradeID = 7;
        s.ShortGradeName = QStringLiteral("ULP");
        s.StackSize = 0;
        pumptest::Send(pump, s);
        ASSERT_TRUE(WaitFor([&] { return !pump.painted.isEmpty(); }));
        // A repaint of the whole 80×80 face would make the replay below trivially equal.
        EXPECT_NE(pump.painted.boundingRect(), QRect(0, 0, 80, 80)) << c.what;  // a partial repaint

        // What the backing store does: only the region is painted again, over the old face.
        QImage afterPartial = before;
        {
            QPainter painter(&afterPartial);
            // Paints again only the recorded region, positioned at its bounding rectangle's
            // top-left, onto the old grab. Any ink of the old figures lying outside that region
            // survives here and makes the comparison with a fresh grab fail.
            pump.render(&painter, pump.painted.boundingRect().topLeft(), pump.painted);
        }
        EXPECT_EQ(probe::Compare(afterPartial, Grab(pump), QStringLiteral("partial_") + c.what), QString());
    }
}

// ---- DoubleToString -------------------------------------------------------------------------------

TEST_F(Face, DoubleToStringFitsTheWidth) {
    // When a value is too wide, the cases show DoubleToString dropping the group separator first
    // and then the currency symbol. If the text still does not fit, it keeps the rightmost
    // characters. For example, "$1,234.50" has 9 characters; removing the comma leaves 8, and
    // removing "$" leaves "1234.50", which fits width 7.
    const struct {
        double d;
        const char* format;
        int16_t width;
        int32_t f;
        const char* want;
    } cases[] = {
        {1234.5, "C", 7, 10, "1234.50"},      // "$1,234.50": the group separator goes, then the symbol
        {12345, "C", 7, 4, "$12345"},         // no decimals: width 6, and the symbol fits
        {12.345, "F", 7, 9, "12.345"},
        {1234567.891, "F", 7, 1, "567.891"},  // still too long: the rightmost characters
        {1.5, "C", 5, 1, "1.500"},            // "$1.500" loses its symbol
        {0.5, "C", 7, 3, "$0.5"},
        {-2.0, "C", 7, 2, "($2.00)"},   // the culture's negative currency pattern
        {12.3456, "F", 7, 11, "12.3"},        // rounded to the format's decimals
        {99999.9, "F", 7, 8, "100000"},
        {1234.5, "F", 7, 2, "1234.50"},       // "F" has no group separators
    };
    for (const auto& c : cases) {
        // Streams the value and format so a failing row can be identified.
        EXPECT_EQ(VQPump::DoubleToString(c.d, QString::fromLatin1(c.format), c.width, c.f), QString::fromLatin1(c.want))
            << c.d << " " << c.format << c.f;
    }
}

// The expected results show that, to reach width 7, the space between the symbol and the number is
// removed ("R$12,50") and the group separator is dropped ("1234,50"), in both Brazilian and
// Spanish formats.
TEST_F(Face, DoubleToStringDropsNoBreakSpacesAndForeignSeparators) {
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    EXPECT_EQ(VQPump::DoubleToString(1234.5, QStringLiteral("C"), 7, 2), "1234,50");
    EXPECT_EQ(VQPump::DoubleToString(12.5, QStringLiteral("C"), 7, 2), "R$12,50");
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    EXPECT_EQ(VQPump::DoubleToString(1234.5, QStringLiteral("C"), 7, 2), "1234,50");
}

TEST(FormatToDecimals, EveryFormat) {
    // Formats 0 to 11 cycle through 0, 3, 2 and 1 decimals, and 12 and 13 give 0. For example, 9
    // gives 3 and 10 gives 2, as used by the figures test. An out-of-range -1 also gives 0.
    const int want[] = {0, 3, 2, 1, 0, 3, 2, 1, 0, 3, 2, 1, 0, 0};
    for (int f = 0; f < 14; ++f) EXPECT_EQ(VQPump::FormatToDecimals(f), want[f]) << f;
    EXPECT_EQ(VQPump::FormatToDecimals(-1), 0);
}

}  // namespace
