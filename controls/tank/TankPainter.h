// TankPainter: draws one tank (outline, fill, texts, status image) into any QPainter from the
// values a VQTank holds. Shared by the widget's paintEvent, the tests and the benchmark.
// Internal to the library; GUI thread only (it holds pixmaps, fonts and the texts' layouts).
#pragma once

#include <QColor>
#include <QFont>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QStaticText>
#include <QString>

#include <array>
#include <cstdint>

namespace Varnel {

// What a tank face shows.
struct TankFace {
    int32_t number = 0;
    QString name;
    double capacity = 0.0;
    double gaugeVolume = 0.0;
    double gaugeUllage = 0.0;
    double gaugeTemperature = 0.0;
    double gaugeLevel = 0.0;
    double gaugeWaterVolume = 0.0;
    double gaugeWaterLevel = 0.0;
    int16_t state = 0;
};

// The seven images a tank draws, transparent colour already masked.
struct TankImages {
    QPixmap tank;     // "Tank.bmp", 160 x 160
    QPixmap error1;   // state 0
    QPixmap error2;   // state 4
    QPixmap error3;   // any state without its own image (6, offline, among them)
    QPixmap error4;   // state 5
    QPixmap falling;  // state 2
    QPixmap rising;   // state 3
};

// The images from the library's resources (a missing one is a null pixmap, which draws nothing).
TankImages LoadTankImages();

class TankPainter {
public:
    static constexpr int kSize = 160;
    // Fill colours: the product surface, the per-row step for the first rows below it, and water.
    static constexpr QRgb kProductSurface = 0xFFCC772A;  // 204, 119, 42
    static constexpr QRgb kWater = 0xFF6E8CFF;           // 110, 140, 255
    static constexpr int kShadedRows = 22;

    explicit TankPainter(TankImages images);

    // Draws every step whose rectangle meets `clip` (the paint event's rectangle), in order:
    // outline, name, fill, temperature, level, water, ullage, volume, status image.
    void Paint(QPainter& painter, const TankFace& face, const QRect& clip,
               const QLocale& locale) const;

    // The fill alone: rows of the outline's interior for the volume ratio v and the water ratio
    // w, each row drawn only when it meets `clip`. Returns the number of filled rows (also those
    // outside the clip). A ratio that is not a number fills nothing.
    static int PaintFill(QPainter& painter, double v, double w, const QRect& clip);

    // The status image of a tank state; null for state 1, which shows none.
    const QPixmap* StatusImage(int16_t state) const;

private:
    enum class Line { kName, kTemperature, kLevel, kWater, kUllage, kVolume, kCount };
    struct LaidOutText {
        QString text;        // drawn last time
        QStaticText layout;  // its layout, once it was drawn twice
        bool prepared = false;
    };
    void DrawLine(QPainter& painter, Line line, const QRect& rect, const QFont& font,
                  const QColor& color, const QString& text) const;

    TankImages _images;
    QFont _numberFont;  // "Arial" 16 px bold: name and volume lines
    QFont _textFont;    // "Arial" 11 px: the other lines
    mutable std::array<LaidOutText, static_cast<size_t>(Line::kCount)> _lines;
};

}  // namespace Varnel
