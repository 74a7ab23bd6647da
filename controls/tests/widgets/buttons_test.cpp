// The image buttons and toggles of the popups, and the loader that makes their images: which
// image and caption each state shows, the caption's font rule, the dialog result a button closes
// its form with, and purple turned transparent.
#include <gtest/gtest.h>

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "controls/images/Images.h"
#include "controls/popups/DialogResult.h"
#include "controls/popups/VQButton.h"
#include "controls/popups/VQCheckBox.h"
#include "controls/tests/qt_test_support.h"
#include "controls/tests/widgets/modal_driver.h"
#include "controls/tests/widgets/pixel_probe.h"

namespace {

using Varnel::VQButton;
using Varnel::VQCheckBox;

// Every widget in this suite needs the QApplication, so it is made once before the first test;
// App() returns the same object on later calls.
class Buttons : public ::testing::Test {
protected:
    static void SetUpTestSuite() { App(); }
};

// Converted to ARGB32 so that pixel values compare directly with probe::Resource images, which are
// ARGB32 too.
QImage Grab(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_ARGB32); }

// The button's image with the caption as the buttons draw it, `at` pixels in.
QImage Expected(const char* image, const QString& text, int points, int at) {
    // Builds the exact picture a button is expected to show: `at` is 1 for the up image and 2 for
    // the pressed one, so the caption moves one pixel right and down when pressed; for a 61 by 49
    // image the text rectangle is (1, 1, 59, 47) up and (2, 2, 59, 47) down.
    QImage want = probe::Resource(QString::fromLatin1(image));
    // Points as on the screen the buttons are made for, not the image's own 72 dpi.
    const int dotsPerMeter = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch() / 0.0254);
    want.setDotsPerMeterX(dotsPerMeter);
    want.setDotsPerMeterY(dotsPerMeter);
    QPainter painter(&want);
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(points);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(at, at, want.width() - 2, want.height() - 2),
                     Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, text);
    return want;
}

