/*
 * Composes sample pictures from the built images the way the widgets would show them: pump faces
 * in twelve states, two tanks and three popups. Each is drawn with QPainter on a host-grey or
 * popup ground, then enlarged by whole-number factors. Row packs the pictures into strips. A
 * Library wraps the caller's image vector and looks images up by table name, making palette index
 * 5 transparent. It holds the vector only by reference, so the vector must outlive every drawing
 * call.
 */
#include "controls/images/generator/Scenes.h"

#include <QFontDatabase>
#include <QPainter>

#include "controls/images/generator/ImageTable.h"
#include "controls/images/generator/Palette.h"
#include "controls/tank/TankStrap.h"

namespace VarnelImages {
namespace {

// Enlargement for the pump faces. Tanks and popups use 2 instead.
constexpr int kZoom = 3;
// Space left after every picture, both across and between wrapped rows.
constexpr int kGap = 16;
const QColor kHostBackground(240, 240, 240);  // a form's usual window colour

class Library {
public:
    // Keeps a reference and copies nothing; `images` must have one entry per ImageTable() row, in
    // table order.
    explicit Library(const std::vector<QImage>& images) : _images(images) {}
    // The named image with purple made transparent, as the widgets load it.
    QImage operator()(const QString& name) const {
        // Linear search by name, then the same index into _images. A name that is not in the table
        // returns a null image.
        for (size_t i = 0; i < ImageTable().size(); ++i) {
            if (ImageTable()[i].name != name) continue;
            QImage argb = _images[i].convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < argb.height(); ++y)
                for (int x = 0; x < argb.width(); ++x)
                    if (_images[i].pixelIndex(x, y) == kTransparentIndex) argb.setPixel(x, y, 0);
            return argb;
        }
        return {};
    }

private:
    const std::vector<QImage>& _images;
};

// One pump state, named by image names. The defaults give the idle pump with no status, figures or
// grade.
struct PumpScene {
    QString title;
    QString face = "Pump.bmp";
    QString nozzle = "NozzleIn.bmp";
    QString stack = "Stack0.bmp";
    QString status;  // none when empty
    // Chooses the status image's top row: 57 for the 23-high short badges and 45 for the 35-high
    // ones. Either way the badge ends at row 80, the bottom of the face.
    bool statusLower = false;
    QColor figures;  // no figures when invalid
    QString grade;
    bool current = false;
};

// Paints in layer order. The face comes first. The pump number appears only on the online face,
// and red when current. The figures come before the nozzle and stack images so those cover any
// overlap. The status badge comes last, over the grade text.
QImage DrawPump(const Library& lib, const PumpScene& s) {
    QImage out(80, 80, QImage::Format_ARGB32);
    out.fill(kHostBackground);
    QPainter p(&out);
    p.drawImage(0, 0, lib(s.face));
    if (s.face == "Pump.bmp") {
        p.setFont(SheetFont(16, true));
        p.setPen(s.current ? QColor(192, 0, 0) : Qt::white);
        p.drawText(QRect(3, 1, 25, 17), Qt::AlignHCenter | Qt::AlignTop, "07");
    }
    if (s.figures.isValid()) {
        p.setFont(SheetFont(13, true));
        p.setPen(s.figures);
        p.drawText(QRect(0, 18, 58, 15), Qt::AlignRight | Qt::AlignTop, "23.456");
        p.drawText(QRect(0, 30, 58, 15), Qt::AlignRight | Qt::AlignTop, "$46.89");
        p.drawText(QRect(0, 42, 58, 15), Qt::AlignRight | Qt::AlignTop, "1.999/L");
    }
    // The 18-wide nozzle at x 62 fills the face's last 18 columns, 62 + 18 = 80.
    p.drawImage(62, 11, lib(s.nozzle));
    p.drawImage(29, 0, lib(s.stack));
    if (!s.grade.isEmpty()) {
        p.setFont(SheetFont(11));
        p.setPen(Qt::white);
        p.drawText(QRect(2, 63, 60, 17), Qt::AlignHCenter | Qt::AlignTop, s.grade);
    }
    if (!s.status.isEmpty()) p.drawImage(9, s.statusLower ? 57 : 45, lib(s.status));
    return out;
}

// The tank widget's fill: rows from the top of the table down, filled when the volume ratio
// reaches the row's share of the interior; the first 23 rows shade from the surface colour.
void FillTank(QPainter& p, double volume, double water) {
    // Fills every record whose share of the interior area is at most `volume`. For volume 0.55,
    // each row with area / interior ≤ 0.55 is drawn. Rows with share ≤ `water` are blue instead of
    // product colour. The loop walks the records from the last to the first.
    QColor product(204, 119, 42);
    int filled = 0;
    for (int i = Varnel::kTankStrapRecords - 1; i >= 0; --i) {
        const Varnel::TTankStrap& row = Varnel::kTankStrap[size_t(i)];
        const double share = double(row.area) / Varnel::kTankInteriorArea;
        if (volume < share) continue;
        ++filled;
        p.setPen(water >= share ? QColor(110, 140, 255) : product);
        p.drawLine(row.left, row.y, row.left + row.width - 1, row.y);
        // The colour steps after each of the first 22 filled rows, so 23 rows get distinct shades,
        // from (204, 119, 42) to (248, 207, 64). Every later row keeps that last shade.
        if (filled <= 22)
            product.setRgb(product.red() + 2, product.green() + 4, product.blue() + 1);
    }
}

// Tank image first, then the fill over its interior, then the texts. The status badge at (57, 120)
// is placed last.
QImage DrawTank(const Library& lib, double volume, double water, const QString& status) {
    QImage out(160, 160, QImage::Format_ARGB32);
    out.fill(kHostBackground);
    QPainter p(&out);
    p.drawImage(0, 0, lib("Tank.bmp"));
    FillTank(p, volume, water);
    p.setPen(Qt::black);
    p.setFont(SheetFont(16, true));
    p.drawText(QRect(0, 0, 160, 17), Qt::AlignHCenter | Qt::AlignTop, "2 Diesel");
    p.setFont(SheetFont(11));
    p.drawText(QRect(0, 45, 160, 13), Qt::AlignHCenter | Qt::AlignTop, "15.2 ºC");
    p.drawText(QRect(0, 59, 160, 13), Qt::AlignHCenter | Qt::AlignTop, "Level 1.234m");
    p.drawText(QRect(0, 99, 160, 13), Qt::AlignHCenter | Qt::AlignTop, "Water 120 L 0.045 m");
    p.drawText(QRect(0, 113, 160, 13), Qt::AlignHCenter | Qt::AlignTop, "Ullage 9000 L");
    p.setFont(SheetFont(16, true));
    // Below a tenth the volume turns red. At 0.08 the text reads "1600L / 20000L"; int() truncates
    // the product.
    p.setPen(volume < 0.1 ? QColor(255, 0, 0) : Qt::black);
    p.drawText(QRect(0, 77, 160, 17), Qt::AlignHCenter | Qt::AlignTop,
               QString("%1L / 20000L").arg(int(volume * 20000)));
    if (!status.isEmpty()) p.drawImage(57, 120, lib(status));
    return out;
}

// A button as the popups draw it: its image, and its text centred, one pixel further down and
// right when pressed.
void DrawButton(QPainter& p, const Library& lib, QPoint at, const QString& image,
                const QString& text, bool pressed = false) {
    const QImage face = lib(image);
    p.drawImage(at, face);
    if (text.isEmpty()) return;
    // Texts of up to four characters, like the keypad's "CLR", use the larger size, and longer
    // ones such as "Premium 98" use 16.
    p.setFont(SheetFont(text.size() <= 4 ? 19 : 16));
    p.setPen(Qt::black);
    // The text rect sits inside the face by one pixel on each side; for a 61 x 49 face it is 59 x
    // 47 at (+1, +1). Pressed moves it to (+2, +2), so the centred text drops one pixel down and
    // to the right.
    const int shift = pressed ? 2 : 1;
    p.drawText(QRect(at.x() + shift, at.y() + shift, face.width() - 2, face.height() - 2),
               Qt::AlignCenter, text);
}

// A sunken frame, grey on the top and left and white on the bottom and right, with the text inset
// 2 pixels across and 1 down.
void DrawLabel(QPainter& p, const QRect& r, const QString& text, Qt::Alignment align) {
    p.setPen(QColor(128, 128, 128));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(Qt::white);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    p.setPen(Qt::black);
    p.setFont(SheetFont(12));
    p.drawText(r.adjusted(2, 1, -2, -1), align, text);
}

QImage DrawPumpPopup(const Library& lib) {
    // lib returns a fresh ARGB copy, so painting on it leaves the library's images unchanged.
    QImage out = lib("Popup.bmp");
    QPainter p(&out);
    DrawLabel(p, QRect(6, 5, 120, 18), "Pump 7", Qt::AlignCenter);
    DrawLabel(p, QRect(127, 5, 62, 18), "Volume", Qt::AlignRight | Qt::AlignVCenter);
    DrawLabel(p, QRect(190, 5, 65, 18), "Value", Qt::AlignRight | Qt::AlignVCenter);
    const QRect list(8, 28, 266, 185);
    p.fillRect(list, Qt::white);
    // The scrollbar strip is 17 wide and ends at list.right(): 8 + 266 − 1 = 273, so it starts at
    // 257.
    p.fillRect(QRect(list.right() - 16, list.top(), 17, list.height()), QColor(224, 224, 224));
    const char* marks[] = {"DelCurrent.bmp", "DelLocked.bmp", "DelRefund.bmp", "DelWarning.bmp"};
    for (int row = 0; row < 4; ++row) {
        // Rows are 34 high, the height of the Del marks. Only row 0 is highlighted, and the
        // highlight stops short of the scrollbar.
        const int top = list.top() + row * 34;
        if (row == 0)
            p.fillRect(QRect(list.left(), top, list.width() - 17, 34), QColor(160, 160, 160));
        p.drawImage(list.left(), top, lib(marks[row]));
        p.setPen(Qt::black);
        p.setFont(SheetFont(16, true));
        p.drawText(QRect(list.left() + 19, top + 7, 24, 20), Qt::AlignLeft,
                   QString("0%1").arg(row + 1));
        p.setFont(SheetFont(14, true));
        p.drawText(QRect(list.left() + 43, top + 9, 79, 20), Qt::AlignLeft, "Diesel");
        p.setFont(SheetFont(16, true));
        p.drawText(QRect(list.left() + 122, top + 7, 59, 20), Qt::AlignRight, "12.34L");
        p.drawText(QRect(list.left() + 181, top + 7, 68, 20), Qt::AlignRight, "$24.66");
    }
    // Four 61-wide buttons, 68 apart, leaving 7-pixel gaps. Their bottom, 208 + 49 = 257, stays
    // inside the 265-high popup.
    DrawButton(p, lib, {8, 208}, "StopEnabled.bmp", {});
    DrawButton(p, lib, {76, 208}, "AuthDisabled.bmp", {});
    DrawButton(p, lib, {144, 208}, "StackPressed.bmp", {});
    DrawButton(p, lib, {212, 208}, "CancelEnabled.bmp", {});
    return out;
}

void DrawKeypad(QPainter& p, const Library& lib, int top, int pressedDigit) {
    const char* rows[4][3] = {{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}, {"CLR", "0", "."}};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            const QString text = rows[r][c];
            // The key whose text equals the number is drawn pressed. Passing −1 yields "-1", which
            // matches no key.
            const bool pressed = text == QString::number(pressedDigit);
            // Rows are 56 apart; the fourth row of the preset popup starts at 154 + 3 × 56 = 322
            // and ends at 371, above the buttons at 381.
            const int y = top + r * 56;
            DrawButton(p, lib, {8 + c * 68, y}, pressed ? "ButtonPressed.bmp" : "Button.bmp", text,
                       pressed);
        }
    }
}

