// The committed images are what the generator draws from the committed sources, in the format the
// widgets load; and the generator refuses sources that would give wrong images.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <set>

#include "controls/images/generator/Bmp4.h"
#include "controls/images/generator/ImageBuilder.h"
#include "controls/images/generator/ImageTable.h"
#include "controls/images/generator/Palette.h"
#include "controls/tank/TankStrap.h"

using namespace VarnelImages;

namespace {

// The directory of committed images, supplied at build time.
const QDir kImages(VARNEL_IMAGES_DIR);

// The Qt application is created on the first call and kept for the whole run. argc and argv are
// statics because QGuiApplication keeps referring to them. The tests call this before rendering
// SVG or fonts.
QGuiApplication& App() {
    static int argc = 1;
    static char name[] = "images_generator_test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

// Returns an empty array when the file cannot be opened, so a missing file shows up as empty
// bytes.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Decodes the committed file for `spec`. A null image means it is missing or not in the expected
// format, with the reason in `error`.
QImage Committed(const ImageSpec& spec, QString* error) {
    return DecodeBmp4(ReadAll(kImages.filePath(spec.name)), error);
}

int CountIndex(const QImage& image, int index) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixelIndex(x, y) == index;
    return n;
}

}  // namespace

// Runs the generator binary on the committed sources into a temporary directory, allowing two
// minutes. Each table image must then match its committed file byte for byte.
TEST(CommittedImages, AreWhatTheGeneratorDrawsFromTheSources) {
    App();
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    QProcess generator;
    generator.start(VARNEL_IMAGES_GENERATOR, {kImages.filePath("src"), out.path()});
    ASSERT_TRUE(generator.waitForFinished(120000));
    ASSERT_EQ(generator.exitCode(), 0) << generator.readAllStandardError().toStdString();

    for (const ImageSpec& spec : ImageTable()) {
        const QByteArray fresh = ReadAll(QDir(out.path()).filePath(spec.name));
        const QByteArray committed = ReadAll(kImages.filePath(spec.name));
        ASSERT_FALSE(fresh.isEmpty()) << spec.name.toStdString();
        EXPECT_TRUE(fresh == committed)
            << spec.name.toStdString() << " differs from its sources: regenerate the images "
            << "(target varnel_images_regenerate) and commit them with the sources";
    }
}