TEST_F(Buttons, ButtonShowsItsImageForEachStateAndItsCaptionInTheRightFont) {
    // Pixel comparisons of text only hold with the font the expected images were drawn with, so
    // the test stops first if Arial does not resolve to Liberation Sans.
    probe::ExpectLiberationFonts();
    VQButton clear(QStringLiteral("AuthDisabled.bmp"), QStringLiteral("Button.bmp"), QStringLiteral("ButtonPressed.bmp"),
                   Varnel::kResultNone, QStringLiteral("CLR"), QChar(1));
    EXPECT_EQ(clear.size(), QSize(61, 49));
    EXPECT_EQ(clear.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(clear.HotKey(), QChar(1));
    // The three-letter caption is drawn at 14 points.
    EXPECT_EQ(probe::Compare(Grab(clear), Expected("Button.bmp", "CLR", 14, 1), "button_up"), QString());
    clear.setDown(true);
    EXPECT_EQ(probe::Compare(Grab(clear), Expected("ButtonPressed.bmp", "CLR", 14, 2), "button_down"), QString());
    clear.setDown(false);
    clear.setEnabled(false);
    // Disabled shows only the disabled image, with no caption.
    EXPECT_EQ(probe::Compare(Grab(clear), probe::Resource("AuthDisabled.bmp"), "button_disabled"), QString());

    VQButton longer(QStringLiteral("Button.bmp"), QStringLiteral("Button.bmp"), QStringLiteral("ButtonPressed.bmp"),
                    Varnel::kResultNone, QStringLiteral("Enter"), QChar());
    // The five-letter caption comes out at 12 points, not 14.
    EXPECT_EQ(probe::Compare(Grab(longer), Expected("Button.bmp", "Enter", 12, 1), "button_long"), QString());
    // Proves that the comparison can tell 12 points from 14, so the match above is not trivial.
    EXPECT_NE(probe::Compare(Grab(longer), Expected("Button.bmp", "Enter", 14, 1), "button_long_wrong"), QString());
}

TEST_F(Buttons, AButtonWithAResultClosesItsFormWithIt) {
    // For each result the click happens inside the dialog's own event loop, run by ModalDriver
    // once exec shows the form; the button is parented to the form, so it is deleted with it at
    // the end of each pass.
    for (int result : {Varnel::kResultYes, Varnel::kResultNo, Varnel::kResultRetry, Varnel::kResultCancel}) {
        QDialog form;
        auto* button = new VQButton(QStringLiteral("StopDisabled.bmp"), QStringLiteral("StopEnabled.bmp"),
                                    QStringLiteral("StopPressed.bmp"), result, QString(), QChar(), &form);
        int handled = 0;
        QObject::connect(button, &VQButton::clicked, [&] { ++handled; });
        ModalDriver driver({[&](QWidget*) { QTest::mouseClick(button, Qt::LeftButton); }});
        EXPECT_EQ(form.exec(), result);
        // Closing the form does not keep other connections to clicked from running.
        EXPECT_EQ(handled, 1);  // its own handlers still ran
    }
    // A keypad key (no result) leaves the form open.
    QDialog form;
    auto* key = new VQButton(QStringLiteral("Button.bmp"), QStringLiteral("Button.bmp"), QStringLiteral("ButtonPressed.bmp"),
                             Varnel::kResultNone, QStringLiteral("7"), QChar('7'), &form);
    // The action closes the form itself after checking that it is still visible, so exec returns
    // and ModalDriver does not report a popup that stayed open.
    ModalDriver driver({[&](QWidget*) {
        QTest::mouseClick(key, Qt::LeftButton);
        EXPECT_TRUE(form.isVisible());
        form.done(Varnel::kResultCancel);
    }});
    EXPECT_EQ(form.exec(), Varnel::kResultCancel);
}

TEST_F(Buttons, ToggleFlipsOnEveryClickAndIsKnownByItsName) {
    // Off image, on image, caption and object name; no hot key is passed, so HotKey is a null
    // QChar.
    VQCheckBox hose(QStringLiteral("ButtonHose.bmp"), QStringLiteral("ButtonHosePressed.bmp"), QStringLiteral("Diesel"),
                    QStringLiteral("H2"));
    EXPECT_EQ(hose.objectName(), "H2");
    EXPECT_EQ(hose.size(), QSize(95, 23));
    EXPECT_EQ(hose.HotKey(), QChar());
    EXPECT_EQ(probe::Compare(Grab(hose), Expected("ButtonHose.bmp", "Diesel", 12, 1), "toggle_off"), QString());
    // Each click flips the checked state; the on image is shown, and its caption moves one pixel
    // right and down like a pressed button's.
    QTest::mouseClick(&hose, Qt::LeftButton);
    EXPECT_TRUE(hose.isChecked());
    EXPECT_EQ(probe::Compare(Grab(hose), Expected("ButtonHosePressed.bmp", "Diesel", 12, 2), "toggle_on"), QString());
    QTest::mouseClick(&hose, Qt::LeftButton);
    EXPECT_FALSE(hose.isChecked());
    // Disabled: the unchecked image, no caption, even when checked.
    hose.setChecked(true);
    hose.setEnabled(false);
    // Disabled, it shows the unchecked image and no caption, although it is still checked.
    EXPECT_EQ(probe::Compare(Grab(hose), probe::Resource("ButtonHose.bmp"), "toggle_disabled"), QString());
}

TEST_F(Buttons, LoaderMakesPurpleTransparentAndSharesTheImage) {
    const QImage raw = probe::Resource(QStringLiteral("Pump.bmp"));
    const QImage loaded = Varnel::VarnelImageData(QStringLiteral("Pump.bmp"), Varnel::Transparency::kPurpleTransparent);
    ASSERT_EQ(loaded.size(), raw.size());
    int purple = 0;
    for (int y = 0; y < raw.height(); ++y) {
        for (int x = 0; x < raw.width(); ++x) {
            if (raw.pixel(x, y) == probe::kPurple) {
                ++purple;
                // Only the alpha is checked for purple pixels; every other pixel must match the
                // file exactly.
                EXPECT_EQ(qAlpha(loaded.pixel(x, y)), 0);
            } else {
                EXPECT_EQ(loaded.pixel(x, y), raw.pixel(x, y));
            }
        }
    }
    // Without any purple in the image, the loop above would prove nothing.
    EXPECT_GT(purple, 0) << "Pump.bmp has no transparent pixels to test with";
    const QImage opaque = Varnel::VarnelImageData(QStringLiteral("Pump.bmp"), Varnel::Transparency::kOpaque);
    EXPECT_EQ(opaque, raw);
    // Two loads with the same name and transparency share one cached image, so their cache keys
    // are equal.
    EXPECT_EQ(Varnel::VarnelImage(QStringLiteral("Pump.bmp"), Varnel::Transparency::kOpaque).cacheKey(),
              Varnel::VarnelImage(QStringLiteral("Pump.bmp"), Varnel::Transparency::kOpaque).cacheKey());
    // An unknown name yields a null image rather than a failure.
    EXPECT_TRUE(Varnel::VarnelImage(QStringLiteral("NoSuch.bmp"), Varnel::Transparency::kOpaque).isNull());
}

}  // namespace