void DrawNumber(QPainter& p, const QString& text) {
    p.setFont(SheetFont(37));
    p.setPen(Qt::black);
    p.drawText(QRect(54, 32, 154, 53), Qt::AlignRight | Qt::AlignVCenter, text);
}

// A button or toggle laid on a popup, as the popup's layout places it.
struct Placed {
    QPoint at;
    const char* image;
    const char* text;
    bool pressed;
};

// The two keypad forms: title, number, keypad (rows from `keypadTop`) and the buttons given.
QImage DrawKeypadForm(const Library& lib, const QString& background, const QString& title,
                      const QString& number, int keypadTop, int pressedDigit,
                      const std::vector<Placed>& buttons) {
    // Draws on a copy of the popup background, in order: title, number, keypad, then the extra
    // buttons over the form.
    QImage out = lib(background);
    QPainter p(&out);
    DrawLabel(p, QRect(6, 5, 200, 18), title, Qt::AlignCenter);
    DrawNumber(p, number);
    DrawKeypad(p, lib, keypadTop, pressedDigit);
    for (const Placed& b : buttons) DrawButton(p, lib, b.at, b.image, b.text, b.pressed);
    return out;
}

QImage DrawPresetPopup(const Library& lib) {
    return DrawKeypadForm(lib, "PresetPopup.bmp", "Pump 7", "12.34", 154, 5,
                          {{{8, 28}, "ButtonTypePressed.bmp", "$", true},
                           {{8, 58}, "ButtonType.bmp", "L", false},
                           {{8, 91}, "ButtonHosePressed.bmp", "Unleaded", true},
                           {{110, 91}, "ButtonHose.bmp", "Diesel", false},
                           {{8, 121}, "ButtonHose.bmp", "Premium 98", false},
                           {{110, 121}, "ButtonHosePressed.bmp", "LPG", true},
                           {{8, 381}, "AuthEnabled.bmp", "", false},
                           {{76, 381}, "PresetDisabled.bmp", "", false},
                           {{144, 381}, "CancelEnabled.bmp", "", false}});
}