// Names go into sets, so a duplicate table name would show up as fewer than 58. Each resource
// entry's alias must equal its file name under images/, and the aliases must match the table
// exactly.
TEST(CommittedImages, AreExactlyTheTableAndListedInTheResources) {
    std::set<QString> table;
    for (const ImageSpec& spec : ImageTable()) table.insert(spec.name);
    EXPECT_EQ(table.size(), 58u);

    const QStringList files = kImages.entryList({"*.bmp"}, QDir::Files, QDir::Name);
    EXPECT_EQ(std::set<QString>(files.begin(), files.end()), table) << "stray or missing BMP files";

    const QString qrc = QString::fromUtf8(ReadAll(kImages.filePath("../varnel.qrc")));
    std::set<QString> listed;
    const QRegularExpression entry(R"re(<file alias="([^"]+)">images/([^<]+)</file>)re");
    for (auto it = entry.globalMatch(qrc); it.hasNext();) {
        const auto m = it.next();
        EXPECT_EQ(m.captured(1), m.captured(2));
        listed.insert(m.captured(1));
    }
    EXPECT_EQ(listed, table);
    EXPECT_TRUE(qrc.contains(R"(<qresource prefix="/Varnel">)"));
}

TEST(CommittedImages, HaveTheirSizeDepthAndTransparency) {
    for (const ImageSpec& spec : ImageTable()) {
        SCOPED_TRACE(spec.name.toStdString());
        QString error;
        const QImage image = Committed(spec, &error);
        ASSERT_FALSE(image.isNull()) << error.toStdString();
        EXPECT_EQ(image.size(), spec.size);
        const int purple = CountIndex(image, kTransparentIndex);
        // A transparent image must contain some purple and must not be all purple.
        if (spec.transparent) {
            // Shapes on a transparent ground: some of each.
            EXPECT_GT(purple, 0);
            EXPECT_LT(purple, image.width() * image.height());
        } else {
            EXPECT_EQ(purple, 0) << "an opaque image would show purple";
        }
    }
}

TEST(CommittedImages, TankInteriorIsExactlyTheFillTable) {
    const auto tank = std::find_if(ImageTable().begin(), ImageTable().end(),
                                   [](const ImageSpec& s) { return s.name == kTankImage; });
    ASSERT_NE(tank, ImageTable().end());
    QString error;
    const QImage image = Committed(*tank, &error);
    ASSERT_FALSE(image.isNull()) << error.toStdString();

    // A one-bit mask holding the interior the fill table describes. Each record is a horizontal
    // run centred on x 80; for example, width 40 gives left 60.
    QImage expected(image.size(), QImage::Format_Mono);
    expected.fill(0);
    for (const Varnel::TTankStrap& row : Varnel::kTankStrap) {
        EXPECT_EQ(row.left, 80 - row.width / 2);
        for (int x = row.left; x < row.left + row.width; ++x) expected.setPixel(x, row.y, 1);
    }
    // White must appear exactly where the mask is set, and nowhere else.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(image.pixelIndex(x, y) == kWhiteIndex, expected.pixelIndex(x, y) == 1)
                << "pixel " << x << ", " << y;
    // The outline closes the interior: every pixel next to it, left, right, above and below, is
    // art, not the widget's background.
    for (const Varnel::TTankStrap& row : Varnel::kTankStrap) {
        EXPECT_NE(image.pixelIndex(row.left - 1, row.y), kTransparentIndex) << "row " << row.y;
        EXPECT_NE(image.pixelIndex(row.left + row.width, row.y), kTransparentIndex)
            << "row " << row.y;
    }
    // Checks ten columns around the centre at rows 20 and 154 for art above and below the
    // interior.
    for (int x = 75; x < 85; ++x) {
        EXPECT_NE(image.pixelIndex(x, 20), kTransparentIndex);
        EXPECT_NE(image.pixelIndex(x, 154), kTransparentIndex);
    }
}

// ---- the generator's checks on its sources ----------------------------------------------------

namespace {

class FaultySources : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        ASSERT_TRUE(_dir.isValid());
    }
    // Wraps `body` in an SVG of the given size, 4 x 4 unless stated.
    void Write(const QString& name, const QString& body, int w = 4, int h = 4) {
        QFile f(QDir(_dir.path()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            QString(R"(<svg xmlns="http://www.w3.org/2000/svg" width="%1" height="%2">%3</svg>)")
                .arg(w)
                .arg(h)
                .arg(body)
                .toUtf8());
    }
    // Builds a one-layer image from a.svg placed at `at`.
    BuiltImage Build(const QString& name, QSize size, bool transparent, QPoint at = {}) {
        return BuildImage({name, size, transparent, {{"a.svg", at}}}, QDir(_dir.path()));
    }
    QTemporaryDir _dir;
};

}  // namespace

// Each case rewrites a.svg, expects no image, and expects the error to contain its phrase. For
// "beyond", the 4-wide layer at x 1 reaches x 5 in a 4-wide image. After the loop the file is
// removed to trigger the unreadable-source error.
TEST_F(FaultySources, AreRefusedWithTheReason) {
    struct Case {
        const char* what;
        QString svg;
        QString image;
        QSize size;
        bool transparent;
        QPoint at;
        const char* reason;
    };
    const QString full = R"(<rect width="4" height="4" fill="#000"/>)";
    const Case cases[] = {
        {"gap in an opaque image",
         R"(<rect width="3" height="4" fill="#000"/>)",
         "x.bmp",
         {4, 4},
         false,
         {},
         "not painted"},
        {"purple painted as a colour",
         R"(<rect width="4" height="4" fill="#800080"/>)",
         "x.bmp",
         {4, 4},
         true,
         {},
         "transparent colour"},
        {"layer beyond the image", full, "x.bmp", {4, 4}, true, {1, 0}, "does not fit"},
        {"white outside the tank's interior",
         R"(<rect width="4" height="4" fill="#fff"/>)",
         kTankImage,
         {160, 160},
         true,
         {},
         "white outside the interior"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("a.svg", c.svg);
        const BuiltImage built = Build(c.image, c.size, c.transparent, c.at);
        EXPECT_TRUE(built.indexed.isNull());
        EXPECT_TRUE(built.error.contains(c.reason)) << built.error.toStdString();
    }
    QFile::remove(QDir(_dir.path()).filePath("a.svg"));
    const BuiltImage missing = Build("x.bmp", {4, 4}, false);
    EXPECT_TRUE(missing.indexed.isNull());
    EXPECT_TRUE(missing.error.contains("cannot read")) << missing.error.toStdString();
}

// Exact numbers: #c00000 is 3969 from red and 4096 from maroon, so it maps to 9; #f0f0f0 is 675
// from white and 6912 from silver, so it maps to 15. A third index would mean the edge pixels were
// blended.
TEST_F(FaultySources, HardEdgesAndNearestColours) {
    // A circle drawn without antialiasing has only its two colours; off-palette paint lands on the
    // nearest palette colour.
    Write(
        "a.svg",
        R"(<rect width="8" height="8" fill="#f0f0f0"/><circle cx="4" cy="4" r="3" fill="#c00000"/>)",
        8, 8);
    const BuiltImage built = Build("x.bmp", {8, 8}, false);
    ASSERT_FALSE(built.indexed.isNull()) << built.error.toStdString();
    std::set<int> used;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) used.insert(built.indexed.pixelIndex(x, y));
    EXPECT_EQ(used, (std::set<int>{9, 15}));  // red, white
    EXPECT_EQ(built.indexed.pixelIndex(4, 4), 9);
    EXPECT_EQ(built.indexed.pixelIndex(0, 0), 15);
}

// ---- the file format ---------------------------------------------------------------------------

TEST(Bmp4, RoundTripsOddWidthsWithPaddedRows) {
    // A 4-bit row holds two pixels per byte and is padded to 4 bytes: width 9 needs 5 bytes,
    // padded to 8. The 118 bytes come from the 14-byte file header, the 40-byte info header and 16
    // × 4 palette bytes. The formula (x × 7 + y × 3) % 16 uses index 5 as well.
    for (int width : {1, 5, 8, 9}) {
        SCOPED_TRACE(width);
        QImage image(width, 3, QImage::Format_Indexed8);
        image.setColorTable(QVector<QRgb>(kPalette.begin(), kPalette.end()));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < width; ++x) image.setPixel(x, y, uint((x * 7 + y * 3) % 16));
        const QByteArray bytes = EncodeBmp4(image);
        const int rowBytes = ((width + 1) / 2 + 3) / 4 * 4;
        EXPECT_EQ(bytes.size(), 118 + 3 * rowBytes);
        QString error;
        const QImage back = DecodeBmp4(bytes, &error);
        ASSERT_FALSE(back.isNull()) << error.toStdString();
        EXPECT_EQ(back, image);
        // Bottom-up: the file's first row is the image's last, high nibble first.
        EXPECT_EQ(uchar(bytes[118]) >> 4, image.pixelIndex(0, 2));
        // Qt reads it as the same picture.
        EXPECT_EQ(QImage::fromData(bytes, "BMP").convertToFormat(QImage::Format_RGB32),
                  image.convertToFormat(QImage::Format_RGB32));
    }
}

TEST(Bmp4, RejectsOtherFiles) {
    QImage image(6, 2, QImage::Format_Indexed8);
    image.setColorTable(QVector<QRgb>(kPalette.begin(), kPalette.end()));
    image.fill(3);
    const QByteArray good = EncodeBmp4(image);
    struct Case {
        const char* what;
        int at;
        char value;
    };
    // Offsets into the standard BMP layout: 0 is the signature, 2 the file size, 28 the bits per
    // pixel, 30 the compression, and 54 + 4 × 7 the first byte of palette entry 7.
    const Case cases[] = {
        {"8 bits per pixel", 28, 8}, {"compressed", 30, 2},    {"other palette", 54 + 4 * 7, 1},
        {"wrong size field", 2, 0},  {"not a bitmap", 0, 'X'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bad = good;
        bad[c.at] = c.value;
        QString error;
        EXPECT_TRUE(DecodeBmp4(bad, &error).isNull());
        EXPECT_FALSE(error.isEmpty());
    }
    QString error;
    // Dropping the last byte has to fail as well.
    EXPECT_TRUE(DecodeBmp4(good.left(good.size() - 1), &error).isNull()) << "truncated";
}
