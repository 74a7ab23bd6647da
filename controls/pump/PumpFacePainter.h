// PumpFacePainter: draws the 80 x 80 face of a pump from a small value (PumpFace) into any
// QPainter: the pump widget's paintEvent, the tests and the benchmark all call Paint.
//
// The face is made of areas, each drawn only when it meets the clip region: the pump body
// ("Pump.bmp", "PumpOffline.bmp" in state 0), the number, the volume, value and price lines,
// the nozzle, the stack indicator, the grade name and the status image. Images and fonts are
// made once (Shared() holds one painter for the process). GUI thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPixmap>
#include <QRect>
#include <QString>

#include <cstdint>

class QPainter;
class QRegion;

namespace Varnel {

// What one paint of the face shows: the pump's status, or its current delivery's figures.
struct PumpFace {
    int32_t number = 0;
    bool isCurrent = false;
    int32_t state = 1;
    int32_t reservedFor = 0;
    int16_t hose = 0;        // 0: every nozzle hung up
    int32_t stackCount = 0;  // uncleared deliveries not shown as current
    double volume = 0.0;
    double value = 0.0;
    double price = 0.0;
    QString grade;           // short grade name
    QColor figuresColour = QColor(0, 128, 0);
    int32_t volumeFormat = 9;
    int32_t valueFormat = 10;
    int32_t priceFormat = 1;
    bool callingOn = true;   // the calling flash's phase
};

class PumpFacePainter {
public:
    // The face's areas.
    static constexpr QRect kPumpArea{0, 0, 61, 80};
    static constexpr QRect kNumberArea{3, 1, 25, 17};
    static constexpr QRect kVolumeArea{0, 18, 58, 15};
    static constexpr QRect kValueArea{0, 30, 58, 15};
    static constexpr QRect kPriceArea{0, 42, 58, 15};
    static constexpr QRect kNozzleArea{62, 11, 18, 69};
    static constexpr QRect kStackArea{29, 0, 51, 10};
    static constexpr QRect kGradeArea{2, 63, 60, 17};
    static constexpr QRect kStatusArea{9, 45, 46, 35};
    static constexpr QPoint kStatusAt{9, 45};
    static constexpr QPoint kNozzleAt{62, 11};
    static constexpr QPoint kStackAt{29, 0};

    // What a change repaints: the volume and value lines; those and the price line; the stack
    // indicator. Each covers whole lines (right-aligned text reaches x 57) and whole images
    // (the stack image is 13 rows high), so that nothing of the old figures stays behind.
    static constexpr QRect kFiguresRect{0, 18, 58, 27};
    static constexpr QRect kPriceFiguresRect{0, 18, 58, 39};
    static constexpr QRect kStackRect{28, 0, 62, 13};

    // The status image of a state and reservation: its name (nullptr for none) and its offset
    // below kStatusAt (12 for "Prepay.bmp" and "Preauth.bmp").
    struct StatusImage {
        const char* name;
        int offset;
    };
    static StatusImage StatusImageFor(int32_t state, int32_t reservedFor, bool callingOn);
    // "NozzleIn.bmp" with no hose in use, else by state ("NoNozzle.bmp", "NozzleLeftOut.bmp",
    // "NozzleOut.bmp").
    static const char* NozzleImageFor(int32_t state, int16_t hose);
    // "Stack0.bmp" to "Stack4.bmp" for 0 to 4, "Stack5.bmp" for any other count.
    static const char* StackImageFor(int32_t count);

    PumpFacePainter();
    static const PumpFacePainter& Shared();

    // Paints the areas of `face` that meet `clip`, in the face's own coordinates.
    void Paint(QPainter& painter, const PumpFace& face, const QRegion& clip) const;
    // Only the images of `face` (body, nozzle, stack, status): the floor under Paint's cost.
    void PaintImages(QPainter& painter, const PumpFace& face) const;

private:
    const QPixmap& Image(const char* name) const;

    static constexpr int kImages = 22;
    QPixmap _images[kImages];
    QFont _numberFont;
    QFont _valuesFont;
    QFont _textFontLG;
    QFont _textFontSM;
    QFontMetrics _textMetricsLG;
};

}  // namespace Varnel