QImage DrawTankPopup(const Library& lib) {
    return DrawKeypadForm(lib, "TankPopup.bmp", "Diesel", "1500", 144, -1,
                          {{{8, 101}, "ButtonHosePressed.bmp", "Reading", true},
                           {{110, 101}, "ButtonHose.bmp", "Delivery", false},
                           {{24, 381}, "CancelPressed.bmp", "", false},
                           {{127, 381}, "AuthEnabled.bmp", "", false}});
}

QImage Scaled(const QImage& image, int zoom) {
    // Qt's default scaling mode keeps each source pixel a solid block, so hard palette edges
    // survive the zoom.
    return image.scaled(image.size() * zoom);
}

// Places the pictures left to right, wrapping before `width`.
QImage Row(const std::vector<QImage>& pictures, int width) {
    int x = 0, y = 0, rowHeight = 0, right = 0;
    std::vector<QPoint> at;
    for (const QImage& pic : pictures) {
        // Wraps only when something is already on the row, so a picture wider than `width` still
        // gets a row of its own.
        if (x > 0 && x + pic.width() > width) {
            x = 0;
            y += rowHeight + kGap;
            rowHeight = 0;
        }
        at.emplace_back(x, y);
        x += pic.width() + kGap;
        // `right` includes the gap after the last picture, so each strip carries kGap of empty
        // space on its right.
        right = std::max(right, x);
        rowHeight = std::max(rowHeight, pic.height());
    }
    // Pixels no picture covers stay fully transparent.
    QImage out(right, y + rowHeight, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    QPainter p(&out);
    for (size_t i = 0; i < pictures.size(); ++i) p.drawImage(at[i], pictures[i]);
    return out;
}

}  // namespace

