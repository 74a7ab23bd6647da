// The tank painter: the row-by-row fill (every painted row's colour, the shading below the
// surface, the clip, ratios that are not numbers), each text line's condition, pattern and
// units, the red volume line, the status image per state, and the real artwork under the fill.
#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

#include "controls/images/Images.h"
#include "controls/tank/TankPainter.h"
#include "controls/tank/TankStrap.h"
#include "controls/tank/TankTexts.h"
#include "controls/tests/qt_test_support.h"
#include "controls/tests/widgets/pixel_probe.h"
#include "controls/tests/widgets/tank_test_support.h"

namespace {

using Varnel::kTankStrap;
using Varnel::TankFace;
using Varnel::TankImages;
using Varnel::TankPainter;
using namespace tank_test;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

const QColor kSurface(204, 119, 42);
const QColor kDeepest(248, 207, 64);  // the 23rd filled row and all below it
const QColor kWater(110, 140, 255);

// The product colour of the n-th filled row from the top (1 = the surface).
QColor ProductRow(int n) {
    const int step = std::min(n - 1, 22);
    return QColor(204 + 2 * step, 119 + 4 * step, 42 + step);
}

QImage PaintFill(double v, double w, const QRect& clip, int* filled = nullptr) {
    QImage image = Canvas();
    QPainter painter(&image);
    const int n = TankPainter::PaintFill(painter, v, w, clip);
    if (filled != nullptr) *filled = n;
    return image;
}

// ---- fill -----------------------------------------------------------------------------------

struct FillCase {
    const char* name;
    double v, w;
    int filledRecords;  // records 0 .. filledRecords - 1 are filled
    int waterRecords;   // of which 0 .. waterRecords - 1 in water colour
};

const FillCase kFillCases[] = {
    {"Full", 1.0, 0.0, 133, 0},
    {"Half", 0.5, 0.0, 66, 0},        // record 65 holds 6788 of 13708, record 66 already 6920
    {"OnePercent", 0.01, 0.0, 4, 0},  // record 4 holds 158, above 1 %
    {"WaterUnderProduct", 0.5, 0.1, 66, 20},
    {"WaterAboveProductOnlyUpToTheProduct", 0.3, 0.6, 45, 45},
    {"ZeroCapacityWithVolumeFillsAll", kInf, kNaN, 133, 0},
    {"ZeroCapacityAndVolumeFillsNothing", kNaN, kNaN, 0, 0},
    {"Empty", 0.0, 0.0, 0, 0},
    {"NegativeVolume", -0.2, 0.0, 0, 0},
};

class Fill : public ::testing::TestWithParam<FillCase> {
protected:
    static void SetUpTestSuite() { App(); }
};

TEST_P(Fill, PaintsEveryFilledRowInItsColourAndNothingElse) {
    const FillCase& c = GetParam();
    int filled = -1;
    const QImage image = PaintFill(c.v, c.w, QRect(0, 0, 160, 160), &filled);
    EXPECT_EQ(filled, c.filledRecords);
    for (int i = 0; i < Varnel::kTankStrapRecords; ++i) {
        const Varnel::TTankStrap& row = kTankStrap[static_cast<size_t>(i)];
        SCOPED_TRACE("record " + std::to_string(i) + " at y " + std::to_string(row.y));
        QColor want(Qt::white);
        if (i < c.filledRecords)
            want = i < c.waterRecords ? kWater : ProductRow(c.filledRecords - i);
        const QRect run(row.left, row.y, row.width, 1);
        ASSERT_EQ(CountPixels(image, run, [&](QColor got) { return got.rgb() == want.rgb(); }),
                  row.width)
            << "want " << want.name().toStdString() << ", first pixel "
            << image.pixelColor(row.left, row.y).name().toStdString();
        // Nothing beyond the run's two ends.
        EXPECT_TRUE(IsWhite(image.pixelColor(row.left - 1, row.y)));
        EXPECT_TRUE(IsWhite(image.pixelColor(row.left + row.width, row.y)));
    }
    // Nothing outside the interior's rows.
    EXPECT_EQ(Ink(image, QRect(0, 0, 160, 21)), 0);
    EXPECT_EQ(Ink(image, QRect(0, 154, 160, 6)), 0);
}

INSTANTIATE_TEST_SUITE_P(Tank, Fill, ::testing::ValuesIn(kFillCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FillShading, SurfaceDarkestThenTwentyTwoStepsToTheDeepestColour) {
    App();
    const QImage image = PaintFill(1.0, 0.0, QRect(0, 0, 160, 160));
    const auto at = [&](int record) {
        return image.pixelColor(80, kTankStrap[static_cast<size_t>(record)].y);
    };
    EXPECT_EQ(at(132), kSurface);
    EXPECT_EQ(at(131), QColor(206, 123, 43));
    EXPECT_EQ(at(111), QColor(246, 203, 63));  // the 22nd row
    EXPECT_EQ(at(110), kDeepest);              // the 23rd
    EXPECT_EQ(at(109), kDeepest);
    EXPECT_EQ(at(0), kDeepest);
    // A lower surface starts the same ramp at its own top row.
    const QImage half = PaintFill(0.5, 0.0, QRect(0, 0, 160, 160));
    EXPECT_EQ(half.pixelColor(80, kTankStrap[65].y), kSurface);
    EXPECT_EQ(half.pixelColor(80, kTankStrap[43].y), kDeepest);
}

TEST(FillClip, DrawsOnlyTheRowsInTheClipWithTheColoursOfTheWholeFill) {
    App();
    const QRect clip(0, 60, 160, 11);  // rows 60 to 70
    int filled = 0;
    const QImage whole = PaintFill(1.0, 0.2, QRect(0, 0, 160, 160));
    const QImage clipped = PaintFill(1.0, 0.2, clip, &filled);
    EXPECT_EQ(filled, 133) << "rows outside the clip still count";
    EXPECT_EQ(Ink(clipped, QRect(0, 0, 160, 60)), 0);
    EXPECT_EQ(Ink(clipped, QRect(0, 71, 160, 89)), 0);
    EXPECT_EQ(clipped.copy(clip), whole.copy(clip));
    // A clip beside the interior's rows draws nothing at all.
    EXPECT_EQ(Ink(PaintFill(1.0, 0.2, QRect(0, 0, 160, 20)), QRect(0, 0, 160, 160)), 0);
}

// ---- texts ----------------------------------------------------------------------------------

struct TextCase {
    const char* name;
    QLocale locale;
    QString (*text)(const QLocale&);
    const char16_t* want;
};

const TextCase kTextCases[] = {
    {"TemperatureMetric", QLocale(QLocale::German, QLocale::Germany),
     [](const QLocale& l) { return Varnel::TemperatureText(5.26, l); }, u"05,3 \u00BAC"},
    {"TemperatureImperialNotConverted", QLocale(QLocale::English, QLocale::UnitedStates),
     [](const QLocale& l) { return Varnel::TemperatureText(5.26, l); }, u"05.3 \u00BAF"},
    {"TemperatureRoundsIntoTwoDigits", QLocale(QLocale::English, QLocale::UnitedStates),
     [](const QLocale& l) { return Varnel::TemperatureText(9.96, l); }, u"10.0 \u00BAF"},
    {"TemperatureThreeDigits", QLocale(QLocale::English, QLocale::UnitedStates),
     [](const QLocale& l) { return Varnel::TemperatureText(100.04, l); }, u"100.0 \u00BAF"},
    {"LevelEnglishImperial", QLocale(QLocale::English, QLocale::UnitedStates),
     [](const QLocale& l) { return Varnel::LevelText(1.25, l); }, u"Level 1.250'"},
    {"LevelSpanish", QLocale(QLocale::Spanish, QLocale::Spain),
     [](const QLocale& l) { return Varnel::LevelText(1.2346, l); }, u"Nivel 1,235m"},
    {"LevelPortuguese", QLocale(QLocale::Portuguese, QLocale::Brazil),
     [](const QLocale& l) { return Varnel::LevelText(0.5, l); }, u"N\u00EDvel 0,500m"},
    {"WaterEnglishImperial", QLocale(QLocale::English, QLocale::UnitedStates),
     [](const QLocale& l) { return Varnel::WaterText(120.4, 0.05, l); }, u"Water 120 G 0.050 '"},
    {"WaterPortuguese", QLocale(QLocale::Portuguese, QLocale::Brazil),
     [](const QLocale& l) { return Varnel::WaterText(120.5, 0.0504, l); },
     u"\u00C1gua 121 L 0,050 m"},
    {"UllageSpanish", QLocale(QLocale::Spanish, QLocale::Spain),
     [](const QLocale& l) { return Varnel::UllageText(19500.4, l); }, u"Merma 19500 L"},
    {"UllagePortuguese", QLocale(QLocale::Portuguese, QLocale::Brazil),
     [](const QLocale& l) { return Varnel::UllageText(1234567, l); }, u"Ullage 1234567 L"},
    {"VolumeMetricNoGroupSeparators", QLocale(QLocale::German, QLocale::Germany),
     [](const QLocale& l) { return Varnel::VolumeText(10500.5, 30000, l); }, u"10501L / 30000L"},
    {"VolumeImperial", QLocale(QLocale::English, QLocale::UnitedStates),
     [](const QLocale& l) { return Varnel::VolumeText(0, 0, l); }, u"0G / 0G"},
    {"VolumeSmallNegativeIsZero", QLocale(QLocale::Spanish, QLocale::Spain),
     [](const QLocale& l) { return Varnel::VolumeText(-0.3, 500, l); }, u"0L / 500L"},
    {"Name", QLocale(QLocale::English, QLocale::UnitedStates),
     [](const QLocale&) { return Varnel::NameText(3, QStringLiteral("Diesel")); }, u"3 Diesel"},
};

class Text : public ::testing::TestWithParam<TextCase> {
protected:
    static void SetUpTestSuite() { App(); }
};

// The captions come from the string table in the user-interface language of the locale.
TEST_P(Text, IsWrittenWithItsPatternAndUnits) {
    const TextCase& c = GetParam();
    LocaleScope scope(c.locale);
    EXPECT_EQ(c.text(c.locale), QString::fromUtf16(c.want));
}

INSTANTIATE_TEST_SUITE_P(Tank, Text, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EntryMessage, FillsEachPlaceholderInTurnWithoutDecimals) {
    const QString pattern = QStringLiteral("a %0.0fL, b %0.0fL\n c %0.0fL.");
    EXPECT_EQ(Varnel::FormatMessage(pattern, {1500, 2500.6, 30000}),
              QStringLiteral("a 1500L, b 2501L\n c 30000L."));
    EXPECT_EQ(Varnel::FormatMessage(pattern, {-7}), QStringLiteral("a -7L, b %0.0fL\n c %0.0fL."));
    EXPECT_EQ(Varnel::FormatMessage(QStringLiteral("none"), {1, 2}), QStringLiteral("none"));
}

// ---- the face: which step draws, the volume line's colour, the status image -----------------

// Plain coloured images stand in for the artwork: a missing tank outline draws nothing, and each
// status image is a solid colour of its own.
TankImages SolidStatusImages() {
    const auto solid = [](QColor colour) {
        QPixmap p(45, 35);
        p.fill(colour);
        return p;
    };
    return {QPixmap(),
            solid(QColor(1, 0, 0)),
            solid(QColor(2, 0, 0)),
            solid(QColor(3, 0, 0)),
            solid(QColor(4, 0, 0)),
            solid(QColor(5, 0, 0)),
            solid(QColor(6, 0, 0))};
}

constexpr QRect kNameRect(0, 0, 160, 17);
constexpr QRect kTemperatureRect(0, 45, 160, 13);
constexpr QRect kLevelRect(0, 59, 160, 13);
constexpr QRect kWaterRect(0, 99, 160, 13);
constexpr QRect kUllageRect(0, 113, 160, 7);  // above the status image
constexpr QRect kVolumeRect(0, 77, 160, 17);
constexpr QRect kStatusRect(57, 120, 45, 35);

// A tank whose fill stays empty (the volume is a tiny share of the capacity), state 1 (no
// status image): only the texts a case turns on add ink.
TankFace QuietFace() {
    TankFace face;
    face.capacity = 1e12;
    face.state = 1;
    return face;
}

struct StepCase {
    const char* name;
    void (*set)(TankFace&);
    QRect rect;
    bool drawn;
};

const StepCase kStepCases[] = {
    {"NameHiddenForNumberZero", [](TankFace& f) { f.name = QStringLiteral("Diesel"); }, kNameRect,
     false},
    {"NameShown", [](TankFace& f) { f.number = 3, f.name = QStringLiteral("Diesel"); }, kNameRect,
     true},
    {"TemperatureZeroHidden", [](TankFace& f) { f.gaugeTemperature = 0.0; }, kTemperatureRect,
     false},
    {"TemperatureNegativeHidden", [](TankFace& f) { f.gaugeTemperature = -3.0; }, kTemperatureRect,
     false},
    {"TemperatureShown", [](TankFace& f) { f.gaugeTemperature = 5.26; }, kTemperatureRect, true},
    {"LevelZeroHidden", [](TankFace& f) { f.gaugeWaterLevel = 1.0; }, kLevelRect, false},
    {"LevelShown", [](TankFace& f) { f.gaugeLevel = 1.2; }, kLevelRect, true},
    {"WaterHiddenWithoutWaterVolume", [](TankFace& f) { f.gaugeWaterLevel = 0.2; }, kWaterRect,
     false},
    {"WaterShown", [](TankFace& f) { f.gaugeWaterVolume = 120.0; }, kWaterRect, true},
    {"UllageHiddenWithoutVolume", [](TankFace& f) { f.gaugeUllage = 900.0; }, kUllageRect, false},
    {"UllageShown", [](TankFace& f) { f.gaugeUllage = 900.0, f.gaugeVolume = 1.0; }, kUllageRect,
     true},
    {"VolumeAlwaysShown", [](TankFace&) {}, kVolumeRect, true},
};

class Step : public ::testing::TestWithParam<StepCase> {
protected:
    static void SetUpTestSuite() { App(); }
};

TEST_P(Step, DrawsOnlyWhenItsConditionHolds) {
    const StepCase& c = GetParam();
    const TankPainter painter(SolidStatusImages());
    TankFace face = QuietFace();
    c.set(face);
    const QImage image = PaintFace(painter, face, QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(Ink(image, c.rect) > 0, c.drawn);
    // A clip that misses the step's rectangle leaves it out whatever the condition.
    const QImage clipped = PaintFace(
        painter, face, QLocale(QLocale::English, QLocale::UnitedStates), QRect(0, 155, 160, 5));
    EXPECT_EQ(Ink(clipped, c.rect), 0);
}

INSTANTIATE_TEST_SUITE_P(Tank, Step, ::testing::ValuesIn(kStepCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct VolumeColourCase {
    const char* name;
    double volume, capacity;
    bool red;
};

const VolumeColourCase kVolumeColourCases[] = {
    {"BelowTenPercentIsRed", 99.0, 1000.0, true},
    {"EmptyIsRed", 0.0, 1000.0, true},
    {"TenPercentIsBlack", 100.0, 1000.0, false},
    {"FullIsBlack", 1000.0, 1000.0, false},
    {"ZeroCapacityWithVolumeIsBlack", 5.0, 0.0, false},
    {"ZeroCapacityEmptyIsBlack", 0.0, 0.0, false},
};

class VolumeColour : public ::testing::TestWithParam<VolumeColourCase> {
protected:
    static void SetUpTestSuite() { App(); }
};

TEST_P(VolumeColour, RedOnlyBelowATenthOfTheCapacity) {
    const VolumeColourCase& c = GetParam();
    const TankPainter painter(SolidStatusImages());
    TankFace face = QuietFace();
    face.gaugeVolume = c.volume;
    face.capacity = c.capacity;
    // Only the text: the fill is not drawn for this look.
    QImage image = Canvas();
    {
        QPainter p(&image);
        painter.Paint(p, face, kVolumeRect, QLocale(QLocale::English, QLocale::UnitedStates));
    }
    const QImage expectFilled = PaintFill(c.volume / c.capacity, 0.0, QRect(0, 0, 160, 160));
    // Ink that is neither fill nor white is the text.
    int red = 0, dark = 0;
    for (int y = kVolumeRect.top(); y <= kVolumeRect.bottom(); ++y) {
        for (int x = 0; x < 160; ++x) {
            if (image.pixelColor(x, y) == expectFilled.pixelColor(x, y)) continue;
            red += IsRedInk(image.pixelColor(x, y)) ? 1 : 0;
            dark += IsDark(image.pixelColor(x, y)) ? 1 : 0;
        }
    }
    EXPECT_EQ(red > 0, c.red) << red << " red pixels";
    EXPECT_EQ(dark > 0, !c.red) << dark << " dark pixels";
}

INSTANTIATE_TEST_SUITE_P(Tank, VolumeColour, ::testing::ValuesIn(kVolumeColourCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A line drawn again with the same text reuses its layout: the pixels must not move.
TEST(Repaint, DrawsTheSamePixelsEveryTime) {
    App();
    const TankPainter painter(Varnel::LoadTankImages());
    TankFace face;
    face.number = 12, face.name = QStringLiteral("Super Plus 98"), face.capacity = 20000;
    face.gaugeVolume = 1500, face.gaugeUllage = 18500, face.gaugeTemperature = 21.45,
    face.gaugeLevel = 0.3;
    face.gaugeWaterVolume = 75, face.gaugeWaterLevel = 0.012, face.state = 3;
    const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
    const QImage first = PaintFace(painter, face, locale);
    EXPECT_EQ(PaintFace(painter, face, locale), first);
    EXPECT_EQ(PaintFace(painter, face, locale), first);
    face.gaugeTemperature = 22.0;  // one line changes, the others are reused
    const QImage changed = PaintFace(painter, face, locale);
    EXPECT_EQ(PaintFace(painter, face, locale), changed);
    EXPECT_EQ(changed.copy(0, 0, 160, 45), first.copy(0, 0, 160, 45));
    EXPECT_EQ(changed.copy(0, 58, 160, 102), first.copy(0, 58, 160, 102));
    EXPECT_NE(changed.copy(0, 45, 160, 13), first.copy(0, 45, 160, 13));
}

TEST(StatusImage, EachStateShowsItsImageAtTheBottom) {
    App();
    const TankPainter painter(SolidStatusImages());
    // The red channel of the solid stand-ins: 1 error1, 2 error2, 3 error3, 4 error4, 5 falling, 6
    // rising.
    const struct {
        int16_t state;
        int red;  // -1: no image
    } cases[] = {{0, 1}, {1, -1}, {2, 5}, {3, 6},  {4, 2},
                 {5, 4}, {6, 3},  {7, 3}, {-1, 3}, {32767, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE("state " + std::to_string(c.state));
        TankFace face = QuietFace();
        face.state = c.state;
        const QImage image =
            PaintFace(painter, face, QLocale(QLocale::English, QLocale::UnitedStates));
        if (c.red < 0) {
            EXPECT_EQ(Ink(image, kStatusRect), 0);
            continue;
        }
        const QRgb want = qRgb(c.red, 0, 0);
        EXPECT_EQ(CountPixels(image, kStatusRect, [&](QColor got) { return got.rgb() == want; }),
                  45 * 35);
        EXPECT_EQ(Ink(image, QRect(57, 155, 45, 5)), 0);
    }
}

// ---- the real artwork --------------------------------------------------------------------

class Artwork : public ::testing::Test {
protected:
    static void SetUpTestSuite() { App(); }
};

// The fill table is the outline's white interior: a full tank covers every white pixel of
// "Tank.bmp" and nothing else.
TEST_F(Artwork, FullFillCoversExactlyTheOutlinesWhiteInterior) {
    const QImage outline = Varnel::VarnelImageData(QStringLiteral("Tank.bmp"),
                                                   Varnel::Transparency::kPurpleTransparent);
    ASSERT_EQ(outline.size(), QSize(160, 160));
    QImage before(160, 160, QImage::Format_ARGB32);
    before.fill(Qt::black);
    QPainter(&before).drawImage(0, 0, outline);
    QImage after = before;
    {
        QPainter p(&after);
        TankPainter::PaintFill(p, 1.0, 0.0, QRect(0, 0, 160, 160));
    }
    int uncovered = 0, overpainted = 0;
    for (int y = 0; y < 160; ++y) {
        for (int x = 0; x < 160; ++x) {
            const bool interior = outline.pixelColor(x, y) == QColor(Qt::white);
            uncovered += interior && IsWhite(after.pixelColor(x, y)) ? 1 : 0;
            overpainted += !interior && after.pixelColor(x, y) != before.pixelColor(x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(uncovered, 0);
    EXPECT_EQ(overpainted, 0);
}

// The face with the real images: the outline where no text goes, and the status image of the
// state; the same comparison catches a wrong state image.
TEST_F(Artwork, OutlineAndStatusImageAreTheEmbeddedOnes) {
    const TankPainter painter(Varnel::LoadTankImages());
    TankFace face;  // unbound: outline, "0L / 0L", state 0
    const QImage image = PaintFace(painter, face, QLocale(QLocale::German, QLocale::Germany));
    const QImage error1 = probe::Resource(QStringLiteral("error1.bmp"));
    EXPECT_EQ(probe::Compare(image, probe::Resource(QStringLiteral("Tank.bmp")).copy(0, 0, 160, 77),
                             QStringLiteral("tank_outline")),
              QString());
    EXPECT_EQ(probe::Compare(image, kStatusRect.topLeft(), error1, QStringLiteral("tank_state0")),
              QString());

    face.state = 2;  // falling: not error1
    const QImage falling = PaintFace(painter, face, QLocale(QLocale::German, QLocale::Germany));
    EXPECT_NE(probe::Compare(falling, kStatusRect.topLeft(), error1,
                             QStringLiteral("tank_wrong_state_expected")),
              QString())
        << "the comparison must notice another image";
}

}  // namespace
