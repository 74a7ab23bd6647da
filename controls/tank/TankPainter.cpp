#include "controls/tank/TankPainter.h"

#include <utility>

#include "controls/images/ArialFont.h"
#include "controls/images/Images.h"
#include "controls/tank/TankStrap.h"
#include "controls/tank/TankTexts.h"

namespace Varnel {

namespace {

// Where each step draws.
constexpr QRect kTankRect(0, 0, 160, 160);
constexpr QRect kNameRect(0, 0, 160, 17);
constexpr QRect kTemperatureRect(0, 45, 160, 13);
constexpr QRect kLevelRect(0, 59, 160, 13);
constexpr QRect kWaterRect(0, 99, 160, 13);
constexpr QRect kUllageRect(0, 113, 160, 13);
constexpr QRect kVolumeRect(0, 77, 160, 17);
constexpr QRect kStatusRect(57, 120, 45, 35);

// Below this share of the capacity the volume line turns red.
constexpr double kLowVolume = 0.1;
const QColor kLowVolumeColor(255, 0, 0);

}  // namespace

TankImages LoadTankImages() {
    const auto image = [](const char* name) {
        return VarnelImage(QLatin1String(name), Transparency::kPurpleTransparent);
    };
    return {image("Tank.bmp"),   image("error1.bmp"),  image("error2.bmp"), image("error3.bmp"),
            image("error4.bmp"), image("Falling.bmp"), image("Rising.bmp")};
}

TankPainter::TankPainter(TankImages images)
    : _images(std::move(images)),
      _numberFont(ArialPixels(16, true)),
      _textFont(ArialPixels(11, false)) {}

// Texts are centred horizontally and top-aligned in their rectangle, on one line, and may run
// past it. Laying a text out is most of its cost and most repaints change one figure at most, so
// a line drawn a second time with the same text keeps its layout (drawn to the same pixels).
void TankPainter::DrawLine(QPainter& painter, Line line, const QRect& rect, const QFont& font,
                           const QColor& color, const QString& text) const {
    constexpr int kFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip;
    LaidOutText& cached = _lines[static_cast<size_t>(line)];
    painter.setFont(font);
    painter.setPen(color);
    if (cached.text != text) {
        cached.text = text;
        cached.prepared = false;
        painter.drawText(rect, kFlags, text);
        return;
    }
    if (!cached.prepared) {
        cached.layout.setText(text);
        cached.layout.prepare(QTransform(), font);
        cached.prepared = true;
    }
    const qreal x = rect.x() + (rect.width() - cached.layout.size().width()) / 2;
    painter.drawStaticText(QPointF(x, rect.y()), cached.layout);
}

const QPixmap* TankPainter::StatusImage(int16_t state) const {
    switch (state) {
        case 0:
            return &_images.error1;
        case 1:
            return nullptr;
        case 2:
            return &_images.falling;
        case 3:
            return &_images.rising;
        case 4:
            return &_images.error2;
        case 5:
            return &_images.error4;
        default:
            return &_images.error3;
    }
}

int TankPainter::PaintFill(QPainter& painter, double v, double w, const QRect& clip) {
    QColor product = QColor::fromRgb(kProductSurface);
    const QColor water = QColor::fromRgb(kWater);
    int filled = 0;
    // From the top row down: the first filled row is the product's surface.
    for (int i = kTankStrapRecords - 1; i >= 0; --i) {
        const TTankStrap& row = kTankStrap[static_cast<size_t>(i)];
        const double fraction = row.area / static_cast<double>(kTankInteriorArea);
        if (!(v >= fraction)) continue;  // also when v is not a number
        ++filled;
        if (QRect(row.left, row.y, row.width - 1, 1).intersects(clip)) {
            painter.fillRect(row.left, row.y, row.width, 1, w >= fraction ? water : product);
        }
        // The first rows below the surface shade from dark to light.
        if (filled <= kShadedRows)
            product.setRgb(product.red() + 2, product.green() + 4, product.blue() + 1);
    }
    return filled;
}

void TankPainter::Paint(QPainter& painter, const TankFace& face, const QRect& clip,
                        const QLocale& locale) const {
    if (kTankRect.intersects(clip)) painter.drawPixmap(0, 0, _images.tank);
    const QColor black(0, 0, 0);
    if (face.number > 0 && kNameRect.intersects(clip)) {
        DrawLine(painter, Line::kName, kNameRect, _numberFont, black,
                 NameText(face.number, face.name));
    }
    PaintFill(painter, face.gaugeVolume / face.capacity, face.gaugeWaterVolume / face.capacity,
              clip);
    if (face.gaugeTemperature > 0 && kTemperatureRect.intersects(clip)) {
        DrawLine(painter, Line::kTemperature, kTemperatureRect, _textFont, black,
                 TemperatureText(face.gaugeTemperature, locale));
    }
    if (face.gaugeLevel > 0 && kLevelRect.intersects(clip)) {
        DrawLine(painter, Line::kLevel, kLevelRect, _textFont, black,
                 LevelText(face.gaugeLevel, locale));
    }
    if (face.gaugeWaterVolume > 0 && kWaterRect.intersects(clip)) {
        DrawLine(painter, Line::kWater, kWaterRect, _textFont, black,
                 WaterText(face.gaugeWaterVolume, face.gaugeWaterLevel, locale));
    }
    if (face.gaugeUllage > 0 && face.gaugeVolume > 0 && kUllageRect.intersects(clip)) {
        DrawLine(painter, Line::kUllage, kUllageRect, _textFont, black,
                 UllageText(face.gaugeUllage, locale));
    }
    if (kVolumeRect.intersects(clip)) {
        // A zero capacity gives an infinite ratio for a positive volume and none for a zero one:
        // neither is low.
        const bool low = face.gaugeVolume / face.capacity < kLowVolume;
        DrawLine(painter, Line::kVolume, kVolumeRect, _numberFont, low ? kLowVolumeColor : black,
                 VolumeText(face.gaugeVolume, face.capacity, locale));
    }
    const QPixmap* status = StatusImage(face.state);
    if (status != nullptr && kStatusRect.intersects(clip))
        painter.drawPixmap(kStatusRect.topLeft(), *status);
}

}  // namespace Varnel