QFont SheetFont(int pixelSize, bool bold) {
    // The fonts are registered on the first call only. addApplicationFont returns −1 on failure,
    // and the family name is then used instead.
    static const int regular = QFontDatabase::addApplicationFont(
        "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf");
    static const int boldFace = QFontDatabase::addApplicationFont(
        "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf");
    const int id = bold ? boldFace : regular;
    QFont font(id >= 0 ? QFontDatabase::applicationFontFamilies(id).value(0)
                       : QString("Liberation Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// `images[i]` must be the built image of ImageTable()[i]; Library relies on that alignment.
QImage Scenes(const std::vector<QImage>& images) {
    const Library lib(images);
    const QColor green(0, 128, 0), red(192, 0, 0), grey(192, 192, 192);
    const std::vector<PumpScene> pumps = {
        {"idle", "Pump.bmp", "NozzleIn.bmp", "Stack0.bmp", {}, false, {}, {}, false},
        {"calling",
         "Pump.bmp",
         "NozzleOut.bmp",
         "Stack0.bmp",
         "Calling.bmp",
         false,
         {},
         "Unleaded",
         true},
        {"delivering",
         "Pump.bmp",
         "NozzleOut.bmp",
         "Stack1.bmp",
         {},
         false,
         green,
         "Unleaded",
         false},
        {"stopped", "Pump.bmp", "NozzleOut.bmp", "Stack2.bmp", "Stopped.bmp", false, Qt::black,
         "Diesel", false},
        {"prepay", "Pump.bmp", "NozzleIn.bmp", "Stack0.bmp", "Prepay.bmp", true, {}, {}, false},
        {"preauth", "Pump.bmp", "NozzleOut.bmp", "Stack3.bmp", "Preauth.bmp", true, red, "Premium",
         false},
        {"locked", "Pump.bmp", "NozzleIn.bmp", "Stack4.bmp", "Locked.bmp", false, grey, {}, false},
        {"prepay locked",
         "Pump.bmp",
         "NozzleIn.bmp",
         "Stack0.bmp",
         "PrepayLocked.bmp",
         false,
         {},
         {},
         false},
        {"timed out",
         "Pump.bmp",
         "NozzleIn.bmp",
         "Stack0.bmp",
         "PrepayTimeout.bmp",
         false,
         {},
         {},
         false},
        {"left out",
         "Pump.bmp",
         "NozzleLeftOut.bmp",
         "Stack5.bmp",
         "error2.bmp",
         false,
         {},
         {},
         false},
        {"no nozzle", "Pump.bmp", "NoNozzle.bmp", "Stack0.bmp", "error1.bmp", false, {}, {}, false},
        {"offline", "PumpOffline.bmp", "NozzleIn.bmp", "Stack0.bmp", {}, false, {}, {}, false},
    };
    std::vector<QImage> faces;
    // Each face is drawn at 80 x 80, then tripled to 240 x 240.
    for (const PumpScene& s : pumps) faces.push_back(Scaled(DrawPump(lib, s), kZoom));
    std::vector<QImage> tanks = {Scaled(DrawTank(lib, 0.55, 0.05, "Rising.bmp"), 2),
                                 Scaled(DrawTank(lib, 0.08, 0.0, "error3.bmp"), 2)};
    std::vector<QImage> popups = {Scaled(DrawPumpPopup(lib), 2), Scaled(DrawPresetPopup(lib), 2),
                                  Scaled(DrawTankPopup(lib), 2)};
    // Each inner Row packs one kind of picture into 1760-wide lines. The outer width of 10 forces
    // a wrap before every strip after the first, which stacks the three strips vertically.
    return Row({Row(faces, 1760), Row(tanks, 1760), Row(popups, 1760)}, 10);
}

}  // namespace VarnelImages
