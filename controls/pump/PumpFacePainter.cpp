/*
 * Maps a pump's state, reservation, hose and stack count to image names, loads the 22 bitmaps once
 * into a painter shared by the process, and draws a PumpFace area by area. Paint tests each area
 * against the clip region, so a figures-only repaint redraws only the lines it covers. The grade
 * name drops to the small font when it is too wide for its area. Image finds bitmaps by name in
 * kImageNames, so any name the *ImageFor functions return must appear there, or nothing is drawn.
 */
#include "controls/pump/PumpFacePainter.h"

#include <QLocale>
#include <QPainter>
#include <QRegion>

#include <cstring>

#include "controls/VQPump.h"
#include "controls/images/ArialFont.h"
#include "controls/images/Images.h"

namespace Varnel {

namespace {

// Entry i is loaded into _images[i], so the table's length must equal kImages (22).
constexpr const char* kImageNames[] = {
    "Pump.bmp",    "PumpOffline.bmp",   "Stack0.bmp",   "Stack1.bmp",          "Stack2.bmp",
    "Stack3.bmp",  "Stack4.bmp",        "Stack5.bmp",   "Locked.bmp",          "Calling.bmp",
    "Stopped.bmp", "error1.bmp",        "error2.bmp",   "Prepay.bmp",          "PrepayLocked.bmp",
    "PrepayTimeout.bmp", "Preauth.bmp", "PreauthLocked.bmp", "NozzleIn.bmp",   "NozzleOut.bmp",
    "NozzleLeftOut.bmp", "NoNozzle.bmp",
};

// TextDontClip lets text reach past its area instead of being cut off.
constexpr int kTextFlags = Qt::TextSingleLine | Qt::TextDontClip | Qt::AlignTop;

}  // namespace

PumpFacePainter::StatusImage PumpFacePainter::StatusImageFor(int32_t state, int32_t reservedFor, bool callingOn) {
    // The state is checked first: the error, calling, stopped and timeout images win over any
    // reservation.
    switch (state) {
        case 1: case 2: case 16: return {"error1.bmp", 0};
        case 17: return {"error2.bmp", 0};
        // In state 6 the calling image and no image alternate as callingOn flips, and no
        // reservation image is shown.
        case 6: return {callingOn ? "Calling.bmp" : nullptr, 0};
        case 9: case 15: return {"Stopped.bmp", 0};
        case 14: return {"PrepayTimeout.bmp", 0};
        default: break;
    }
    switch (reservedFor) {
        case 2: return {"PrepayLocked.bmp", 0};
        // The unlocked prepay and preauth images sit 12 pixels lower than the locked ones.
        case 3: return {"Prepay.bmp", 12};
        case 4: case 8: return {"PreauthLocked.bmp", 0};
        case 5: case 9: return {"Preauth.bmp", 12};
        // With no reservation, state 3 shows the locked image and any other state shows none;
        // state 3 with reservation 3 shows Prepay.bmp at offset 12 instead.
        default: return {state == 3 ? "Locked.bmp" : nullptr, 0};
    }
}

const char* PumpFacePainter::NozzleImageFor(int32_t state, int16_t hose) {
    // Hose 0 gives NozzleIn.bmp before any state is looked at.
    if (hose == 0) return "NozzleIn.bmp";
    if (state == 8) return "NoNozzle.bmp";
    if (state == 13) return "NozzleLeftOut.bmp";
    return "NozzleOut.bmp";
}

const char* PumpFacePainter::StackImageFor(int32_t count) {
    static constexpr const char* kStacks[] = {"Stack0.bmp", "Stack1.bmp", "Stack2.bmp", "Stack3.bmp", "Stack4.bmp"};
    // Negative counts also fall to Stack5.bmp; for example, -1.
    return count >= 0 && count <= 4 ? kStacks[count] : "Stack5.bmp";
}

PumpFacePainter::PumpFacePainter()
    : _numberFont(ArialPixels(16, true)),
      _valuesFont(ArialPixels(13, true)),
      _textFontLG(ArialPixels(11, false)),
      _textFontSM(ArialPixels(9, false)),
      _textMetricsLG(_textFontLG) {
    for (int i = 0; i < kImages; ++i) {
        // Purple pixels are made transparent, so the images layer over the body.
        _images[i] = VarnelImage(QString::fromLatin1(kImageNames[i]), Transparency::kPurpleTransparent);
    }
}

const PumpFacePainter& PumpFacePainter::Shared() {
    // Built on the first call; QPixmap and QFont need the application object to exist by then.
    static const PumpFacePainter painter;
    return painter;
}

const QPixmap& PumpFacePainter::Image(const char* name) const {
    for (int i = 0; i < kImages; ++i) {
        if (std::strcmp(kImageNames[i], name) == 0) return _images[i];
    }
    // An unknown name gets an empty pixmap, which drawPixmap draws as nothing.
    static const QPixmap none;
    return none;
}

void PumpFacePainter::PaintImages(QPainter& painter, const PumpFace& face) const {
    // The same images as Paint draws, without the clip tests or the texts.
    painter.drawPixmap(0, 0, Image(face.state == 0 ? "PumpOffline.bmp" : "Pump.bmp"));
    painter.drawPixmap(kNozzleAt, Image(NozzleImageFor(face.state, face.hose)));
    painter.drawPixmap(kStackAt, Image(StackImageFor(face.stackCount)));
    const StatusImage status = StatusImageFor(face.state, face.reservedFor, face.callingOn);
    if (status.name != nullptr) painter.drawPixmap(kStatusAt + QPoint(0, status.offset), Image(status.name));
}

void PumpFacePainter::Paint(QPainter& painter, const PumpFace& face, const QRegion& clip) const {
    // The body comes first so the texts and images drawn later lie over it.
    if (clip.intersects(kPumpArea)) {
        painter.drawPixmap(0, 0, Image(face.state == 0 ? "PumpOffline.bmp" : "Pump.bmp"));
    }
    // A number of 0 or below draws nothing; 7 draws "07", in red for a current delivery.
    if (face.number > 0 && clip.intersects(kNumberArea)) {
        painter.setFont(_numberFont);
        painter.setPen(face.isCurrent ? QColor(192, 0, 0) : QColor(Qt::white));
        painter.drawText(kNumberArea, kTextFlags | Qt::AlignHCenter,
                         QStringLiteral("%1").arg(face.number, 2, 10, QLatin1Char('0')));
    }
    // A volume or value of zero is left blank, and the price is drawn only when positive.
    const bool volume = face.volume != 0.0 && clip.intersects(kVolumeArea);
    const bool value = face.value != 0.0 && clip.intersects(kValueArea);
    const bool price = face.price > 0.0 && clip.intersects(kPriceArea);
    // The font and pen are set once for all three lines.
    if (volume || value || price) {
        painter.setFont(_valuesFont);
        painter.setPen(face.figuresColour);
    }
    if (volume) {
        painter.drawText(kVolumeArea, kTextFlags | Qt::AlignRight,
                         VQPump::DoubleToString(face.volume, QStringLiteral("F"), 7, face.volumeFormat));
    }
    if (value) {
        painter.drawText(kValueArea, kTextFlags | Qt::AlignRight,
                         VQPump::DoubleToString(face.value, QStringLiteral("C"), 7, face.valueFormat));
    }
    if (price) {
        // The unit follows the system locale: "/L" for metric, "/G" otherwise.
        const bool metric = QLocale().measurementSystem() == QLocale::MetricSystem;
        painter.drawText(kPriceArea, kTextFlags | Qt::AlignRight,
                         VQPump::DoubleToString(face.price, QStringLiteral("C"), 5, face.priceFormat) +
                             (metric ? QLatin1String("/L") : QLatin1String("/G")));
    }
    if (clip.intersects(kNozzleArea)) painter.drawPixmap(kNozzleAt, Image(NozzleImageFor(face.state, face.hose)));
    if (clip.intersects(kStackArea)) painter.drawPixmap(kStackAt, Image(StackImageFor(face.stackCount)));
    if (!face.grade.isEmpty() && clip.intersects(kGradeArea)) {
        // Measured with the large font; a name wider than the 60-pixel area switches to the
        // 9-pixel font.
        const bool fits = _textMetricsLG.horizontalAdvance(face.grade) <= kGradeArea.width();
        painter.setFont(fits ? _textFontLG : _textFontSM);
        painter.setPen(Qt::white);
        painter.drawText(kGradeArea, kTextFlags | Qt::AlignHCenter, face.grade);
    }
    // The status image comes last, so it lies over the price and grade areas it overlaps.
    if (clip.intersects(kStatusArea)) {
        const StatusImage status = StatusImageFor(face.state, face.reservedFor, face.callingOn);
        if (status.name != nullptr) painter.drawPixmap(kStatusAt + QPoint(0, status.offset), Image(status.name));
    }
}

}  // namespace Varnel
